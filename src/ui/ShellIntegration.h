#pragma once

// The main window's "Integrate into shell" box: it calls the registration
// entry points of the extension module that start-up loaded, and tells what
// the box shows afterwards.

#include <cstdint>

#include "engine/Prompt.h"

namespace svo {

// Result codes of the module's entry points.
inline constexpr std::uint32_t kShellOk = 0;
inline constexpr std::uint32_t kShellAccessDenied = 0x80070005U;

// One click on the box, after which it shows `checked`. `module` is the
// handle of the loaded extension module, or null when it did not load (then
// nothing happens). Failures are reported through the prompter. Returns the
// state the box and the option take: unchecked when registration failed or
// the module lacks an entry point, otherwise as clicked.
[[nodiscard]] bool OnShellIntegrationClick(void* module, bool checked, IPrompter& prompter);

} // namespace svo
