/*
 * Looks up message texts by id in the table built from strings.inc and fills in their "%1" and
 * "%2" placeholders. Every public formatting call goes through one substitution routine, and the
 * one-value forms pass no second value, so a "%2" in their text stays as written.
 */
#include "platform/StringTable.h"

namespace svo {

std::string_view LoadString(StringId id) {
    switch (id) {
#define SVO_STRING(symbol, number, text)                                                                     \
    case StringId::symbol:                                                                                   \
        return text;
#include "strings.inc"
#undef SVO_STRING
    }
    // Reached only for a StringId value that matches no case, such as one cast from a number that
    // is not in the table.
    return {};
}

namespace {

// Replaces "%1" by the first value and, when there is a second one, "%2" by it.
std::string Insert(std::string_view format, std::string_view first, const std::string_view* second) {
    std::string out;
    out.reserve(format.size() + first.size() + (second != nullptr ? second->size() : 0));
    for (std::size_t i = 0; i < format.size(); ++i) {
        // A '%' at the very end has no next character, so '\0' stands in and the '%' is copied as
        // plain text.
        const char next = i + 1 < format.size() ? format[i + 1] : '\0';
        if (format[i] == '%' && next == '1') {
            out += first;
            ++i;
        } else if (format[i] == '%' && next == '2' && second != nullptr) {
            out += *second;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

} // namespace

std::string FormatMessage(std::string_view format, std::string_view value) {
    return Insert(format, value, nullptr);
}

std::string FormatString(StringId id, std::string_view value) {
    return FormatMessage(LoadString(id), value);
}

std::string FormatMessage(std::string_view format, std::string_view first, std::string_view second) {
    return Insert(format, first, &second);
}

std::string FormatString(StringId id, std::string_view first, std::string_view second) {
    return FormatMessage(LoadString(id), first, second);
}

} // namespace svo
