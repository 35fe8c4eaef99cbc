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
    return {};
}

std::string FormatMessage(std::string_view format, std::string_view value) {
    std::string out;
    out.reserve(format.size() + value.size());
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '1') {
            out += value;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

std::string FormatString(StringId id, std::string_view value) {
    return FormatMessage(LoadString(id), value);
}

} // namespace svo
