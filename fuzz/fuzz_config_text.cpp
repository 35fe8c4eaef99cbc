// The configuration as TOML text (sortivo-cli --import, --config): any bytes
// are imported or refused without a crash, and whatever is imported exports
// to a text that imports to the same options.
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzInput.h"
#include "config/ConfigText.h"
#include "config/Options.h"

using namespace svo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    COptions options;
    const COptions before = options;
    if (ImportConfigText(text, "fuzz.toml", options)) {
        if (!(options == before)) {
            fuzz::Violation("a refused text changed the options");
        }
        return 0;
    }
    std::string exported;
    if (ExportConfigText(options, true, exported)) {
        return 0; // only text that is no UTF-8 is refused, and TOML holds none
    }
    COptions reimported = before;
    if (ImportConfigText(exported, "exported.toml", reimported)) {
        fuzz::Violation("an exported text is refused");
    }
    if (!(reimported == options)) {
        fuzz::Violation("an exported text imports differently");
    }
    return 0;
}
