/*
 * Parses property-list lines into a path, subkey and value name, and derives from those parts a
 * registry key path, an INI section name and a cross-process lock name. CutShortList trims a list
 * at the short-list marker for short saves.
 */
#include "settings/property_list.h"

#include "base/text.h"

namespace zv {

std::optional<PropertyItem> ParsePropertyLine(std::string_view line) {
  line = Trim(line);
  if (line.empty() || line.front() == ';') return std::nullopt;

  // A "," anywhere wins over an earlier ";", so "A;x,B" splits at the comma with the path "A;x".
  std::size_t separator = line.find(',');
  if (separator == std::string_view::npos) separator = line.find(';');
  if (separator == std::string_view::npos) return std::nullopt;  // no stored name

  PropertyItem item;
  item.path = std::string(Trim(line.substr(0, separator)));
  std::string_view stored = Trim(line.substr(separator + 1));
  // The rest of the line after a ";" is a comment; what precedes it is kept
  // as it stands, spaces included.
  stored = stored.substr(0, stored.find(';'));
  if (item.path.empty() || stored.empty()) return std::nullopt;

  std::string name;
  name.reserve(stored.size());
  // Each pair of backslashes is copied as one, so a name with two backslashes between Look and
  // Size gives the subkey "Look" and the value "Size"; a single backslash stays as it is.
  for (std::size_t i = 0; i < stored.size(); ++i) {
    name.push_back(stored[i]);
    if (stored[i] == '\\' && i + 1 < stored.size() && stored[i + 1] == '\\') ++i;
  }
  if (!name.empty() && name.front() == '\\') name.erase(0, 1);

  const std::size_t last = name.rfind('\\');
  if (last == std::string::npos) {
    item.value_name = std::move(name);
  } else {
    item.subkey = name.substr(0, last);
    item.value_name = name.substr(last + 1);
  }
  // "Sub\" would name the key's default value in the registry and, as an
  // empty INI ident, erase the whole section: such an item names nothing.
  if (item.value_name.empty()) return std::nullopt;
  return item;
}

// Example: ("\Software\Tool\", "Look") gives "Software\Tool\Look"; an empty subkey gives the
// trimmed path alone.
std::string RegistryKeyPath(std::string_view registry_path, std::string_view subkey) {
  if (!registry_path.empty() && registry_path.front() == '\\') registry_path.remove_prefix(1);
  if (!registry_path.empty() && registry_path.back() == '\\') registry_path.remove_suffix(1);
  std::string key(registry_path);
  if (!subkey.empty()) {
    if (!key.empty()) key.push_back('\\');
    key.append(subkey);
  }
  return key;
}

std::string IniSectionName(std::string_view prefix, std::string_view subkey) {
  std::string section_subkey(subkey);
  if (!prefix.empty() && (prefix.back() == '/' || prefix.back() == '\\')) {
    prefix.remove_suffix(1);
  } else if (section_subkey.empty()) {
    section_subkey = "Common";
  }
  std::string section(prefix);
  if (!section.empty() && !section_subkey.empty()) section.push_back('.');
  section.append(section_subkey);
  // Backslashes in the prefix turn into dots as well, e.g. ("Tools\Zv", "A") gives "Tools.Zv.A".
  for (char& ch : section) {
    if (ch == '\\') ch = '.';
  }
  return section;
}

std::string SettingsLockName(std::string_view ini_path) {
  std::string name = LowerCase(ini_path);
  for (char& ch : name) {
    // Any other byte, including each non-ASCII byte, becomes "_": "C:\Data\Zv.ini" gives
    // "c__data_zv_ini".
    if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z'))) ch = '_';
  }
  return name;
}

void CutShortList(const TStringList& list, TStringList& short_list) {
  short_list.Clear();
  for (std::size_t i = 0; i < list.Count(); ++i) {
    // The marker counts anywhere within a line, not just as the whole line, and the marker line
    // itself is not copied.
    if (list[i].find(kShortListMarker) != std::string::npos) break;
    short_list.Add(list[i]);
  }
}

}  // namespace zv
