#pragma once

// Media files written and read by independent tools (ImageMagick, exiftool,
// id3), so reader tests never check our code against itself.

#include <string>
#include <string_view>
#include <vector>

namespace svo::test {

// The word quoted for /bin/sh.
[[nodiscard]] std::string ShellQuote(std::string_view word);
// Runs the words as one command; true on exit status 0. Standard output is
// returned in output when given; standard error is discarded.
bool RunTool(const std::vector<std::string>& words, std::string* output = nullptr);
[[nodiscard]] bool HaveTool(const std::string& name);

// A small JPEG made by ImageMagick; noise makes its image data large.
bool MakeJpeg(const std::string& path, int width, int height, bool noise = false);
// Edits the file in place with exiftool, e.g. {"-Make=Canon", "-ExifByteOrder=II"}.
bool ExifToolWrite(const std::string& path, const std::vector<std::string>& assignments);
// exiftool's reading of one tag ("Make", "File:ImageWidth"); empty when absent.
[[nodiscard]] std::string ExifToolRead(const std::string& path, const std::string& tag);
// A file of the given size of silence-like zero bytes, then tagged by id3.
bool MakeTaggedMp3(const std::string& path, const std::vector<std::string>& id3Options,
                   std::size_t audioBytes = 1000);

} // namespace svo::test
