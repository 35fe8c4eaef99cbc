#pragma once

// Target-folder templates: the tags of a category's target folder replaced
// by values of one source file (its path, last-write time, the current time,
// its song tags or its photo's EXIF data), made safe as a path, and the
// folder made.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace svo {

class CCategory;
class COptions;

// The tags, in the order they are replaced.
inline constexpr std::array<std::string_view, 28> kTargetFolderTags = {
    "%mp3title%",
    "%mp3artist%",
    "%mp3album%",
    "%mp3year%",
    "%mp3genre%",
    "%mp3track%",
    "%jpgcameramake%",
    "%jpgcameramodel%",
    "%jpgdate%",
    "%jpgwidth%",
    "%jpgheight%",
    "%name%",
    "%ext%",
    "%path%",
    "%date%",
    "%time%",
    "%yyyy%",
    "%mm%",
    "%dd%",
    "%curdate%",
    "%curtime%",
    "%cyyyy%",
    "%cmm%",
    "%cdd%",
    "%photodate%",
    "%photoyyyy%",
    "%photomm%",
    "%photodd%",
};
// What the first eleven (media) tags become when the file gives no value.
inline constexpr std::array<std::string_view, 11> kMediaTagPlaceholders = {
    "{empty_mp3_title}", "{empty_mp3_artist}", "{empty_mp3_album}",       "{empty_mp3_year}",
    "{empty_mp3_genre}", "{empty_mp3_track}",  "{empty_jpeg_cameramake}", "{empty_jpeg_cameramodel}",
    "{empty_jpeg_date}", "{empty_jpeg_width}", "{empty_jpeg_height}",
};

enum class CleanMode {
    Name, // one folder name: separators, wildcards, '"', '<', '>', '|' and control characters
    Path, // a whole path: wildcards only
};
// Replaces each character that may not stand in a name or a path by '_'.
void CleanPathChars(std::string& text, CleanMode mode);

// The expanded, cleaned target folder for the source file, without creating
// it. A template that is not an absolute path is taken relative to the
// folder being processed. Empty when the template expands to nothing. The
// current time is passed in (seconds since 1970 UTC). The file's tags and
// times are read from contentPath when one is given (in a planned run the
// file may not be at its path yet), and only for the tags the template uses.
[[nodiscard]] std::string BuildTargetFolder(const CCategory& category, const std::string& sourcePath,
                                            const COptions& options, const std::string& processFolder,
                                            std::int64_t now, const std::string& contentPath = {});

// Builds the target folder with the clock read now, creates it with its
// missing parents and stores it in targetFolder. True when the folder exists
// afterwards. The folders it made are added to created when one is given.
bool ExpandTargetFolder(const CCategory& category, const std::string& sourcePath, const COptions& options,
                        const std::string& processFolder, std::string& targetFolder,
                        std::vector<std::string>* created = nullptr);

} // namespace svo
