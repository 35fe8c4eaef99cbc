/*
 * Converts text between the core's UTF-8 strings and QString through the platform UTF-16 helpers.
 * It also compares QStrings without regard to case by folding each code point with the core's
 * FoldCase.
 */
#include "ui/QtText.h"

#include <QList>

#include "platform/Text.h"

namespace svo {

namespace {

// Folds the UCS-4 form one code point at a time, so a surrogate pair folds as one character.
std::u32string Folded(const QString& text) {
    std::u32string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (const char32_t cp : text.toUcs4()) {
        out.push_back(text::FoldCase(cp));
    }
    return out;
}

} // namespace

QString ToQt(std::string_view utf8) {
    return QString::fromStdU16String(text::ToUtf16(utf8));
}

std::string FromQt(const QString& text) {
    return text::FromUtf16(text.toStdU16String());
}

bool EqualsNoCase(const QString& a, const QString& b) {
    return Folded(a) == Folded(b);
}

bool StartsWithNoCase(const QString& text, const QString& prefix) {
    return Folded(text).starts_with(Folded(prefix));
}

} // namespace svo
