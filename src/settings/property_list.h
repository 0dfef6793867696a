#pragma once
// Property lists: what a settings store copies, one item per line.
//
//   Left,Left                  property path "Left", stored as "Left"
//   lstTasks.Strings,Tasks     a string list stored as "Tasks"
//   Font.Size,Look\\Size       stored as "Size" under the subkey "Look"
//   ;---short---               a comment (here: the end of the short list)
//
// The separator is the first ",", else the first ";". The stored name ends
// before its first ";"; in it "\\" counts as one backslash, one leading
// backslash is dropped, and the part before the last backslash is the
// subkey (registry key below the settings key, INI section after the
// prefix).

#include <optional>
#include <string>
#include <string_view>

#include "component/string_list.h"

namespace zv {

// The line that ends the short list: SaveShortSettings stores only the
// items before it.
inline constexpr std::string_view kShortListMarker = ";---short---";

struct PropertyItem {
  std::string path;        // dotted property path from the root object
  std::string subkey;      // may hold backslashes; empty for most items
  std::string value_name;  // registry value name, INI ident
};

// The item of one line, or nothing for blank lines, comments, lines without
// a path or a stored name, and stored names that end in a backslash (they
// name no value).
std::optional<PropertyItem> ParsePropertyLine(std::string_view line);

// The registry key of an item: the settings path without one leading and
// one trailing backslash, then "\" and the subkey when there is one.
std::string RegistryKeyPath(std::string_view registry_path, std::string_view subkey);

// The INI section of an item: a prefix ending in "/" or "\" loses it and
// adds nothing; otherwise an empty subkey reads "Common". Prefix and subkey
// are joined with "." when both are there; backslashes become ".".
//   ("Plugins", "") -> "Plugins.Common"   ("Plugins\", "") -> "Plugins"
//   ("", "") -> "Common"                  ("Plugins", "A\B") -> "Plugins.A.B"
std::string IniSectionName(std::string_view prefix, std::string_view subkey);

// The name of the cross-process lock that guards an INI file: the path in
// lower case with every character other than 0-9 and a-z as "_".
std::string SettingsLockName(std::string_view ini_path);

// The lines before the first line holding the short-list marker; the whole
// list when there is none.
void CutShortList(const TStringList& list, TStringList& short_list);

}  // namespace zv
