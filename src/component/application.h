#pragma once
// The application object: the process-wide component that owns the forms
// and data modules made for the whole process rather than for one owner.
// Dotted component paths name it "Application" ("Application.frmMain").
// It lives until the process (or the library) shuts down; components it
// owns are freed then, the last created first.

#include "component/component.h"

namespace zv {

Component& Application();

}  // namespace zv
