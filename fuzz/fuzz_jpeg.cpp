// The JPEG marker scan and the EXIF block: any file is read without a crash,
// and the record's texts stay terminated inside their buffers.
#include <cstdint>
#include <cstring>

#include "FuzzInput.h"
#include "media/JpegExifReader.h"
#include "platform/File.h"

using namespace svo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::MemoryFile input;
    input.Assign(data, size);

    platform::InputFile file;
    int error = 0;
    if (!file.Open(input.Path(), error)) {
        fuzz::Violation("the in-memory file does not open");
    }
    CJpegExifReader reader;
    reader.DecodeExif(file);

    const JpegExifData& exif = reader.GetData();
    fuzz::CheckTerminated(exif.m_szVersion, "version text");
    fuzz::CheckTerminated(exif.m_szCameraMake, "camera make");
    fuzz::CheckTerminated(exif.m_szCameraModel, "camera model");
    fuzz::CheckTerminated(exif.m_szDateTime, "date text");
    fuzz::CheckTerminated(exif.m_szComment, "comment");
    if (reader.GetSections().size() > CJpegExifReader::kMaxSections) {
        fuzz::Violation("more sections kept than the limit");
    }
    for (const JpegSection& section : reader.GetSections()) {
        if (section.m_data.size() > size) {
            fuzz::Violation("a section larger than the file");
        }
    }
    return 0;
}
