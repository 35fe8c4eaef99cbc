/*
 * Escapes a path byte by byte. The backslash and the three named controls get two-character
 * escapes, other control bytes get a \x form built from a hex table, and every remaining byte is
 * copied unchanged.
 */
#include "engine/PrintablePath.h"

namespace svo {

std::string PrintablePath(std::string_view path) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(path.size());
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // 0x7F gives \x7f: high nibble 7, low nibble f.
            if (byte < 0x20 || byte == 0x7F) {
                out += "\\x";
                out += kHex[byte >> 4];
                out += kHex[byte & 0x0F];
            } else {
                out += c;
            }
        }
    }
    return out;
}

} // namespace svo
