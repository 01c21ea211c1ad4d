#pragma once
// Pictures in and out of files: PNG and JPEG files read into pixels (the
// page host's desktop pictures), XPM text read into pixels (the modules'
// built-in button images), and pixels written as a PNG file (a shot of the
// screen).  Pixels are 0x00RRGGBB, top row first, as the drawing layer's.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

// A PNG or JPEG file (told by its first bytes); none when it cannot be
// read or is larger than 16384 pixels on a side.
std::optional<Picture> ReadPictureFile(const std::string& path);
// XPM text with one character per pixel and "#RRGGBB" or "None" colours;
// "None" becomes `transparent`.  None when the text is malformed.
std::optional<Picture> ReadXpm(std::string_view text, std::uint32_t transparent);
// Writes the picture as an 8-bit RGB PNG file (replacing a file there, not
// following a link); false and no file when it cannot.
bool WritePngFile(const std::string& path, const Picture& picture);

}  // namespace win
