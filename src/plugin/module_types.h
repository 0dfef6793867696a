#pragma once
// The value names of TModuleType and TModuleOption as published properties
// and form descriptions write them (bit n of a set = value n).

#include "component/class_desc.h"

namespace zv {

const EnumInfo& ModuleTypeInfo();
const EnumInfo& ModuleOptionInfo();

}  // namespace zv
