// Picture files in and out: PNG and JPEG read back after our writers and
// after ImageMagick's, XPM text, and what is refused.

#include "platform/gui/Pictures.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/Command.h"
#include "tests/support/ScratchFolder.h"

namespace win {
namespace {

// Pixels are row-major 0xRRGGBB: red rises with x, green with y, and blue stays 0x40. For example,
// x = 32 of width 33 gives red 32*255/33 = 247.
Picture gradient(int width, int height) {
  Picture picture{width, height, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.pixels.push_back((static_cast<std::uint32_t>(x * 255 / width) << 16) | ((y * 255 / height) << 8) | 0x40);
  return picture;
}

TEST(Pictures, PngWrittenIsReadBackExactlyAndByImageMagick) {
  const ScratchFolder folder;
  const std::string path = folder.native("shot.png").string();
  const Picture written = gradient(33, 17);
  ASSERT_TRUE(WritePngFile(path, written));
  // identify must read the written file and report its width, height and format.
  EXPECT_EQ(qvtest::runCommand("identify -format '%w %h %m' '" + path + "'"), "33 17 PNG");
  const std::optional<Picture> read = ReadPictureFile(path);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->width, 33);
  EXPECT_EQ(read->height, 17);
  // Exact equality: writing and reading PNG loses nothing.
  EXPECT_EQ(read->pixels, written.pixels);
}

TEST(Pictures, FilesOfOtherProgramsAreRead) {
  const ScratchFolder folder;
  struct Case {
    const char* name;
    const char* command;  // ImageMagick draws a 20 by 10 picture, red left, blue right
  };
  const Case cases[] = {
      {"a.png", "convert -size 10x10 xc:red -size 10x10 xc:blue +append"},
      {"b.png", "convert -size 10x10 xc:red -size 10x10 xc:blue +append -type Palette"},
      {"c.png", "convert -size 10x10 xc:red -size 10x10 xc:'rgba(0,0,255,0.5)' +append -depth 16"},
      {"d.jpg", "convert -size 10x10 xc:red -size 10x10 xc:blue +append -quality 95"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.native(c.name).string();
    // The command's result is not checked; a missing file shows up as ReadPictureFile failing.
    qvtest::runCommand(std::string(c.command) + " '" + path + "'");
    const std::optional<Picture> read = ReadPictureFile(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->width, 20);
    EXPECT_EQ(read->height, 10);
    // Index y*20 + x: row 5, column 2 lies in the red half and column 17 in the blue half.
    const std::uint32_t left = read->pixels[5 * 20 + 2], right = read->pixels[5 * 20 + 17];
    // Loose bounds allow for JPEG loss and for the 16-bit, half-transparent case; red sits in bits
    // 16 to 23 and blue in bits 0 to 7.
    EXPECT_GT((left >> 16) & 0xFF, 200u);
    EXPECT_LT(left & 0xFF, 40u);
    EXPECT_GT(right & 0xFF, 200u);
    EXPECT_LT((right >> 16) & 0xFF, 40u);
  }
}

TEST(Pictures, WhatIsNotAPictureIsRefused) {
  const ScratchFolder folder;
  const std::string text = folder.native("note.txt").string();
  folder.writeFile("note.txt", "not a picture");
  const std::string cut = folder.native("cut.png").string();
  ASSERT_TRUE(WritePngFile(cut, gradient(40, 40)));
  // Cutting to 60 bytes keeps only the start of a valid PNG.
  std::filesystem::resize_file(cut, 60);
  EXPECT_FALSE(ReadPictureFile(text));
  EXPECT_FALSE(ReadPictureFile(cut));
  EXPECT_FALSE(ReadPictureFile(folder.native("missing.png").string()));
  // The parent folder does not exist, so the write must fail.
  EXPECT_FALSE(WritePngFile(folder.native("none/shot.png").string(), gradient(4, 4)));
  EXPECT_FALSE(WritePngFile(folder.native("empty.png").string(), Picture{}));
}

TEST(Pictures, XpmTextGivesItsPixelsWithTransparencyMarked) {
  const char* text = R"(/* XPM */
static const char* x[] = {
"3 2 3 1",
"  c None",
"r c #FF0000",
". c #0000FF",
"r .",
".r "
};)";
  // 0xFF00FF is the colour given to pixels whose XPM colour is None.
  const std::optional<Picture> picture = ReadXpm(text, 0xFF00FF);
  ASSERT_TRUE(picture);
  // Row "r ." gives red, transparent, blue; row ".r " gives blue, red, transparent.
  EXPECT_EQ(picture->pixels, (std::vector<std::uint32_t>{0xFF0000, 0xFF00FF, 0x0000FF, 0x0000FF, 0xFF0000, 0xFF00FF}));
  const char* malformed[] = {
      R"("3 2 1 1", ". c #000000", "...", "..")",      // a short row
      R"("3 1 1 1", ". c #000000", "..x")",            // a pixel of no colour
      R"("3 1 1 2", ".. c #000000", "......")",        // two characters a pixel
      R"("1 1 1 1", ". c red", ".")",                  // a colour by name
      "",
  };
  for (const char* bad : malformed) {
    SCOPED_TRACE(bad);
    // Each malformed text is refused whatever transparent colour is passed.
    EXPECT_FALSE(ReadXpm(bad, 0));
  }
}

}  // namespace
}  // namespace win
