#pragma once

// Text between the core (UTF-8 std::string, possibly with bytes that are not
// valid UTF-8) and Qt (QString).

#include <string>
#include <string_view>

#include <QString>

namespace svo {

// Without loss: a byte that is not valid UTF-8 travels as a lone surrogate
// and comes back as the same byte.
[[nodiscard]] QString ToQt(std::string_view utf8);
[[nodiscard]] std::string FromQt(const QString& text);

// Comparisons without regard to case, by the core's case folding, so the GUI
// and the engine agree on what counts as the same folder.
[[nodiscard]] bool EqualsNoCase(const QString& a, const QString& b);
[[nodiscard]] bool StartsWithNoCase(const QString& text, const QString& prefix);

} // namespace svo
