/*
 * Tests how capture images leave the program: FormatByteSize's text, GetAllowedFileSize's
 * measuring and its refusal of system-folder files, WriteImageFile and NewImageName, and importing
 * the clipboard as a JPEG through ImportClipboardImage and CQVCaptureImp's path request. Every
 * fixture test runs in CaptureTest's private folder, which TMPDIR points at, so new images land
 * there and files() can list them. ImageOutputTest also clears the system folder setting and the
 * clipboard after each test. ClipboardImport adds a checked import, a colour comparison with room
 * for JPEG loss, and a builder of packed DIBs. Written images are checked from outside through
 * ImageMagick's identify and pixelOf.
 */
#include "modules/capture/ImageOutput.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "CaptureTestSupport.h"
#include "modules/capture/CQVCaptureImp.h"
#include "platform/gui/ClipboardImages.h"
#include "platform/gui/Gdi.h"
#include "platform/gui/GdiPlus.h"
#include "platform/win/FilesA.h"
#include "tests/support/WidePenPicture.h"

namespace snapdeck {
namespace {

using namespace win;
using testing::CaptureTest;

// Pieces run from G down to B and zero pieces are left out: 0xFFFFFFFF is 4G - 1, which is 3G plus
// 1023M, 1023K and 1023B.
TEST(FormatByteSize, PiecesFromGigabytesDown) {
  const std::pair<std::uint32_t, const char*> cases[] = {
      {0, "0B"},           {1, "1B"},           {1023, "1023B"},          {1024, "1K"},
      {1025, "1K1B"},      {(1u << 20) + 1024, "1M1K"}, {(1u << 30) + 1, "1G1B"}, {0xFFFFFFFFu, "3G1023M1023K1023B"},
  };
  for (const auto& [size, text] : cases) {
    SCOPED_TRACE(size);
    std::string out;
    FormatByteSize(size, out);
    EXPECT_EQ(out, text);
  }
  // "0B" is written only when the text is still empty, so an appended zero adds nothing.
  std::string appended = "x";
  FormatByteSize(0, appended);
  EXPECT_EQ(appended, "x");  // a text already there takes no "0B"
}

class ImageOutputTest : public CaptureTest {
 protected:
  void TearDown() override {
    setSystemWindowsDirectory("");
    Clipboard::reset();
    CaptureTest::TearDown();
  }
  std::string write(const std::string& name, std::size_t size) {
    const std::string path = (temp_ / name).string();
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
    return path;
  }
};

TEST_F(ImageOutputTest, AllowedSizeIsTheSizeOrItsBase64Bound) {
  // Every listed bound fits 4*ceil(n/3) plus 2 for each started 57-byte line. For 1000 that is
  // 1336 + 2*18 = 1372; for 57 it is 76 + 2*2 = 80.
  const std::pair<std::size_t, int> bounds[] = {{0, 2}, {3, 6}, {57, 80}, {58, 84}, {1000, 1372}};
  for (const auto& [size, bound] : bounds) {
    SCOPED_TRACE(size);
    const std::string path = write("f" + std::to_string(size), size);
    EXPECT_EQ(GetAllowedFileSize(path, false), static_cast<int>(size));
    EXPECT_EQ(GetAllowedFileSize(path, true), bound);
  }
  // Both a missing file and an empty path measure 0.
  EXPECT_EQ(GetAllowedFileSize((temp_ / "missing").string(), false), 0);
  EXPECT_EQ(GetAllowedFileSize("", false), 0);
}

// Sizes past 32 bits are read whole: a sparse file costs no disk.
TEST_F(ImageOutputTest, LargeFilesAreMeasuredWholeAndTooLargeGivesZero) {
  struct Case {
    const char* name;
    std::uint64_t size;
    int plain;
    int base64;
  };
  constexpr std::uint64_t kGiB = 1ull << 30;
  // 1 GiB in Base64 is 1,431,655,768 plus 2*18,837,576 = 1,469,330,920, which still fits an int.
  // The bounds of 1.5 GiB and above do not, so they give 0.
  const Case cases[] = {
      {"just under 2 GiB", 2 * kGiB - 1, 2147483647, 0},
      {"1.5 GiB: its Base64 bound passes the int", 3 * kGiB / 2, 1610612736, 0},
      {"1 GiB", kGiB, 1073741824, 1469330920},
      {"3 GiB", 3 * kGiB, 0, 0},
      {"4 GiB and 10 bytes (low 32 bits: 10)", 4 * kGiB + 10, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (temp_ / "sparse").string();
    // The same name is made again as an empty file and stretched, so each case measures a fresh
    // sparse file of exactly c.size bytes.
    std::filesystem::resize_file(write("sparse", 0), c.size);
    EXPECT_EQ(GetAllowedFileSize(path, false), c.plain);
    EXPECT_EQ(GetAllowedFileSize(path, true), c.base64);
  }
}

// JPEG refuses sides past 65,500 pixels: the writer must say so and leave
// nothing that looks like a picture.
TEST_F(ImageOutputTest, EncoderFailureGivesFalseAndLeavesNoFile) {
  // GDI+ is started once for the encoder list and the writes, and shut down with this token at the
  // end.
  const std::uintptr_t token = [] {
    std::uintptr_t t = 0;
    const Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&t, &input, nullptr);
    return t;
  }();
  std::vector<Gdiplus::ImageCodecInfo> encoders;
  Gdiplus::GetImageEncoders(&encoders);
  const auto jpeg = std::find_if(encoders.begin(), encoders.end(), [](const auto& e) { return e.MimeType == u"image/jpeg"; });
  ASSERT_NE(jpeg, encoders.end());
  // 70,000 pixels is past JPEG's 65,500-pixel side limit, so the encoder fails.
  const UniqueBitmap wide(CreateCompatibleBitmap(nullptr, 70000, 2));
  std::string path = "before";
  // On failure the out path must stay as it was.
  EXPECT_FALSE(WriteImageFile(wide.get(), *jpeg, &path));
  EXPECT_EQ(path, "before");
  EXPECT_TRUE(files().empty());
  const UniqueBitmap small(CreateCompatibleBitmap(nullptr, 20, 10));
  // On success the path is replaced by the written file's path, which identify then reads.
  EXPECT_TRUE(WriteImageFile(small.get(), *jpeg, &path));
  EXPECT_EQ(identify(path), "20 10 JPEG");
  Gdiplus::GdiplusShutdown(token);
}

TEST_F(ImageOutputTest, SystemFolderIsRefusedUnlessItHoldsTheTemporaryFolder) {
  // temp_/own is the temporary folder, temp_/sys the system folder.
  const std::filesystem::path own = temp_ / "own", sys = temp_ / "sys";
  std::filesystem::create_directories(own);
  std::filesystem::create_directories(sys / "tmp");
  ::setenv("TMPDIR", own.c_str(), 1);
  std::ofstream((own / "kept").string()) << "1234567890";
  std::ofstream((sys / "secret").string()) << "12345";
  std::ofstream((sys / "tmp" / "mine").string()) << "123";
  std::ofstream((temp_ / "documents").string()) << "1234";
  // From here files under sys are refused, but only while TMPDIR lies outside it.
  setSystemWindowsDirectory(sys.string());
  EXPECT_EQ(GetAllowedFileSize((sys / "secret").string(), false), 0);
  // A path that goes through "..", from the temporary folder back into sys, is still refused, so
  // the check does not go by the text of the path alone.
  EXPECT_EQ(GetAllowedFileSize((own / ".." / "sys" / "secret").string(), false), 0);
  EXPECT_EQ(GetAllowedFileSize((own / "kept").string(), false), 10);
  // Files outside both folders, such as temp_/documents, stay measurable.
  EXPECT_EQ(GetAllowedFileSize((temp_ / "documents").string(), false), 4);
  // The temporary folder written in other letter case still counts as it.
  std::string upper = own.string();
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  // The system folder becomes temp_ in upper case, the parent of the temporary folder.
  setSystemWindowsDirectory(upper.substr(0, upper.rfind('/')));  // the parent, in upper case
  ::setenv("TMPDIR", upper.c_str(), 1);
  // kept sits in the system folder but also in the temporary folder, matched here only without
  // regard to case, so it stays measurable.
  EXPECT_EQ(GetAllowedFileSize((own / "kept").string(), false), 10);
  // documents now lies in the system folder and not in the temporary folder, so it is refused.
  EXPECT_EQ(GetAllowedFileSize((temp_ / "documents").string(), false), 0);
  // A temporary folder inside the system folder keeps its files measurable.
  setSystemWindowsDirectory(sys.string());
  ::setenv("TMPDIR", (sys / "tmp").c_str(), 1);
  // With TMPDIR at sys/tmp, files inside it are measurable while the rest of sys stays refused.
  EXPECT_EQ(GetAllowedFileSize((sys / "tmp" / "mine").string(), false), 3);
  EXPECT_EQ(GetAllowedFileSize((sys / "secret").string(), false), 0);
  ::setenv("TMPDIR", temp_.c_str(), 1);
}

// The name files go once the images hold their names, so the
// temporary-name call may give a name again whose image is still there:
// that image is kept and another name is taken.  A quarter of the names
// hold images of earlier captures here, so forty new names meet some.
TEST_F(ImageOutputTest, AnImageNameStillTakenIsPassedOver) {
  std::vector<std::string> planted;
  // Every number that is 1 mod 4 gets a file, 16,384 in all, whose last hex digit is 1, 5, 9 or D.
  for (int number = 1; number <= 0xFFFF; number += 4) {
    char name[24];
    std::snprintf(name, sizeof name, "QVC%04X.tmp.PNG", number);
    planted.push_back(name);
    std::ofstream((temp_ / name).string()) << "earlier";
  }
  std::set<std::string> made;
  for (int i = 0; i < 40; ++i) {
    // The result is turned into a std::string, and only the file name is kept for the checks.
    const auto image = NewImageName(temp_.string().c_str(), ".PNG");
    ASSERT_TRUE(image);
    made.insert(std::filesystem::path(std::string(image->begin(), image->end())).filename().string());
  }
  // Forty distinct names show that no name was handed out twice.
  EXPECT_EQ(made.size(), 40u);
  for (const std::string& name : made) {
    // A last digit of 1, 5, 9 or D would mean a planted name was reused, so the class leaves those
    // four out.
    EXPECT_TRUE(std::regex_match(name, std::regex("QVC[0-9A-F]{3}[0234678ABCEF]\\.tmp\\.PNG"))) << name;
  }
  int kept = 0;
  for (const std::string& name : planted) {
    std::ifstream in((temp_ / name).string());
    std::string text;
    in >> text;
    // Each planted file must still read "earlier", so no earlier image was overwritten.
    kept += text == "earlier";
  }
  EXPECT_EQ(kept, static_cast<int>(planted.size()));
  // The folder holds only planted and new images, so none of the temporary name files is left
  // behind.
  EXPECT_EQ(files().size(), planted.size() + made.size()) << "no name file stays";
}

// Imports the clipboard; the image's pixels come back through ImageMagick.
class ClipboardImport : public ImageOutputTest {
 protected:
  // Checks that an import succeeded as a JPEG named QVCxxxx.tmp.JPG in the test folder. EXPECT is
  // used rather than ASSERT, so the path is returned either way.
  std::string importOk() {
    std::string path, mime;
    EXPECT_TRUE(ImportClipboardImage(path, mime));
    EXPECT_EQ(mime, "image/jpeg");
    EXPECT_TRUE(std::regex_match(path, std::regex(temp_.string() + "/QVC[0-9A-F]{4}\\.tmp\\.JPG"))) << path;
    return path;
  }
  // Parses pixelOf's "r,g,b" and allows 12 per channel for JPEG loss.
  static void expectNear(const std::string& rgb, int r, int g, int b) {
    int ar = -1, ag = -1, ab = -1;
    std::sscanf(rgb.c_str(), "%d,%d,%d", &ar, &ag, &ab);
    EXPECT_NEAR(ar, r, 12) << rgb;
    EXPECT_NEAR(ag, g, 12) << rgb;
    EXPECT_NEAR(ab, b, 12) << rgb;
  }
  // Builds a packed DIB: the header, then each palette entry as blue, green, red and a zero byte,
  // then the raw rows.
  static std::vector<BYTE> dib(int width, int height, int bits, const std::vector<RGBQUAD>& palette,
                               const std::vector<BYTE>& rows, DWORD clrUsed = 0) {
    BITMAPINFOHEADER h;
    h.biWidth = width;
    h.biHeight = height;
    h.biBitCount = static_cast<WORD>(bits);
    h.biClrUsed = clrUsed;
    std::vector<BYTE> out(sizeof h);
    std::memcpy(out.data(), static_cast<const void*>(&h), sizeof h);
    for (const RGBQUAD& q : palette) out.insert(out.end(), {q.rgbBlue, q.rgbGreen, q.rgbRed, 0});
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
  }
};

TEST_F(ClipboardImport, EmptyClipboardOrBusyGivesFalseAndTouchesNothing) {
  std::string path = "before", mime = "before/type";
  EXPECT_FALSE(ImportClipboardImage(path, mime));
  // A clipboard that holds only text has no image to import.
  Clipboard::setBlock(CF_TEXT, {'h', 'i', 0});
  EXPECT_FALSE(ImportClipboardImage(path, mime));
  ClipboardImages::putBitmap(4, 4, {});
  // A bitmap is there, but a busy clipboard still gives false.
  Clipboard::setBusy(true);
  EXPECT_FALSE(ImportClipboardImage(path, mime));
  EXPECT_EQ(path, "before");
  EXPECT_EQ(mime, "before/type");
  EXPECT_TRUE(files().empty());
}

TEST_F(ClipboardImport, BitmapWinsOverADib) {
  // The bitmap's pixels are given as 0x00RRGGBB, so 0x00FF0000 reads back as red. The 8 by 8 white
  // DIB must be ignored.
  ClipboardImages::putBitmap(32, 16, std::vector<std::uint32_t>(32 * 16, 0x00FF0000));  // red
  Clipboard::setBlock(CF_DIB, dib(8, 8, 24, {}, std::vector<BYTE>(8 * 8 * 3, 0xFF)));
  const std::string path = importOk();
  EXPECT_EQ(CaptureTest::identify(path), "32 16 JPEG");
  expectNear(CaptureTest::pixelOf(path, 10, 8), 255, 0, 0);
  // The clipboard keeps its own bitmap.
  ASSERT_TRUE(OpenClipboard(0));
  // Importing leaves the clipboard's bitmap in place.
  EXPECT_NE(GetClipboardBitmap(), nullptr);
  CloseClipboard();
  // The image alone: its empty ".tmp" name file goes.
  EXPECT_EQ(files().size(), 1u);
}

TEST_F(ClipboardImport, PalettedDibKeepsItsColours) {
  // 256 entries, rows bottom-up: the bottom half index 1 (green), the top
  // half index 255 (blue), four bytes a row.
  std::vector<RGBQUAD> palette(256);
  // RGBQUAD's fields are blue, green, red, so this entry is green 200 and entry 255 is blue 220.
  palette[1] = RGBQUAD{0, 200, 0, 0};
  palette[255] = RGBQUAD{220, 0, 0, 0};
  std::vector<BYTE> rows;
  // Rows are listed bottom-up, so y < 8 is the bottom half and holds index 1.
  for (int y = 0; y < 16; ++y) rows.insert(rows.end(), 16, static_cast<BYTE>(y < 8 ? 1 : 255));
  Clipboard::setBlock(CF_DIB, dib(16, 16, 8, palette, rows));
  const std::string path = importOk();
  EXPECT_EQ(CaptureTest::identify(path), "16 16 JPEG");
  // Image row 2 is near the top, so it is blue. Row 13 is near the bottom, so it is green.
  expectNear(CaptureTest::pixelOf(path, 4, 2), 0, 0, 220);    // top: blue
  expectNear(CaptureTest::pixelOf(path, 4, 13), 0, 200, 0);   // bottom: green
}

TEST_F(ClipboardImport, ThirtyTwoBitDibWithoutTableHasNoShift) {
  // Left half white, right half black: a shift by a colour table's bytes
  // would move the edge.
  std::vector<BYTE> rows;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) rows.insert(rows.end(), 4, static_cast<BYTE>(x < 16 ? 0xFF : 0));
  Clipboard::setBlock(CF_DIB, dib(32, 16, 32, {}, rows));
  const std::string path = importOk();
  expectNear(CaptureTest::pixelOf(path, 2, 8), 255, 255, 255);
  expectNear(CaptureTest::pixelOf(path, 29, 8), 0, 0, 0);
  // Pixels 13 and 18 lie three columns either side of the edge at 16, so any shift of the pixel
  // data would flip one of them.
  expectNear(CaptureTest::pixelOf(path, 13, 8), 255, 255, 255);
  expectNear(CaptureTest::pixelOf(path, 18, 8), 0, 0, 0);
}

TEST_F(ClipboardImport, TopDownDibFallsBackToTheMetafile) {
  // A negative height makes the DIB top-down, and that alone cannot be imported.
  Clipboard::setBlock(CF_DIB, dib(8, -8, 24, {}, std::vector<BYTE>(8 * 8 * 3, 0)));
  std::string path, mime;
  EXPECT_FALSE(ImportClipboardImage(path, mime));
  MetafileWriter metafile;
  metafile.createBrush(RGB(0, 0, 255));
  metafile.createPen(PS_NULL, 1, 0);
  metafile.record(0x012D, {0});  // select the brush
  metafile.record(0x012D, {1});  // and the null pen
  metafile.record(0x041B, {40, 40, 0, 0});  // Rectangle(0, 0, 40, 40): bottom, right, top, left
  // The 40 by 30 picture is filled by the 40 by 40 rectangle, so its middle pixel is blue.
  ClipboardImages::putMetafilePict(MM_TEXT, 40, 30, metafile.bytes());
  path = importOk();
  EXPECT_EQ(CaptureTest::identify(path), "40 30 JPEG");
  expectNear(CaptureTest::pixelOf(path, 20, 15), 0, 0, 255);
}

TEST_F(ClipboardImport, MetafileMappingScalesIntoThePicture) {
  // A picture drawn in a 100-unit window onto its 20 by 20 pixels: the
  // rectangle over the left half lands on pixels 0..9.
  MetafileWriter metafile;
  // Sets anisotropic mapping so that the 100-unit window is stretched over the picture's 20 by 20
  // pixels.
  metafile.record(0x0103, {MM_ANISOTROPIC});
  metafile.record(0x020C, {100, 100});  // window extent y, x
  metafile.createBrush(RGB(255, 255, 255));
  metafile.record(0x012D, {0});
  metafile.record(0x041B, {100, 50, 0, 0});
  ClipboardImages::putMetafilePict(MM_ANISOTROPIC, 20, 20, metafile.bytes());
  const std::string path = importOk();
  expectNear(CaptureTest::pixelOf(path, 4, 10), 255, 255, 255);
  // The right half, outside the rectangle, reads black.
  expectNear(CaptureTest::pixelOf(path, 16, 10), 0, 0, 0);
}

TEST_F(ClipboardImport, PictureWithAWidePenIsDrawnWhole) {
  const std::vector<BYTE> bytes = qvtest::widePenMetafile();
  EXPECT_LE(bytes.size(), 200u);
  ClipboardImages::putMetafilePict(MM_ANISOTROPIC, qvtest::kWidePenPictureWidth, qvtest::kWidePenPictureHeight, bytes);
  const std::string path = importOk();
  EXPECT_EQ(CaptureTest::identify(path), "1000 800 JPEG");
  // The four corners and the middle all read red, so the wide pen covered the whole 1000 by 800
  // picture.
  for (const auto& [x, y] : {std::pair{0, 0}, {999, 0}, {500, 400}, {0, 799}, {999, 799}}) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    expectNear(CaptureTest::pixelOf(path, x, y), 255, 0, 0);
  }
}

// Pictures past the bounds are refused before anything is drawn, as ones
// that cannot be read: more than 4096 by 4096 pixels' worth (a DIB or a
// metafile picture), or more than 2^29 pixels times records (a polyline's
// points counting as records).  On 1000 by 800 pixels that is 671 records.
TEST_F(ClipboardImport, PicturesPastTheBoundsAreRefusedAsUnreadable) {
  // Builds a metafile of count SetBkColor records, which cost almost nothing to play and so test
  // only the count bound.
  const auto records = [](int count) {
    MetafileWriter metafile;
    for (int i = 0; i < count; ++i) metafile.record(0x0201, {0x00FF, 0});  // SetBkColor: costs nothing to play
    return metafile.bytes();
  };
  // Builds a single polyline record whose points zigzag between x 0 and 999 at y 400.
  const auto polyline = [](int points) {
    MetafileWriter metafile;
    std::vector<WORD> parameters = {static_cast<WORD>(points)};
    for (int i = 0; i < points; ++i) parameters.insert(parameters.end(), {static_cast<WORD>(i % 2 ? 999 : 0), 400});
    metafile.record(0x0325, parameters);
    return metafile.bytes();
  };
  // 4096 by 4096 is 16,777,216 pixels. On 1000 by 800, 671 * 800,000 = 536,800,000 stays under
  // 2^29 = 536,870,912, while 672 gives 537,600,000.
  const struct {
    const char* what;
    int width, height;
    std::vector<BYTE> metafile;
    bool imported;
  } cases[] = {
      {"the wide-pen picture declaring 8000x8000", 8000, 8000, qvtest::widePenMetafile(), false},
      {"the wide-pen picture declaring 16384x16384", 16384, 16384, qvtest::widePenMetafile(), false},
      {"one pixel more than 4096x4096", 4097, 4096, records(1), false},
      {"671 records on 1000x800", 1000, 800, records(671), true},
      {"672 records on 1000x800", 1000, 800, records(672), false},
      {"a polyline of 671 points on 1000x800", 1000, 800, polyline(671), true},
      {"a polyline of 672 points on 1000x800", 1000, 800, polyline(672), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the clipboard before each case so that no earlier picture is imported instead.
    Clipboard::reset();
    ClipboardImages::putMetafilePict(MM_ANISOTROPIC, c.width, c.height, c.metafile);
    std::string path = "before", mime = "before/type";
    EXPECT_EQ(ImportClipboardImage(path, mime), c.imported);
    if (c.imported) {
      EXPECT_EQ(CaptureTest::identify(path), std::to_string(c.width) + " " + std::to_string(c.height) + " JPEG");
      // Removes the imported image so that the files() check below holds for every case.
      std::filesystem::remove(path);
    } else {
      EXPECT_EQ(path, "before");
      EXPECT_EQ(mime, "before/type");
    }
    EXPECT_TRUE(files().empty());
  }
  // A DIB that declares more pixels than the bound in a few bytes.
  Clipboard::reset();
  // The header declares 900,000,000 pixels but only 16 bytes of rows follow. It must be refused by
  // its declared size, before any row is read.
  Clipboard::setBlock(CF_DIB, dib(30000, 30000, 1, {{0, 0, 0, 0}, {255, 255, 255, 0}}, std::vector<BYTE>(16, 0x55)));
  std::string path = "before", mime;
  EXPECT_FALSE(ImportClipboardImage(path, mime));
  EXPECT_EQ(path, "before");
}

TEST_F(ClipboardImport, PictureTheEncoderRefusesGivesFalseAndNoFile) {
  // A 70,000-pixel-wide bitmap is past the JPEG encoder's side limit.
  ClipboardImages::putBitmap(70000, 2, {});
  std::string path = "before", mime = "before/type";
  EXPECT_FALSE(ImportClipboardImage(path, mime));
  EXPECT_EQ(path, "before");
  EXPECT_EQ(mime, "before/type");
  EXPECT_TRUE(files().empty());
  char buffer[261] = "untouched";
  // The request gives 0 and leaves the buffer alone when the import fails.
  EXPECT_EQ(CQVCaptureImp().ImportClipboardAndCopyPath(buffer, 260), 0);
  EXPECT_STREQ(buffer, "untouched");
  EXPECT_TRUE(files().empty());
}

TEST_F(ClipboardImport, RequestCopiesThePathOrGivesZero) {
  char buffer[261] = "untouched";
  EXPECT_EQ(CQVCaptureImp().ImportClipboardAndCopyPath(buffer, 260), 0);
  EXPECT_STREQ(buffer, "untouched");
  ClipboardImages::putBitmap(8, 8, {});
  const int copied = CQVCaptureImp().ImportClipboardAndCopyPath(buffer, 260);
  const std::string path = buffer;
  // The count returned includes the terminating zero.
  EXPECT_EQ(copied, static_cast<int>(path.size()) + 1);
  EXPECT_TRUE(path.ends_with(".tmp.JPG")) << path;
  EXPECT_EQ(CaptureTest::identify(path), "8 8 JPEG");
}

}  // namespace
}  // namespace snapdeck

