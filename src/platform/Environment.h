#pragma once

// Where things live on this system.

#include <cstdint>
#include <string>

namespace svo::platform {

// The folder of the running executable, without a trailing separator.
[[nodiscard]] std::string ExecutableFolder();

// $XDG_CONFIG_HOME, else $HOME/.config; empty when neither can be found.
[[nodiscard]] std::string ConfigHome();
// $XDG_DATA_HOME, else $HOME/.local/share; empty when neither can be found.
[[nodiscard]] std::string DataHome();
// $XDG_STATE_HOME, else $HOME/.local/state; empty when neither can be found.
[[nodiscard]] std::string StateHome();
// $HOME, else the password database's home folder; empty when unknown.
[[nodiscard]] std::string HomeFolder();

// Seconds since 1970-01-01 UTC.
[[nodiscard]] std::int64_t Now();

// The current working folder; empty when it cannot be found.
[[nodiscard]] std::string CurrentFolder();

} // namespace svo::platform
