#pragma once

// Media files written and read by independent tools (ImageMagick and exiftool
// for the committed JPEG samples, id3 at run time, the audio and image tools
// of make-media.sh), so reader tests never check our code against itself.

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

// exiftool's reading of several tags in one call, in order; empty for those
// the file does not hold.
[[nodiscard]] std::vector<std::string> ExifToolRead(const std::string& path,
                                                    const std::vector<std::string>& tags);
// exiftool's reading of the tags for several files in one call: one row per
// file, one value per tag (empty for those the file does not hold).
[[nodiscard]] std::vector<std::vector<std::string>> ExifToolTable(const std::vector<std::string>& paths,
                                                                  const std::vector<std::string>& tags);
// The songs and photos tests/data/media/make-media.sh writes, made once per
// build tree and version of the script and shared by all tests; empty when a
// tool it needs is missing. Tests must not change the files.
[[nodiscard]] std::string MediaFiles();
// The folder of the committed sample JPEGs (made by tests/data/media/make-samples.sh).
[[nodiscard]] std::string MediaSamples();
// A file of the given size of silence-like zero bytes, then tagged by id3.
bool MakeTaggedMp3(const std::string& path, const std::vector<std::string>& id3Options,
                   std::size_t audioBytes = 1000);

} // namespace svo::test
