/*
 * Provides the published value names of the module types and module options, each list built once
 * on first use and shared afterwards.
 */
#include "plugin/module_types.h"

namespace zv {

const EnumInfo& ModuleTypeInfo() {
  static const EnumInfo info{"TModuleType",
                             {"mttDataQuery", "mttDataParser", "mttDataExport", "mttEventsHandling", "mttLogging",
                              "mttFilter", "mttDeviceLayer", "mttMenuExt"}};
  return info;
}

const EnumInfo& ModuleOptionInfo() {
  static const EnumInfo info{"TModuleOption", {"moNoConfig", "moXMLOptions", "moMultiConfig"}};
  return info;
}

}  // namespace zv
