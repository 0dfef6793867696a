# zv_add_benchmark(NAME source...)
#   A Google Benchmark program (native build only). Benchmarks print figures
#   and assert nothing about time; run them with `make bench`.
function(zv_add_benchmark name)
  if(WIN32 OR NOT TARGET benchmark::benchmark)
    return()
  endif()
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE zv_core benchmark::benchmark)
  target_compile_options(${name} PRIVATE ${ZV_WARNINGS})
  set_property(GLOBAL APPEND PROPERTY ZV_BENCHMARKS ${name})
endfunction()

# zv_add_fuzzer(NAME source)
#   A libFuzzer target for a parser of outside text. With ZV_FUZZ (clang) it
#   links libFuzzer; otherwise it links a small driver that replays the
#   corpus in fuzz/corpus/NAME, and that replay is a test (label core).
function(zv_add_fuzzer name source)
  set(corpus ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
  add_executable(fuzz_${name} ${source})
  target_link_libraries(fuzz_${name} PRIVATE zv_core)
  if(ZV_FUZZ)
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(fuzz_${name} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
    add_test(NAME fuzz_replay_${name} COMMAND fuzz_${name} ${corpus})
    set_tests_properties(fuzz_replay_${name} PROPERTIES LABELS core)
  endif()
endfunction()

# A Windows benchmark that loads zorvane.dll as a host does: it exports the
# host functions itself. Extra arguments are libraries to link.
function(zv_add_host_benchmark name source)
  add_executable(${name} ${source} $<TARGET_OBJECTS:zv_host_exports>)
  target_link_libraries(${name} PRIVATE zv_host ${ARGN})
  target_compile_options(${name} PRIVATE ${ZV_WARNINGS})
  add_dependencies(${name} zorvane)
endfunction()

# Under Wine the suite's first step makes the prefix and starts the suite's
# wineserver (fixture `wine`, its own line in CTest's output, so the minute a
# fresh prefix takes is not hidden in whichever test comes first); its last
# step stops the server, also when tests fail. wine-run keeps a server up by
# itself too, so a test that lacks the fixture is still safe, only unordered.
function(zv_add_wine_fixture)
  add_test(NAME wine_prefix COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-run --prepare)
  add_test(NAME wine_stop COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-run --stop)
  set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine TIMEOUT 900
                       WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()

# Marks every test of the calling directory as needing the `wine` fixture.
# Call at the end of each CMakeLists.txt of the Windows build that adds tests.
function(zv_tests_need_wine)
  if(NOT WIN32)
    return()
  endif()
  get_property(tests DIRECTORY PROPERTY TESTS)
  list(REMOVE_ITEM tests wine_prefix wine_stop)
  if(tests)
    set_property(TEST ${tests} APPEND PROPERTY FIXTURES_REQUIRED wine)
  endif()
endfunction()
