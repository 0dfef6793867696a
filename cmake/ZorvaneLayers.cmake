# The layers of src/, lowest first (docs/architecture.md says what each
# holds). Each folder is a library, zv_<folder>, that links only layers below
# it and sees only their headers: a header of a higher layer is not on its
# include path, so an upward #include does not compile.
#
# The include path of a layer is a folder of the build tree holding links to
# that layer's folder and to every folder below it (build/<tree>/layers/NAME/
# base -> src/base, ...), so sources keep writing "base/text.h".
set(ZV_LAYERS base component platform cron settings plugin tasks ui module)

# The include root of a layer: made once per configure.
function(zv_layer_include_root layer out_var)
  set(root ${CMAKE_BINARY_DIR}/layers/${layer})
  list(FIND ZV_LAYERS ${layer} top)
  foreach(index RANGE ${top})
    list(GET ZV_LAYERS ${index} below)
    if(NOT EXISTS ${root}/${below})
      file(MAKE_DIRECTORY ${root})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${below} ${root}/${below} SYMBOLIC)
    endif()
  endforeach()
  set(${out_var} ${root} PARENT_SCOPE)
endfunction()

# zv_add_layer(NAME
#              [SOURCES portable.cpp ...]     built in both trees (the portable core)
#              [WIN32_SOURCES win.cpp ...]    built only in the Windows tree
#              [LINKS layer ... library ...]  lower layers (by folder name) and other libraries
#              [WIN32_LINKS library ...])     system libraries of the Windows tree
function(zv_add_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;WIN32_SOURCES;LINKS;WIN32_LINKS")
  list(FIND ZV_LAYERS ${name} own_index)
  if(own_index EQUAL -1)
    message(FATAL_ERROR "${name} is not a layer of ZV_LAYERS")
  endif()
  set(sources ${arg_SOURCES})
  if(WIN32)
    list(APPEND sources ${arg_WIN32_SOURCES})
    list(APPEND arg_LINKS ${arg_WIN32_LINKS})
  endif()
  zv_layer_include_root(${name} root)

  set(target zv_${name})
  if(sources)
    add_library(${target} STATIC ${sources})
    set(scope PUBLIC)
    target_compile_options(${target} PRIVATE ${ZV_WARNINGS})
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} ${root} ${CMAKE_SOURCE_DIR}/include)

  foreach(link IN LISTS arg_LINKS)
    list(FIND ZV_LAYERS ${link} link_index)
    if(link_index EQUAL -1)
      target_link_libraries(${target} ${scope} ${link})
    elseif(link_index LESS own_index)
      target_link_libraries(${target} ${scope} zv_${link})
    else()
      message(FATAL_ERROR "Layer ${name} may not use ${link}: it is not below it (see ZV_LAYERS)")
    endif()
  endforeach()
endfunction()
