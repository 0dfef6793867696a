/*
 * Pure text helpers behind the module parameters: file-name-safe names, folder paths ending in a
 * backslash, the configuration identifier, and parsing of the numbered parameter names. None of it
 * keeps state.
 */
#include "plugin/module_params.h"

#include <array>

#include "base/text.h"

namespace zv {

namespace {

constexpr std::string_view kUnsafeFileNameChars = "\"*/:<>?\\|";

bool IsDeviceName(std::string_view name) {
  const std::string upper = UpperCase(name);
  // Any name starting with COM or LPT counts, so "COMMON" is prefixed too.
  if (upper.starts_with("COM") || upper.starts_with("LPT")) return true;
  return upper == "CON" || upper == "AUX" || upper == "PRN" || upper == "NUL";
}

// The text up to `separator` (all of it when there is none).
std::string_view Before(std::string_view text, char separator) { return text.substr(0, text.find(separator)); }

}  // namespace

std::string FileNameSafe(std::string_view text, char replacement) {
  std::string safe(text);
  for (char& ch : safe) {
    if (kUnsafeFileNameChars.find(ch) != std::string_view::npos) ch = replacement;
  }
  // Checked after replacing: with '-' as replacement, "con" becomes "_con" and "a:b" becomes
  // "a-b".
  if (IsDeviceName(safe)) safe.insert(safe.begin(), '_');
  return safe;
}

std::string WithTrailingBackslash(std::string_view path) {
  std::string result(path);
  if (result.empty() || result.back() != '\\') result += '\\';
  return result;
}

std::string AppDataPath(std::string_view common_app_data, std::string_view registry_path) {
  const std::vector<std::string> fields = SplitText(registry_path, "\\");
  const std::string_view fourth = fields.size() > 3 ? Trim(fields[3]) : std::string_view();
  return WithTrailingBackslash(WithTrailingBackslash(common_app_data) + FileNameSafe(fourth, ' '));
}

std::string ModuleConfigId(std::string_view ini_section_prefix) {
  // For " {x: Name :y}tail" the text before "}" is "{x: Name :y", the inner part "x: Name :y", and
  // the result "Name"; "{abc}" gives "abc", and "{x::y}" gives "x::y" because the named part is
  // empty.
  const std::string_view braced = Trim(Before(ini_section_prefix, '}'));
  const std::size_t open = braced.find('{');
  if (open == std::string_view::npos) return {};
  const std::string_view inner = Trim(Before(braced.substr(open + 1), '{'));
  const std::size_t colon = inner.find(':');
  if (colon != std::string_view::npos) {
    const std::string_view named = Trim(Before(inner.substr(colon + 1), ':'));
    if (!named.empty()) return std::string(named);
  }
  return std::string(inner);
}

std::string ModuleDataPath(std::string_view app_data_path, std::string_view config_id,
                           std::string_view description, std::string_view library_file_name) {
  const std::vector<std::string> lines = SplitLines(description);
  // Only the first description line names the folder; an empty one falls back to the library name,
  // so "Tool.DLL" gives "tool", and a name without a dot is used whole.
  std::string folder = FileNameSafe(lines.empty() ? std::string_view() : std::string_view(lines[0]), '-');
  if (folder.empty()) folder = LowerCase(library_file_name.substr(0, library_file_name.rfind('.')));
  return WithTrailingBackslash(WithTrailingBackslash(std::string(app_data_path) + std::string(config_id)) + folder);
}

std::int32_t DecimalOrMinusOne(std::string_view text) {
  const bool negative = text.starts_with('-');
  if (negative) text.remove_prefix(1);
  if (text.empty()) return -1;
  std::int64_t value = 0;
  for (const char ch : text) {
    if (ch < '0' || ch > '9') return -1;
    value = value * 10 + (ch - '0');
    // Stops as soon as the value passes INT32_MAX, so "2147483648" and "-2147483648" both give -1.
    if (value > INT32_MAX) return -1;
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

std::optional<CustomParamName> ParseCustomParamName(std::string_view param) {
  constexpr std::string_view kPrefix = "Custom";
  if (!param.starts_with(kPrefix)) return std::nullopt;
  std::string_view rest = param.substr(kPrefix.size());
  if (!rest.empty() && (rest.front() == ' ' || rest.front() == ':' || rest.front() == '_')) rest.remove_prefix(1);
  if (rest.empty()) return std::nullopt;
  // "Custom_7" gives name "7" with index 7, "Custom12" index 12; a name of three or more
  // characters, like "Custom123", keeps index -1 unparsed.
  return CustomParamName{std::string(rest), rest.size() < 3 ? DecimalOrMinusOne(rest) : -1};
}

std::optional<ParserItemParamName> ParseParserItemParamName(std::string_view param) {
  static constexpr std::array<std::pair<std::string_view, ParserItemField>, 3> kPrefixes{{
      {"ParserItemName", ParserItemField::Name},
      {"ParserItemDesc", ParserItemField::Description},
      {"ParserItemType", ParserItemField::Type},
  }};
  for (const auto& [prefix, field] : kPrefixes) {
    // At most three characters after the prefix form the number: "ParserItemName12" gives 12,
    // "ParserItemName1234" gives 123.
    if (param.starts_with(prefix)) return ParserItemParamName{field, DecimalOrMinusOne(param.substr(prefix.size(), 3))};
  }
  return std::nullopt;
}


}  // namespace zv
