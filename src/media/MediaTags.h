#pragma once

// The one way the core asks a file for its tags: the song values of audio
// files and the camera values of photos, whatever the format. Which reader
// runs is chosen by the file's extension.

#include <cstdint>
#include <string>
#include <string_view>

namespace svo {

// Song values, UTF-8; empty where the file gives none.
struct AudioTags {
    std::string title;
    std::string artist;
    std::string album;
    std::string year;
    std::string genre;
    std::string track; // decimal; "0" for an MP3 that opened without a track number
};

// Photo values; texts UTF-8, empty where the file gives none, sizes 0.
struct PhotoTags {
    std::string cameraMake;
    std::string cameraModel;
    // EXIF date texts (YYYY:MM:DD HH:MM:SS): the moment of the shot
    // (DateTimeOriginal), when it was stored (DateTimeDigitized) and when the
    // file was last changed (DateTime, 0x0132).
    std::string shotDate;
    std::string digitizedDate;
    std::string changeDate;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

enum class AudioFormat { None, Mp3, Flac, OggVorbis, Opus, Mp4, Asf };

// The format a file extension (without its dot, any letter case) names.
[[nodiscard]] AudioFormat AudioFormatOfExtension(std::string_view extension);

// Reads the file as that format. False when it does not open or is not of
// that format; the values then stay empty.
bool ReadAudioTags(const std::string& path, AudioFormat format, AudioTags& tags);

// Reads the photo the extension names. False when it does not open, is of
// another format or is damaged; the values then stay empty.
bool ReadPhotoTags(const std::string& path, std::string_view extension, PhotoTags& tags);

} // namespace svo
