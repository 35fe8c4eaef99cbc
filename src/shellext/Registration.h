#pragma once

// DllRegisterServer and DllUnregisterServer: the per-user action files of the
// file managers.

#include "shellext/SVOExt.h"

namespace svo::shellext {

[[nodiscard]] SVOResult Register();
[[nodiscard]] SVOResult Unregister();

} // namespace svo::shellext
