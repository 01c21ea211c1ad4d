/*
 * Tests the GDI+ layer: how encoders describe themselves, the need for GdiplusStartup, and saving
 * a Bitmap made from a GDI bitmap as BMP, JPEG or PNG. Each session test starts GDI+ and makes a
 * per-process folder in SetUp, and shuts GDI+ down and removes the folder in TearDown. The saved
 * files are examined with ImageMagick's identify and convert through qvtest::runCommand, so those
 * commands must be installed. The check compares the reported format, size and, for lossless
 * formats, chosen pixels.
 */
#include "platform/gui/GdiPlus.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/gui/Gdi.h"
#include "tests/support/Command.h"

namespace {

class GdiPlusSession : public ::testing::Test {
 protected:
  void SetUp() override {
    Gdiplus::GdiplusStartupInput input;
    // The token set by startup is what GdiplusShutdown receives in TearDown, so each test pairs
    // one startup with one shutdown.
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token_, &input, nullptr), Gdiplus::Ok);
    folder_ = std::filesystem::temp_directory_path() / ("qvgdiplus" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    Gdiplus::GdiplusShutdown(token_);
    std::filesystem::remove_all(folder_);
  }
  std::uintptr_t token_ = 0;
  std::filesystem::path folder_;
};

TEST_F(GdiPlusSession, EncodersDescribeThemselves) {
  std::vector<Gdiplus::ImageCodecInfo> encoders;
  ASSERT_EQ(Gdiplus::GetImageEncoders(&encoders), Gdiplus::Ok);
  // There are exactly three encoders, in the order BMP, JPEG, PNG. The tests below pick them by
  // index 0, 1 and 2, so changing the order changes what they save.
  ASSERT_EQ(encoders.size(), 3u);
  EXPECT_EQ(encoders[0].MimeType, u"image/bmp");
  EXPECT_EQ(encoders[1].MimeType, u"image/jpeg");
  EXPECT_EQ(encoders[1].FormatDescription, u"JPEG");
  EXPECT_EQ(encoders[1].FilenameExtension, u"*.JPG;*.JPEG;*.JPE;*.JFIF");
  EXPECT_EQ(encoders[2].MimeType, u"image/png");
  EXPECT_EQ(encoders[2].FilenameExtension, u"*.PNG");
}

TEST(GdiPlus, NothingWorksBeforeStartup) {
  std::vector<Gdiplus::ImageCodecInfo> encoders;
  // Without startup the call fails and leaves the vector empty.
  EXPECT_EQ(Gdiplus::GetImageEncoders(&encoders), Gdiplus::GdiplusNotInitialized);
  EXPECT_TRUE(encoders.empty());
}

// Every encoder's file is read back by ImageMagick: format, size and, for
// the lossless ones, exact pixels.
TEST_F(GdiPlusSession, FilesReadBackByAnOutsideTool) {
  // Pixels are stored by rows, at index y * 7 + x, as 0x00RRGGBB; for example, (6, 4) is index 34.
  std::vector<std::uint32_t> pixels(7 * 5, 0x00FFFFFF);
  pixels[1 * 7 + 2] = 0x00FF0000;  // red at (2, 1)
  pixels[4 * 7 + 6] = 0x000000FF;  // blue at (6, 4)
  win::UniqueBitmap bitmap(win::CreateBitmapFromPixels(7, 5, pixels.data()));
  Gdiplus::Bitmap image(bitmap.get(), nullptr);
  ASSERT_EQ(image.GetLastStatus(), Gdiplus::Ok);
  std::vector<Gdiplus::ImageCodecInfo> encoders;
  Gdiplus::GetImageEncoders(&encoders);
  struct Case {
    std::size_t encoder;
    const char* format;
    bool exact;
  };
  for (const Case& c : {Case{0, "BMP", true}, Case{1, "JPEG", false}, Case{2, "PNG", true}}) {
    SCOPED_TRACE(c.format);
    const std::filesystem::path path = folder_ / (std::string("picture.") + c.format);
    ASSERT_EQ(image.Save(path.u16string().c_str(), &encoders[c.encoder].Clsid, nullptr), Gdiplus::Ok);
    const std::string info = qvtest::runCommand("identify -format '%m %w %h' '" + path.string() + "' 2>&1");
    // identify reports this BMP as BMP3, so that case has its own expected text.
    EXPECT_EQ(info, std::string(c.format) == "BMP" ? "BMP3 7 5" : std::string(c.format) + " 7 5");
    // JPEG is lossy, so only its format and size are checked.
    if (!c.exact) continue;
    EXPECT_EQ(qvtest::runCommand("convert '" + path.string() + "' -format '%[pixel:p{2,1}] %[pixel:p{6,4}] %[pixel:p{0,0}]' info:"),
              "srgb(255,0,0) srgb(0,0,255) srgb(255,255,255)");
  }
}

// The picture is the bitmap as it was when the picture was made, though
// its pixels are only copied once the bitmap is drawn on; the bitmap shows
// what was drawn.
TEST_F(GdiPlusSession, PictureKeepsTheBitmapAsItWasWhenMade) {
  std::vector<std::uint32_t> white(4 * 3, 0x00FFFFFF);
  win::UniqueBitmap bitmap(win::CreateBitmapFromPixels(4, 3, white.data()));
  // The Bitmap is made from the GDI bitmap before SetPixel draws red on it.
  Gdiplus::Bitmap image(bitmap.get(), nullptr);
  {
    win::UniqueDC dc(win::CreateCompatibleDC(nullptr));
    const win::SelectGuard select(dc.get(), bitmap.get());
    win::SetPixel(dc.get(), 1, 1, win::RGB(255, 0, 0));
  }
  // The GDI bitmap itself now holds red at (1, 1), index 1 * 4 + 1.
  EXPECT_EQ(win::bitmapPixels(bitmap.get())[1 * 4 + 1], 0x00FF0000u);
  std::vector<Gdiplus::ImageCodecInfo> encoders;
  Gdiplus::GetImageEncoders(&encoders);
  const std::filesystem::path path = folder_ / "before.PNG";
  ASSERT_EQ(image.Save(path.u16string().c_str(), &encoders[2].Clsid, nullptr), Gdiplus::Ok);
  EXPECT_EQ(qvtest::runCommand("convert '" + path.string() + "' -format '%[pixel:p{1,1}]' info:"), "srgb(255,255,255)");
}

TEST_F(GdiPlusSession, SaveRefusesALinkAndLeavesNoFileOnFailure) {
  win::UniqueBitmap bitmap(win::CreateBitmapFromPixels(2, 2, nullptr));
  Gdiplus::Bitmap image(bitmap.get(), nullptr);
  std::vector<Gdiplus::ImageCodecInfo> encoders;
  Gdiplus::GetImageEncoders(&encoders);
  const auto target = folder_ / "target";
  const auto link = folder_ / "link.png";
  std::filesystem::create_symlink(target, link);
  // Saving through a symlink fails with Win32Error and does not create the link's target. A
  // missing parent folder fails the same way.
  EXPECT_EQ(image.Save(link.u16string().c_str(), &encoders[2].Clsid, nullptr), Gdiplus::Win32Error);
  EXPECT_FALSE(std::filesystem::exists(target));
  const auto missing = folder_ / "no" / "such.png";
  EXPECT_EQ(image.Save(missing.u16string().c_str(), &encoders[2].Clsid, nullptr), Gdiplus::Win32Error);
}

}  // namespace
