// The photo readers of every format but JPEG's own marker scan (fuzz_jpeg):
// TIFF and raw directories, PNG and WebP chunks, HEIF boxes and the EXIF
// block behind them. The first byte chooses the format, the rest is the
// file. Any file is read without a crash, within its own bytes, and the
// record's texts stay terminated.
#include <cstdint>
#include <cstring>

#include "FuzzInput.h"
#include "media/JpegExifReader.h"
#include "media/PhotoReader.h"
#include "platform/File.h"

using namespace svo;

namespace {

constexpr PhotoFormat kFormats[] = {PhotoFormat::Tiff, PhotoFormat::Png, PhotoFormat::WebP,
                                    PhotoFormat::Heif};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const PhotoFormat format = kFormats[data[0] % std::size(kFormats)];
    static fuzz::MemoryFile input;
    input.Assign(data + 1, size - 1);

    platform::InputFile file;
    int error = 0;
    if (!file.Open(input.Path(), error)) {
        fuzz::Violation("the in-memory file does not open");
    }
    JpegExifData exif;
    ReadPhoto(file, format, exif);
    fuzz::CheckTerminated(exif.m_szCameraMake, "camera make");
    fuzz::CheckTerminated(exif.m_szCameraModel, "camera model");
    fuzz::CheckTerminated(exif.m_szDateTime, "date text");
    fuzz::CheckTerminated(exif.m_szDateTimeDigitized, "digitized date text");
    fuzz::CheckTerminated(exif.m_szDateTimeModified, "change date text");
    if (exif.m_nWidth < 0 || exif.m_nHeight < 0) {
        fuzz::Violation("a negative image size");
    }
    return 0;
}
