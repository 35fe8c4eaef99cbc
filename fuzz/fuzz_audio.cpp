// The song-tag readers: the ID3v1 and ID3v2 tags of MP3 files, and the tags
// of FLAC, Ogg Vorbis, Opus, MP4 and ASF files. The first byte chooses the
// format, the rest is the file. Any file is read without a crash or a hang.
#include <cstdint>

#include "FuzzInput.h"
#include "media/MediaTags.h"

using namespace svo;

namespace {

constexpr AudioFormat kFormats[] = {AudioFormat::Mp3,  AudioFormat::Flac, AudioFormat::OggVorbis,
                                    AudioFormat::Opus, AudioFormat::Mp4,  AudioFormat::Asf};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    static fuzz::MemoryFile input;
    input.Assign(data + 1, size - 1);
    AudioTags tags;
    ReadAudioTags(input.Path(), kFormats[data[0] % std::size(kFormats)], tags);
    if (tags.track.size() > 10) {
        fuzz::Violation("a track number longer than any number");
    }
    return 0;
}
