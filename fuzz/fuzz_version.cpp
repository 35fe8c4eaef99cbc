// The version file from the update server: any content is read, the same
// from the file as from memory, into texts that are UTF-8.
#include <cstdint>
#include <string_view>

#include "FuzzInput.h"
#include "update/VersionFile.h"

using namespace svo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::MemoryFile input;
    input.Assign(data, size);

    UpdateInfo fromFile;
    if (!ReadVersionFile(input.Path(), fromFile)) {
        fuzz::Violation("the in-memory version file does not read");
    }
    const UpdateInfo fromMemory =
        ParseVersionFile(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!(fromFile == fromMemory)) {
        fuzz::Violation("the file and its bytes read differently");
    }
    for (const std::string* text :
         {&fromFile.m_strComment, &fromFile.m_strAppName, &fromFile.m_strUrlToOpen}) {
        if (!fuzz::IsValidUtf8(*text)) {
            fuzz::Violation("a text that is not UTF-8");
        }
    }
    (void)IsNewerVersion(fromFile, OwnVersion());
    return 0;
}
