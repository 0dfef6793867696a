#pragma once
// The text rules behind the module parameters that a host reads and writes
// ("GET-/SET-MODULE-PARAMETER"): the folders and the configuration
// identifier computed from what the host told the instance at load time,
// and the names that address custom values and parser items by number.
// TqelPlugin (plugin_params.cpp) applies them to its state.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

// A name usable as one folder or file name: each of  " * / : < > ? \ |  is
// replaced by `replacement`; a name that (in upper case) starts with COM or
// LPT or is CON, AUX, PRN or NUL gets "_" in front, so it never addresses a
// device.
std::string FileNameSafe(std::string_view text, char replacement);

// `path` ending in "\" (one is added only where it is missing).
std::string WithTrailingBackslash(std::string_view path);

// "AppDataPath": the fourth "\"-separated field of the registry path,
// trimmed and made file-name-safe with spaces, inside `common_app_data`
// (the system's common application-data folder); ends in "\".
std::string AppDataPath(std::string_view common_app_data, std::string_view registry_path);

// "ModuleConfigId" from the INI section prefix: of the text before the first
// "}", the part after the first "{" (up to the next "{"); of that, the part
// between its first and second ":" when that is not empty. Each piece is
// trimmed; empty without a "{".
std::string ModuleConfigId(std::string_view ini_section_prefix);

// "ModuleDataPath": the application-data path, the configuration
// identifier and a folder named after the first line of the description
// (file-name-safe with "-"; when that is empty, the library's file name
// without extension, lower-cased), each ending in "\".
std::string ModuleDataPath(std::string_view app_data_path, std::string_view config_id,
                           std::string_view description, std::string_view library_file_name);

// A number as these names write it: decimal digits with an optional "-";
// -1 for anything else (the empty text included).
std::int32_t DecimalOrMinusOne(std::string_view text);

// A custom parameter: "Custom", then one optional " ", ":" or "_", then the
// custom name. A name shorter than 3 characters is also an index (-1 when it
// is not a number).
struct CustomParamName {
  std::string name;
  std::int32_t index = -1;
};
// Nothing when `param` does not start with "Custom" (letter case counts) or
// nothing is left after it.
std::optional<CustomParamName> ParseCustomParamName(std::string_view param);

// "ParserItemName" n, "ParserItemDesc" n, "ParserItemType" n: the prefix in
// exactly this letter case, n the number in the next three characters.
enum class ParserItemField { Name, Description, Type };
struct ParserItemParamName {
  ParserItemField field = ParserItemField::Name;
  std::int32_t index = -1;
};
std::optional<ParserItemParamName> ParseParserItemParamName(std::string_view param);


}  // namespace zv
