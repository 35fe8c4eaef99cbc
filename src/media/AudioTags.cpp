#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <taglib/asffile.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/textidentificationframe.h>
#include <taglib/vorbisfile.h>
#include <utility>

#include "media/MP3Info.h"
#include "media/MediaTags.h"
#include "platform/File.h"
#include "platform/Text.h"

namespace svo {

namespace {

std::string Utf8(const TagLib::String& text) {
    return text.to8Bit(true);
}

std::string NonZero(unsigned number) {
    return number == 0 ? std::string() : std::to_string(number);
}

// The values every TagLib tag gives.
void FromTag(const TagLib::Tag& tag, AudioTags& tags) {
    tags.title = Utf8(tag.title());
    tags.artist = Utf8(tag.artist());
    tags.album = Utf8(tag.album());
    tags.year = NonZero(tag.year());
    tags.genre = Utf8(tag.genre());
    tags.track = NonZero(tag.track());
}

bool AllDigits(std::string_view text) {
    return !text.empty() && text.size() <= 3 && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
    });
}

// A TCON value: a genre number, alone or in parentheses ("17", "(17)",
// "(17)Rock"), is looked up in the ID3v1 genre list; "RX" and "CR" are
// ID3v2's remix and cover; anything else is the genre's name.
std::string GenreName(std::string_view field) {
    if (field.starts_with('(')) {
        const std::size_t close = field.find(')');
        if (close != std::string_view::npos && AllDigits(field.substr(1, close - 1))) {
            field = field.substr(1, close - 1);
        }
    }
    if (AllDigits(field)) {
        return GetGenreName(std::stoi(std::string(field)));
    }
    if (field == "RX") {
        return "Remix";
    }
    if (field == "CR") {
        return "Cover";
    }
    return std::string(field);
}

void FromId3v2(TagLib::ID3v2::Tag& tag, AudioTags& tags) {
    FromTag(tag, tags);
    tags.genre.clear();
    const TagLib::ID3v2::FrameList& frames = tag.frameListMap()["TCON"];
    if (frames.isEmpty()) {
        return;
    }
    if (const auto* frame = dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame*>(frames.front())) {
        for (const TagLib::String& field : frame->fieldList()) {
            tags.genre = GenreName(Utf8(field));
            if (!tags.genre.empty()) {
                return;
            }
        }
    }
}

// The number of characters of a UTF-8 text.
std::size_t Characters(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// An ID3v1 text field holds 30 bytes; one that fills them (30 Windows-1252
// characters, or 30 bytes of UTF-8) and that the ID3v2 value continues was
// cut, and the full value replaces it.
std::string Merge(const std::string& v1, const std::string& v2, bool cutField) {
    const bool full = Characters(v1) == 30 || v1.size() == 30;
    if (v1.empty() || (cutField && full && v2.size() > v1.size() && v2.starts_with(v1))) {
        return v2;
    }
    return v1;
}

bool StartsWithId3v2(const std::string& path) {
    platform::InputFile file;
    int error = 0;
    char magic[3];
    return file.Open(path, error) && file.Read(magic, 3) == 3 && std::memcmp(magic, "ID3", 3) == 0;
}

// The ID3v1 reading stays what it was; ID3v2 fills what it leaves empty.
bool ReadMp3(const std::string& path, AudioTags& tags) {
    CMP3Info info;
    if (!info.Open(path)) {
        return false;
    }
    tags.title = info.GetTitle();
    tags.artist = info.GetArtist();
    tags.album = info.GetAlbum();
    tags.year = info.GetYear();
    tags.genre = GetGenreName(info.GetGenre());
    tags.track = std::to_string(info.GetTrack());

    // Only a tag at the head is looked for: a file without one is not
    // searched through for a tag further on.
    if (!StartsWithId3v2(path)) {
        return true;
    }
    TagLib::MPEG::File file(path.c_str(), false);
    TagLib::ID3v2::Tag* tag = file.isValid() ? file.ID3v2Tag() : nullptr;
    if (!tag) {
        return true;
    }
    AudioTags v2;
    FromId3v2(*tag, v2);
    tags.title = Merge(tags.title, v2.title, true);
    tags.artist = Merge(tags.artist, v2.artist, true);
    tags.album = Merge(tags.album, v2.album, true);
    tags.year = Merge(tags.year, v2.year, false);
    tags.genre = Merge(tags.genre, v2.genre, false);
    if (info.GetTrack() == 0 && !v2.track.empty()) {
        tags.track = v2.track;
    }
    return true;
}

template <typename File, typename Source>
bool ReadWith(Source source, AudioTags& tags) {
    File file(source, false);
    if (!file.isValid() || !file.tag()) {
        return false;
    }
    FromTag(*file.tag(), tags);
    return true;
}

std::uint64_t LittleEndian(const char* bytes, unsigned width) {
    std::uint64_t value = 0;
    for (unsigned i = width; i-- > 0;) {
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    }
    return value;
}

// Objects of an ASF header, by their GUIDs as stored.
constexpr char kContentDescription[17] = "\x40\xA4\xD0\xD2\x07\xE3\xD2\x11\x97\xF0\x00\xA0\xC9\x5E\xA8\x50";
constexpr char kMetadata[17] = "\xEA\xCB\xF8\xC5\xAF\x5B\x77\x48\x84\x67\xAA\x8C\x44\xFA\x4C\xCA";
constexpr char kMetadataLibrary[17] = "\x94\x1C\x23\x44\x98\x94\xD1\x49\xA1\x41\x1D\x13\x4E\x45\x70\x54";

// Whether each list of attributes in the ASF header has room for the number
// of entries it claims, counting each entry at its smallest. TagLib walks a
// claimed count of up to 65,535 entries even when the object holds a few
// bytes, which costs a hostile file most of a second and tens of megabytes;
// such a header is damaged anyway. Every place that carries a list's GUID
// is checked, not only those a walk over the objects' sizes reaches, as a
// parser may reach a list by another way through a damaged header.
bool AttributeCountsFit(const TagLib::ByteVector& header) {
    constexpr unsigned kObjectHead = 24; // GUID and size
    const std::pair<const char*, unsigned> lists[] = {
        {kContentDescription, 6}, // name length, type, value length
        {kMetadata, 12},          // two reserved words, name length, type, data length
        {kMetadataLibrary, 12},
    };
    for (const auto& [guid, smallest] : lists) {
        const TagLib::ByteVector pattern(guid, 16);
        for (int at = header.find(pattern); at >= 0;
             at = header.find(pattern, static_cast<unsigned>(at) + 1)) {
            const auto start = static_cast<unsigned>(at);
            if (start + kObjectHead + 2 > header.size()) {
                return false; // the header ends inside the list's object head
            }
            const std::uint64_t size =
                std::min<std::uint64_t>(LittleEndian(header.data() + start + 16, 8), header.size() - start);
            const std::uint64_t room = size >= kObjectHead + 2 ? size - kObjectHead - 2 : 0;
            if (LittleEndian(header.data() + start + kObjectHead, 2) * smallest > room) {
                return false;
            }
        }
    }
    return true;
}

// An ASF file keeps its tags in the header object at its start, which is
// read into memory and handed to TagLib from there: its attribute loops run
// up to 65,535 times on a damaged header, and each read of the file itself
// would cost system calls.
bool ReadAsf(const std::string& path, AudioTags& tags) {
    constexpr std::uint64_t kMaxHeader = 4u << 20;
    platform::InputFile file;
    int error = 0;
    char head[24];
    if (!file.Open(path, error) ||
        file.ReadAt(0, head, sizeof head) != static_cast<std::ptrdiff_t>(sizeof head)) {
        return false;
    }
    const std::uint64_t headerSize = LittleEndian(head + 16, 8);
    const auto length = static_cast<unsigned>(
        std::min({std::max<std::uint64_t>(headerSize, sizeof head), file.Size(), kMaxHeader}));
    TagLib::ByteVector bytes(length, '\0');
    if (file.ReadAt(0, bytes.data(), length) != static_cast<std::ptrdiff_t>(length)) {
        return false;
    }
    if (!AttributeCountsFit(bytes)) {
        return false;
    }
    TagLib::ByteVectorStream stream(bytes);
    return ReadWith<TagLib::ASF::File>(&stream, tags);
}

} // namespace

AudioFormat AudioFormatOfExtension(std::string_view extension) {
    static constexpr std::pair<std::string_view, AudioFormat> kExtensions[] = {
        {"mp3", AudioFormat::Mp3},       {"flac", AudioFormat::Flac}, {"ogg", AudioFormat::OggVorbis},
        {"oga", AudioFormat::OggVorbis}, {"opus", AudioFormat::Opus}, {"m4a", AudioFormat::Mp4},
        {"m4b", AudioFormat::Mp4},       {"mp4", AudioFormat::Mp4},   {"wma", AudioFormat::Asf},
        {"asf", AudioFormat::Asf},
    };
    for (const auto& [name, format] : kExtensions) {
        if (text::EqualsNoCaseAscii(extension, name)) {
            return format;
        }
    }
    return AudioFormat::None;
}

bool ReadAudioTags(const std::string& path, AudioFormat format, AudioTags& tags) {
    tags = {};
    if (format == AudioFormat::Mp3) {
        return ReadMp3(path, tags);
    }
    // TagLib opens any path; only regular files are handed to it.
    {
        platform::InputFile probe;
        int error = 0;
        if (format == AudioFormat::None || !probe.Open(path, error)) {
            return false;
        }
    }
    switch (format) {
    case AudioFormat::Flac:
        return ReadWith<TagLib::FLAC::File>(path.c_str(), tags);
    case AudioFormat::OggVorbis:
        // An .ogg file may hold Opus as well.
        return ReadWith<TagLib::Ogg::Vorbis::File>(path.c_str(), tags) ||
               ReadWith<TagLib::Ogg::Opus::File>(path.c_str(), tags);
    case AudioFormat::Opus:
        return ReadWith<TagLib::Ogg::Opus::File>(path.c_str(), tags);
    case AudioFormat::Mp4:
        return ReadWith<TagLib::MP4::File>(path.c_str(), tags);
    case AudioFormat::Asf:
        return ReadAsf(path, tags);
    default:
        return false;
    }
}

} // namespace svo
