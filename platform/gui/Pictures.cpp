/*
 * Converts between files or XPM text and arrays of 0x00RRGGBB pixels. ReadXpm splits the text into
 * its quoted strings, builds a palette from the colour lines and maps each pixel character through
 * it. ReadPictureFile picks a PNG or JPEG decoder by the file's first bytes. WritePngFile checks
 * the picture's shape before handing it to the PNG writer.
 */
#include "platform/gui/Pictures.h"

#include <cstdio>
#include <cstdlib>
#include <map>

#include "platform/gui/internal/ImageWriters.h"
#include "platform/win/File.h"

namespace win {
namespace {

constexpr int kLargestSide = 16384;

// The quoted strings of XPM text, in order.
std::vector<std::string_view> quotedStrings(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while ((at = text.find('"', at)) != std::string_view::npos) {
    const std::size_t end = text.find('"', at + 1);
    // An unmatched quote ends the scan; the strings found before it are kept.
    if (end == std::string_view::npos) break;
    out.push_back(text.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  return out;
}

std::optional<std::uint32_t> xpmColour(std::string_view spec, std::uint32_t transparent) {
  // Only the c key is read, and it must have a space on each side.
  const std::size_t c = spec.find(" c ");
  if (c == std::string_view::npos) return std::nullopt;
  std::string_view value = spec.substr(c + 3);
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  if (value.starts_with("None")) return transparent;
  // A colour needs '#' and six hex digits; strtoul must stop exactly after the sixth, so '#12G456'
  // is rejected.
  if (value.size() < 7 || value.front() != '#') return std::nullopt;
  char* end = nullptr;
  const std::string digits(value.substr(1, 6));
  const unsigned long rgb = std::strtoul(digits.c_str(), &end, 16);
  if (end != digits.c_str() + 6) return std::nullopt;
  return static_cast<std::uint32_t>(rgb);
}

}  // namespace

std::optional<Picture> ReadXpm(std::string_view text, std::uint32_t transparent) {
  const std::vector<std::string_view> strings = quotedStrings(text);
  if (strings.empty()) return std::nullopt;
  int width = 0, height = 0, colours = 0, perPixel = 0;
  // The first string must give four numbers with one character per pixel, and the string count
  // must be exact: 4 colours and 16 rows need 1 + 4 + 16 = 21 strings.
  if (std::sscanf(std::string(strings[0]).c_str(), "%d %d %d %d", &width, &height, &colours, &perPixel) != 4 ||
      perPixel != 1 || width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide || colours <= 0 ||
      strings.size() != static_cast<std::size_t>(1 + colours + height)) {
    return std::nullopt;
  }
  std::map<char, std::uint32_t> palette;
  for (int i = 1; i <= colours; ++i) {
    const std::string_view spec = strings[static_cast<std::size_t>(i)];
    const std::optional<std::uint32_t> colour = xpmColour(spec, transparent);
    if (spec.empty() || !colour) return std::nullopt;
    // Keyed by the line's first character; a repeated character keeps the later colour.
    palette[spec.front()] = *colour;
  }
  Picture picture{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
  for (int y = 0; y < height; ++y) {
    const std::string_view row = strings[static_cast<std::size_t>(1 + colours + y)];
    // Each row must be exactly width characters long, and each character must be in the palette.
    if (row.size() != static_cast<std::size_t>(width)) return std::nullopt;
    for (int x = 0; x < width; ++x) {
      const auto found = palette.find(row[static_cast<std::size_t>(x)]);
      if (found == palette.end()) return std::nullopt;
      picture.pixels[static_cast<std::size_t>(y) * width + x] = found->second;
    }
  }
  return picture;
}

std::optional<Picture> ReadPictureFile(const std::string& path) {
  std::FILE* file = File::openNative(path, File::Access::Read).releaseToStream("rb");
  if (!file) return std::nullopt;
  unsigned char magic[8] = {};
  const std::size_t got = std::fread(magic, 1, sizeof magic, file);
  // Rewound so the decoder reads from the first byte.
  std::rewind(file);
  std::optional<imaging::Decoded> decoded;
  if (got == 8 && magic[0] == 0x89 && magic[1] == 'P' && magic[2] == 'N' && magic[3] == 'G') {
    decoded = imaging::readPng(file, kLargestSide);
  } else if (got >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) {
    decoded = imaging::readJpeg(file, kLargestSide);
  }
  std::fclose(file);
  if (!decoded) return std::nullopt;
  return Picture{decoded->width, decoded->height, std::move(decoded->pixels)};
}

bool WritePngFile(const std::string& path, const Picture& picture) {
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.pixels.size() != static_cast<std::size_t>(picture.width) * picture.height) {
    return false;
  }
  const imaging::Image image{picture.width, picture.height, picture.pixels.data()};
  return imaging::writeImageFile(path, File::Access::CreateTruncate,
                                 [&](std::FILE* file) { return imaging::writePng(file, image); });
}

}  // namespace win
