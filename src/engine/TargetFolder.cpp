#include "engine/TargetFolder.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

#include "config/Options.h"
#include "engine/Category.h"
#include "engine/FileOps.h"
#include "media/MediaTags.h"
#include "platform/Environment.h"
#include "platform/File.h"
#include "platform/Text.h"

namespace svo {

namespace {

// Indexes into the values, in kTargetFolderTags order.
enum Tag : std::size_t {
    Mp3Title,
    Mp3Artist,
    Mp3Album,
    Mp3Year,
    Mp3Genre,
    Mp3Track,
    JpgMake,
    JpgModel,
    JpgDate,
    JpgWidth,
    JpgHeight,
    Name,
    Ext,
    Path,
    Date,
    Time,
    Year,
    Month,
    Day,
    CurDate,
    CurTime,
    CurYear,
    CurMonth,
    CurDay,
    PhotoDate,
    PhotoYear,
    PhotoMonth,
    PhotoDay,
    TagCount,
};
static_assert(TagCount == kTargetFolderTags.size());
constexpr std::size_t kMediaTagCount = kMediaTagPlaceholders.size();

using TagValueSet = std::array<std::string, TagCount>;

// Local time with a strftime format; empty when the time cannot be shown.
std::string FormatLocal(std::int64_t time, const char* format) {
    const auto t = static_cast<std::time_t>(time);
    std::tm local{};
    if (!localtime_r(&t, &local)) {
        return {};
    }
    char buffer[128];
    return std::string(buffer, std::strftime(buffer, sizeof buffer, format, &local));
}

// The date and time values of one moment, beginning at the index of its
// date value (date, time, year, month, day).
void SetTimeValues(TagValueSet& values, std::size_t first, std::int64_t time, const COptions& options) {
    options.FormatDateByOption(time, values[first]);
    values[first + 1] = FormatLocal(time, "%H-%M");
    values[first + 2] = FormatLocal(time, "%Y");
    values[first + 3] = FormatLocal(time, "%m");
    values[first + 4] = FormatLocal(time, "%d");
}

// Leading decimal digits after optional blanks and a sign, as atoi reads
// them, clamped to the int range.
int LeadingNumber(std::string_view token) {
    std::size_t i = 0;
    while (i < token.size() && std::isspace(static_cast<unsigned char>(token[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
        negative = token[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < token.size() && std::isdigit(static_cast<unsigned char>(token[i])); ++i) {
        value = std::min<long long>(value * 10 + (token[i] - '0'), INT_MAX);
    }
    return static_cast<int>(negative ? -value : value);
}

// Local midnight of the day an EXIF date text names ("YYYY:MM:DD HH:MM:SS";
// tokens are split at runs of ':', '/' and '-'). Nothing when the text names
// no day the calendar holds: the all-zero date of cameras without a clock,
// fewer than three numbers, a day past the month's end, a day before 1970.
std::optional<std::int64_t> ShotDay(std::string_view text) {
    int numbers[3] = {0, 0, 0};
    std::size_t count = 0;
    std::size_t pos = 0;
    while (count < 3) {
        pos = text.find_first_not_of(":/-", pos);
        if (pos == std::string_view::npos) {
            break;
        }
        const std::size_t end = text.find_first_of(":/-", pos);
        numbers[count++] = LeadingNumber(text.substr(pos, end == std::string_view::npos ? end : end - pos));
        pos = end;
    }
    const auto [year, month, day] = numbers;
    if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31) {
        return std::nullopt;
    }
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_isdst = -1; // the C library decides whether daylight saving applies
    const std::time_t t = std::mktime(&tm);
    // mktime moves 31 April to 1 May; such a day does not exist.
    if (t < 0 || tm.tm_mday != day || tm.tm_mon != month - 1) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(t);
}

void SetAudioValues(const AudioTags& tags, TagValueSet& values) {
    values[Mp3Title] = tags.title;
    values[Mp3Artist] = tags.artist;
    values[Mp3Album] = tags.album;
    values[Mp3Year] = tags.year;
    values[Mp3Genre] = tags.genre;
    values[Mp3Track] = tags.track;
}

void SetPhotoValues(const PhotoTags& tags, const COptions& options, TagValueSet& values) {
    values[JpgMake] = tags.cameraMake;
    values[JpgModel] = tags.cameraModel;
    if (const auto day = ShotDay(tags.shotDate)) {
        options.FormatDateByOption(*day, values[JpgDate]);
    }
    if (tags.width != 0) {
        values[JpgWidth] = std::to_string(tags.width);
    }
    if (tags.height != 0) {
        values[JpgHeight] = std::to_string(tags.height);
    }
}

// The day the picture was taken: the first of its EXIF dates that names a
// real day.
std::optional<std::int64_t> TakenDay(const PhotoTags& tags) {
    for (const std::string* date : {&tags.shotDate, &tags.digitizedDate, &tags.changeDate}) {
        if (const auto day = ShotDay(*date)) {
            return day;
        }
    }
    return std::nullopt;
}

// Text that remembers which characters came from the template and which
// from tag values, so that values can be kept from forming "." or "..".
struct MarkedText {
    std::string text;
    std::vector<bool> fromValue;

    void Append(std::string_view part, bool isValue) {
        text += part;
        fromValue.insert(fromValue.end(), part.size(), isValue);
    }
    void Append(const MarkedText& other, std::size_t pos, std::size_t count) {
        text.append(other.text, pos, count);
        fromValue.insert(fromValue.end(), other.fromValue.begin() + static_cast<std::ptrdiff_t>(pos),
                         other.fromValue.begin() + static_cast<std::ptrdiff_t>(pos + count));
    }
};

// Replaces every occurrence, left to right, without rescanning what it
// inserts; later tags do see it.
void ReplaceTag(MarkedText& marked, std::string_view tag, const std::string& value) {
    MarkedText out;
    std::size_t pos = 0;
    for (std::size_t found; (found = marked.text.find(tag, pos)) != std::string::npos;
         pos = found + tag.size()) {
        out.Append(marked, pos, found - pos);
        out.Append(value, true);
    }
    out.Append(marked, pos, marked.text.size() - pos);
    marked = std::move(out);
}

// A path component "." or ".." that a tag value helped to form would name
// the same folder or climb out of the template's folder: its dots become
// underscores. Such components written in the template itself stay.
void DefuseDotComponents(MarkedText& marked) {
    std::size_t start = 0;
    while (start <= marked.text.size()) {
        std::size_t end = marked.text.find('/', start);
        if (end == std::string::npos) {
            end = marked.text.size();
        }
        const std::string_view component(marked.text.data() + start, end - start);
        if (component == "." || component == "..") {
            bool fromValue = false;
            for (std::size_t i = start; i < end; ++i) {
                fromValue = fromValue || marked.fromValue[i];
            }
            if (fromValue) {
                marked.text.replace(start, end - start, end - start, '_');
            }
        }
        start = end + 1;
    }
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t pos = 0;
    for (std::size_t found; (found = text.find(from, pos)) != std::string::npos; pos = found + from.size()) {
        out.append(text, pos, found - pos);
        out += to;
    }
    out.append(text, pos);
    text = std::move(out);
}

} // namespace

void CleanPathChars(std::string& text, CleanMode mode) {
    // Byte by byte: every character replaced here is ASCII, and no byte of a
    // multi-byte UTF-8 sequence is.
    for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        bool bad = c == '*' || c == '?';
        if (mode == CleanMode::Name) {
            bad = bad || byte < 0x20 || byte == 0x7F || c == '/' || c == '\\' || c == ':' || c == '"' ||
                  c == '<' || c == '>' || c == '|';
        }
        if (bad) {
            c = '_';
        }
    }
}

std::string BuildTargetFolder(const CCategory& category, const std::string& sourcePath,
                              const COptions& options, const std::string& processFolder, std::int64_t now,
                              const std::string& contentPath) {
    const std::string& content = contentPath.empty() ? sourcePath : contentPath;
    TagValueSet values;

    // Path values.
    const SplitPath parts = SplitFilePath(sourcePath);
    values[Name] = parts.name;
    values[Ext] = parts.extension.empty() ? std::string() : parts.extension.substr(1);
    std::string sourceFolder = parts.folder;
    RemoveTrailingBackslashKeepRoot(sourceFolder);
    values[Path] = sourceFolder.starts_with('/') ? sourceFolder.substr(1) : sourceFolder;
    SetTimeValues(values, CurDate, now, options);

    // The file is read only for the tags the text still holds when their
    // turn comes (a value put in by an earlier tag counts too), and at most
    // once.
    std::optional<PhotoTags> photo;
    const auto readPhoto = [&]() -> const PhotoTags* {
        if (!photo) {
            ReadPhotoTags(content, values[Ext], photo.emplace());
        }
        return &*photo;
    };
    const auto readMedia = [&] {
        if (const AudioFormat format = AudioFormatOfExtension(values[Ext]); format != AudioFormat::None) {
            AudioTags tags;
            if (ReadAudioTags(content, format, tags)) {
                SetAudioValues(tags, values);
            }
        }
        SetPhotoValues(*readPhoto(), options, values);
        // The placeholders for what the file did not give.
        for (std::size_t i = 0; i < kMediaTagCount; ++i) {
            if (values[i].empty()) {
                values[i] = kMediaTagPlaceholders[i];
            }
            CleanPathChars(values[i], CleanMode::Name);
        }
    };
    const auto readTime = [&] {
        // A last-write time before 1970 counts as missing.
        if (const auto written = platform::LastWriteTime(content); written && *written >= 0) {
            SetTimeValues(values, Date, *written, options);
        }
    };
    // The day the photo was taken, else the day it was last written, so
    // every picture gets a real folder.
    const auto readPhotoDate = [&] {
        std::optional<std::int64_t> day = TakenDay(*readPhoto());
        if (!day) {
            day = platform::LastWriteTime(content);
        }
        if (day && *day >= 0) {
            options.FormatDateByOption(*day, values[PhotoDate]);
            values[PhotoYear] = FormatLocal(*day, "%Y");
            values[PhotoMonth] = FormatLocal(*day, "%m");
            values[PhotoDay] = FormatLocal(*day, "%d");
        }
    };
    bool mediaRead = false;
    bool timeRead = false;
    bool photoDateRead = false;

    MarkedText marked;
    marked.Append(category.m_strTargetFolder, false);
    for (std::size_t i = 0; i < TagCount; ++i) {
        if (marked.text.find(kTargetFolderTags[i]) == std::string::npos) {
            continue;
        }
        if (i < kMediaTagCount && !std::exchange(mediaRead, true)) {
            readMedia();
        }
        if (i >= Date && i <= Day && !std::exchange(timeRead, true)) {
            readTime();
        }
        if (i >= PhotoDate && !std::exchange(photoDateRead, true)) {
            readPhotoDate();
        }
        ReplaceTag(marked, kTargetFolderTags[i], values[i]);
    }
    DefuseDotComponents(marked);
    std::string path = std::move(marked.text);
    if (path.empty()) {
        return path;
    }

    if (options.m_bKeepStructure) {
        // The whole source folder is appended, and counts as a value too.
        MarkedText structure;
        structure.Append(sourceFolder, true);
        DefuseDotComponents(structure);
        AddTrailingBackslash(path);
        path += structure.text;
        ReplaceAll(path, "//", "/");
    }
    RemoveTrailingBackslashKeepRoot(path);
    CleanPathChars(path, CleanMode::Path);

    // A relative template lives in the folder being processed. That folder
    // is taken as it is: it names a real folder, wildcard characters and all.
    if (!category.m_strTargetFolder.starts_with('/') && !processFolder.empty()) {
        std::string base = processFolder;
        AddTrailingBackslash(base);
        path = base + path;
    }
    return path;
}

bool ExpandTargetFolder(const CCategory& category, const std::string& sourcePath, const COptions& options,
                        const std::string& processFolder, std::string& targetFolder,
                        std::vector<std::string>* created) {
    targetFolder = BuildTargetFolder(category, sourcePath, options, processFolder, platform::Now());
    if (targetFolder.empty()) {
        return false;
    }
    // A file of that name is no folder to put files into.
    return CreateFolderTree(targetFolder, created) && platform::IsDirectory(targetFolder);
}

} // namespace svo
