#pragma once

// The ID3 version 1 tag (and its 1.1 track-number variant) at the end of an
// MP3 file. ID3 version 2 tags are not interpreted.

#include <string>

namespace svo {

inline constexpr int kId3v1GenreCount = 148;
// The ID3v1 genre list with its later extensions, spelled as stored.
extern const char* const Id3v1GenreNames[kId3v1GenreCount];

// The genre name of a genre number; empty for a number outside the table.
[[nodiscard]] std::string GetGenreName(int genre);

class CMP3Info {
public:
    // An empty name leaves the object reset; any other name is opened.
    explicit CMP3Info(const std::string& fileName = {});
    virtual ~CMP3Info() = default;

    // Reads the tag. True when the file opened for reading, whether or not
    // it holds a tag; false (members reset) when it did not open.
    bool Open(const std::string& fileName);
    void Reset();

    // Texts are UTF-8 (converted from the tag's bytes), trailing spaces kept.
    [[nodiscard]] std::string GetTitle() const { return m_strTitle; }
    [[nodiscard]] std::string GetArtist() const { return m_strArtist; }
    [[nodiscard]] std::string GetAlbum() const { return m_strAlbum; }
    [[nodiscard]] std::string GetYear() const { return m_strYear; }
    [[nodiscard]] std::string GetFileName() const { return m_strFileName; }
    // 0 when the tag holds no track number.
    [[nodiscard]] int GetTrack() const { return m_nTrack; }
    // 255 when no genre was read.
    [[nodiscard]] int GetGenre() const { return m_nGenre; }
    [[nodiscard]] bool HasTag() const { return (m_nFlags & kFlagHasTag) != 0; }

    static constexpr int kFlagHasTag = 1;

private:
    std::string m_strFileName;
    int m_nFlags = 0;
    std::string m_strTitle;
    std::string m_strArtist;
    std::string m_strAlbum;
    std::string m_strYear;
    int m_nTrack = 0;
    int m_nGenre = 255;
};

} // namespace svo
