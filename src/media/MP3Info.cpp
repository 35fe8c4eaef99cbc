/*
 * Reads the ID3v1 tag from the last 128 bytes of an MP3 file into a CMP3Info object, and maps
 * genre numbers to names. Open first resets the object, then reads the final 128 bytes and fills
 * the fields only when those bytes begin with "TAG". Each text field is cut at its first NUL and
 * converted through text::DecodeAnsi. GetGenreName shares the genre table with any caller of
 * Id3v1GenreNames.
 */
#include "media/MP3Info.h"

#include <array>
#include <cstring>
#include <string_view>

#include "platform/File.h"
#include "platform/Text.h"

namespace svo {

// The position in this table is the genre number, so entries must not be reordered. The array is
// sized by kId3v1GenreCount, so a missing entry would be left null.
const char* const Id3v1GenreNames[kId3v1GenreCount] = {
    "Blues",
    "Classic Rock",
    "Country",
    "Dance",
    "Disco",
    "Funk",
    "Grunge",
    "Hip-Hop",
    "Jazz",
    "Metal",
    "New Age",
    "Oldies",
    "Other",
    "Pop",
    "R&B",
    "Rap",
    "Reggae",
    "Rock",
    "Techno",
    "Industrial",
    "Alternative",
    "Ska",
    "Death Metal",
    "Pranks",
    "Soundtrack",
    "Euro-Techno",
    "Ambient",
    "Trip Hop",
    "Vocal",
    "Jazz Funk",
    "Fusion",
    "Trance",
    "Classical",
    "Instrumental",
    "Acid",
    "House",
    "Game",
    "Sound Clip",
    "Gospel",
    "Noise",
    "Alternative Rock",
    "Bass",
    "Soul",
    "Punk",
    "Space",
    "Meditative",
    "Instrumental Pop",
    "Instrumental Rock",
    "Ethnic",
    "Gothic",
    "Darkwave",
    "Techno-Industrial",
    "Electronic",
    "Pop Folk",
    "Eurodance",
    "Dream",
    "Southern Rock",
    "Comedy",
    "Cult",
    "Gangsta",
    "Top 40",
    "Christian Rap",
    "Pop Funk",
    "Jungle",
    "Native American",
    "Cabaret",
    "New Wave",
    "Psychadelic",
    "Rave",
    "ShowTunes",
    "Trailer",
    "Lo-Fi",
    "Tribal",
    "Acid Punk",
    "Acid Jazz",
    "Polka",
    "Retro",
    "Musical",
    "Rock & Roll",
    "Hard Rock",
    "Folk",
    "Folk Rock",
    "National Folk",
    "Swing",
    "Fast Fusion",
    "Bebob",
    "Latin",
    "Revival",
    "Celtic",
    "Bluegrass",
    "Avantgarde",
    "Gothic Rock",
    "Progressive Rock",
    "Psychedelic Rock",
    "Symphonic Rock",
    "Slow Rock",
    "Big Band",
    "Chorus",
    "Easy Listening",
    "Acoustic",
    "Humour",
    "Speech",
    "Chanson",
    "Opera",
    "Chamber Music",
    "Sonata",
    "Symphony",
    "Booty Bass",
    "Primus",
    "Porn Groove",
    "Satire",
    "Slow Jam",
    "Club",
    "Tango",
    "Samba",
    "Folklore",
    "Ballad",
    "Power Ballad",
    "Rhytmic Soul",
    "Freestyle",
    "Duet",
    "Punk Rock",
    "Drum Solo",
    "A Capella",
    "Euro House",
    "Dance Hall",
    "Goa",
    "Drum & Bass",
    "Club House",
    "Hardcore",
    "Terror",
    "Indie",
    "BritPop",
    "Negerpunk",
    "Polsk Punk",
    "Beat",
    "Christian Gangsta Rap",
    "Heavy Metal",
    "Black Metal",
    "Crossover",
    "Contemporary Christian",
    "Christian Rock",
    "Merengue",
    "Salsa",
    "Trash Metal",
    "Anime",
    "JPop",
    "SynthPop",
};

std::string GetGenreName(int genre) {
    // This also covers the default genre 255: since 255 >= 148, it yields an empty name rather
    // than indexing past the table.
    if (genre < 0 || genre >= kId3v1GenreCount) {
        return {};
    }
    return text::DecodeAnsi(Id3v1GenreNames[genre]);
}

namespace {

// The ID3v1 tag has a fixed size and sits at the very end of the file.
constexpr std::size_t kTagSize = 128;

// A text field ends at its first NUL byte or after its full width.
std::string Field(const unsigned char* tag, std::size_t offset, std::size_t width) {
    const char* start = reinterpret_cast<const char*>(tag + offset);
    const void* nul = std::memchr(start, 0, width);
    // For example, "Song" followed by a NUL gives length 4, while 30 bytes with no NUL give all
    // 30.
    const std::size_t length = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - start) : width;
    return text::DecodeAnsi(std::string_view(start, length));
}

} // namespace

CMP3Info::CMP3Info(const std::string& fileName) {
    if (!fileName.empty()) {
        Open(fileName);
    }
}

void CMP3Info::Reset() {
    *this = CMP3Info();
}

bool CMP3Info::Open(const std::string& fileName) {
    // Resetting first means that a failed open returns with no data left from an earlier file.
    Reset();
    platform::InputFile file;
    int error = 0;
    if (!file.Open(fileName, error)) {
        return false;
    }
    std::array<unsigned char, kTagSize> tag{};
    // The size check comes before the subtraction so that a file shorter than 128 bytes cannot
    // wrap the unsigned offset. A short read also leaves the object without a tag.
    if (file.Size() >= kTagSize &&
        file.ReadAt(file.Size() - kTagSize, tag.data(), tag.size()) ==
            static_cast<std::ptrdiff_t>(kTagSize) &&
        std::memcmp(tag.data(), "TAG", 3) == 0) {
        // Fixed layout: title at bytes 3–32, artist at 33–62, album at 63–92 and year at 93–96.
        // Bytes 97–126 hold the comment, which is not read.
        m_strTitle = Field(tag.data(), 3, 30);
        m_strArtist = Field(tag.data(), 33, 30);
        m_strAlbum = Field(tag.data(), 63, 30);
        m_strYear = Field(tag.data(), 93, 4);
        // Version 1.1 keeps the track in the comment's last byte behind a NUL.
        if (tag[125] == 0) {
            m_nTrack = tag[126];
        }
        // The genre byte is taken raw, from 0 to 255, so values from 148 up have no name.
        m_nGenre = tag[127];
        m_nFlags |= kFlagHasTag;
    }
    // The file name is recorded once the file has opened, whether or not a tag was found.
    m_strFileName = fileName;
    return true;
}

} // namespace svo
