// The ID3v1 tag at the end of a file: any file is read without a crash, and
// what it yields stays within the tag's fields.
#include <cstdint>

#include "FuzzInput.h"
#include "media/MP3Info.h"

using namespace svo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::MemoryFile input;
    input.Assign(data, size);

    CMP3Info info;
    if (!info.Open(input.Path())) {
        fuzz::Violation("the in-memory file does not open");
    }
    // A 30-byte field of Windows-1252 text needs at most 90 bytes of UTF-8.
    for (const std::string& text : {info.GetTitle(), info.GetArtist(), info.GetAlbum()}) {
        if (text.size() > 90) {
            fuzz::Violation("a text longer than its field");
        }
        if (!fuzz::IsValidUtf8(text)) {
            fuzz::Violation("a text that is not UTF-8");
        }
    }
    if (info.GetYear().size() > 12 || info.GetTrack() < 0 || info.GetTrack() > 255 || info.GetGenre() < 0 ||
        info.GetGenre() > 255) {
        fuzz::Violation("a value outside its field");
    }
    if (!info.HasTag() && (!info.GetTitle().empty() || info.GetGenre() != 255)) {
        fuzz::Violation("values without a tag");
    }
    (void)GetGenreName(info.GetGenre());
    return 0;
}
