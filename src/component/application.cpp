/*
 * Gives every caller the same process-wide Component, made on first use.
 */
#include "component/application.h"

namespace zv {

Component& Application() {
  static Component application;
  return application;
}

}  // namespace zv
