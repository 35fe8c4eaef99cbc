#pragma once

// The EXIF data and image size of a photo in any of the common formats: JPEG
// (its marker scan), TIFF and the TIFF-based raw formats (their directories),
// PNG (eXIf chunk), WebP (EXIF chunk) and HEIF (through libheif). Every
// format fills the same record the JPEG reader fills; width and height come
// from the image itself where its format states them.

#include <string_view>

namespace svo {

struct JpegExifData;

namespace platform {
class InputFile;
}

enum class PhotoFormat { None, Jpeg, Tiff, Png, WebP, Heif };

// The format a file extension (without its dot, any letter case) names.
[[nodiscard]] PhotoFormat PhotoFormatOfExtension(std::string_view extension);

// Reads the open file, positioned at its start. True when the file is of
// that format and its structure was read up to the data that matters; the
// record then holds what the file gives (a photo without EXIF data has only
// its size). False for a file of another format or a damaged one; the record
// may hold what was read before the damage.
bool ReadPhoto(platform::InputFile& file, PhotoFormat format, JpegExifData& data);

} // namespace svo
