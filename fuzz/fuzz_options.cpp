// The configuration file: any bytes load without a crash, and whatever loads
// is stored and loaded back unchanged.
#include <cstdint>
#include <new>
#include <string_view>

#include "FuzzInput.h"
#include "config/Archive.h"
#include "config/Options.h"

using namespace svo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    COptions options;
    CArchive in = CArchive::ForLoading(std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        options.Serialize(in);
    } catch (const ArchiveError&) {
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }

    // Storing sets the current record versions, so the comparison below sees
    // the same versions on both sides.
    CArchive out = CArchive::ForStoring();
    options.Serialize(out);
    COptions reloaded;
    CArchive again = CArchive::ForLoading(out.Data());
    try {
        reloaded.Serialize(again);
    } catch (const ArchiveError&) {
        fuzz::Violation("a stored configuration does not load");
    }
    if (!(reloaded == options)) {
        fuzz::Violation("a stored configuration loads differently");
    }
    return 0;
}
