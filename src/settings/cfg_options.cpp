/*
 * Builds the class descriptions of the proxy settings objects, each chained to its parent's
 * description so that TDataSourceCfg's properties come on top of TProxyCodeObject,
 * TProxyCodeCustomObject and Component. Each description is built once, on the first call, as a
 * function-local static.
 */
#include "settings/cfg_options.h"

#include "component/class_builder.h"

namespace zv {

const ClassDesc& TProxyCodeCustomObject::StaticClass() {
  static const ClassDesc desc =
      ClassBuilder<TProxyCodeCustomObject>("TProxyCodeCustomObject", Component::StaticClass()).Build();
  return desc;
}

const ClassDesc& TProxyCodeObject::StaticClass() {
  static const ClassDesc desc =
      ClassBuilder<TProxyCodeObject>("TProxyCodeObject", TProxyCodeCustomObject::StaticClass()).Build();
  return desc;
}

const ClassDesc& TDataSourceCfg::StaticClass() {
  // The defaults repeat the member initialisers in the header (1, 1, 456, 691); change both
  // together.
  static const ClassDesc desc = ClassBuilder<TDataSourceCfg>("TDataSourceCfg", TProxyCodeObject::StaticClass())
                                    .Integer("Left", &TDataSourceCfg::Left).Default(1)
                                    .Integer("Top", &TDataSourceCfg::Top).Default(1)
                                    .Integer("Height", &TDataSourceCfg::Height).Default(456)
                                    .Integer("Width", &TDataSourceCfg::Width).Default(691)
                                    .StringList("lstTasks_Strings", &TDataSourceCfg::lstTasks_Strings)
                                    .Build();
  return desc;
}

}  // namespace zv
