#pragma once
// The host's own parameter lists: objects of the host's classes, built on
// the shared layout of plugin_abi.h, so the module works on them in place and
// adds items of the host's item class.

#include <windows.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorvane/plugin_abi.h"

namespace zhost {

// Class names of the host's lists: a plain list, and one whose items form
// rows (the module closes the last row of such a data packet).
inline constexpr const char* kListClassName = "THostParamsList";
inline constexpr const char* kRowsListClassName = "TqelRowsParamsList";
inline constexpr const char* kItemClassName = "THostParamsListItem";

TqelParamsList* NewList(bool rows = false);
// Destroys any list that follows the layout, through its own class record.
void FreeList(TqelParamsList* list);

struct ListDeleter {
  void operator()(TqelParamsList* list) const { FreeList(list); }
};
using ListPtr = std::unique_ptr<TqelParamsList, ListDeleter>;

// Appends an item (made through the list's item class).
void AddText(TqelParamsList* list, std::string_view name, std::string_view text);
void AddInt(TqelParamsList* list, std::string_view name, std::int32_t value);
void AddBool(TqelParamsList* list, std::string_view name, bool value);
void AddNull(TqelParamsList* list, std::string_view name);

// The first item of that name (case-insensitive), or null.
const TqelParamsListItem* Find(const TqelParamsList* list, std::string_view name);
std::string ItemName(const TqelParamsListItem* item);
// A value as text (VariantChangeType to BSTR, then the ANSI code page).
std::string ValueText(const VARIANT& value);
std::optional<std::string> FindText(const TqelParamsList* list, std::string_view name);

// The rows of a list (items up to each "$NEW_ROW$"), names as given.
using Row = std::vector<std::pair<std::string, std::string>>;
std::vector<Row> ReadRows(const TqelParamsList* list);

// Class names as the lists' class records give them.
std::string ListClassName(const TqelParamsList* list);
std::string ItemClassName(const TqelParamsListItem* item);

}  // namespace zhost
