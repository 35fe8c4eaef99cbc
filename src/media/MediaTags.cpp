/*
 * Fills PhotoTags for a photo path. The extension picks the format, the photo reader fills a
 * JpegExifData record, and its camera and date texts are decoded from ANSI into UTF-8 strings
 * beside the pixel size.
 */
#include "media/MediaTags.h"

#include "media/JpegExifReader.h"
#include "media/PhotoReader.h"
#include "platform/File.h"
#include "platform/Text.h"

namespace svo {

bool ReadPhotoTags(const std::string& path, std::string_view extension, PhotoTags& tags) {
    // Cleared first, so every false return leaves all values empty, as the header promises.
    tags = {};
    const PhotoFormat format = PhotoFormatOfExtension(extension);
    platform::InputFile file;
    int error = 0;
    if (format == PhotoFormat::None || !file.Open(path, error)) {
        return false;
    }
    JpegExifData data;
    if (!ReadPhoto(file, format, data)) {
        return false;
    }
    tags.cameraMake = text::DecodeAnsi(data.m_szCameraMake);
    tags.cameraModel = text::DecodeAnsi(data.m_szCameraModel);
    tags.shotDate = text::DecodeAnsi(data.m_szDateTime);
    tags.digitizedDate = text::DecodeAnsi(data.m_szDateTimeDigitized);
    tags.changeDate = text::DecodeAnsi(data.m_szDateTimeModified);
    tags.width = data.m_nWidth;
    tags.height = data.m_nHeight;
    return true;
}

} // namespace svo
