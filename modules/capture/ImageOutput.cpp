#include "modules/capture/ImageOutput.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/base/AsciiText.h"
#include "platform/base/utf.h"
#include "platform/gui/ClipboardImages.h"
#include "platform/gui/Gdi.h"
#include "platform/gui/Screen.h"
#include "platform/win/Dialogs.h"
#include "platform/win/File.h"
#include "platform/win/FileSystem.h"
#include "platform/win/FilesA.h"
#include "platform/win/LastError.h"
#include "platform/win/WindowTable.h"

namespace snapdeck {

using namespace win;

namespace {

// Starts GDI+ for one scope.
class GdiplusScope {
 public:
  GdiplusScope() {
    const Gdiplus::GdiplusStartupInput input;
    ok_ = Gdiplus::GdiplusStartup(&token_, &input, nullptr) == Gdiplus::Ok;
  }
  ~GdiplusScope() {
    if (ok_) Gdiplus::GdiplusShutdown(token_);
  }
  GdiplusScope(const GdiplusScope&) = delete;
  GdiplusScope& operator=(const GdiplusScope&) = delete;

 private:
  std::uintptr_t token_ = 0;
  bool ok_ = false;
};

std::string narrow(const std::u16string& text) { return base::tryWideToUtf8(text).value_or(""); }

// The first encoder with the MIME type, or null.
const Gdiplus::ImageCodecInfo* encoderFor(const std::vector<Gdiplus::ImageCodecInfo>& encoders, const char16_t* mime) {
  for (const auto& encoder : encoders)
    if (encoder.MimeType == mime) return &encoder;
  return nullptr;
}

// The most pixels a picture the import draws itself (a DIB or a metafile
// picture) may have: 4096 by 4096, or any other shape of as many.
constexpr std::uint64_t kMaxPicturePixels = std::uint64_t{1} << 24;
// The most work a metafile picture may ask for: its pixels times its
// records, a polyline's points counted as records.  Every record may cost
// up to the whole picture (a fill, a wide line across it), and a pixel of
// such work about a nanosecond, so this keeps an import within about half
// a second.
constexpr std::uint64_t kMaxPictureWork = std::uint64_t{1} << 29;

// A bitmap made here (and deleted with this object) or the clipboard's own.
struct ClipboardPicture {
  UniqueBitmap made;
  HBITMAP bitmap = nullptr;
};

bool fromDib(HDC memory, ClipboardPicture* out) {
  const auto block = Clipboard::block(CF_DIB);
  if (!block || block->size() < sizeof(BITMAPINFOHEADER)) return false;
  BITMAPINFOHEADER header;
  std::memcpy(static_cast<void*>(&header), block->data(), sizeof header);
  // Top-down rows are refused here; the import then tries the metafile.
  if (header.biWidth <= 0 || header.biHeight <= 0 || header.biSize < sizeof header || header.biSize > block->size())
    return false;
  if (std::uint64_t{static_cast<std::uint32_t>(header.biWidth)} * static_cast<std::uint32_t>(header.biHeight) >
      kMaxPicturePixels) {
    return false;
  }
  std::size_t table = 0;
  if (header.biClrUsed != 0) {
    table = std::size_t{header.biClrUsed} * 4;
  } else if (header.biBitCount <= 8) {
    table = (std::size_t{1} << header.biBitCount) * 4;
  } else if (header.biCompression == BI_BITFIELDS && header.biSize == sizeof header) {
    table = 12;
  }
  const std::size_t bitsAt = header.biSize + table;
  if (bitsAt > block->size()) return false;
  const HDC screen = GetDC(0);
  out->made.reset(CreateCompatibleBitmap(screen, header.biWidth, header.biHeight));
  ReleaseDC(0, screen);
  if (!out->made) return false;
  const SelectGuard select(memory, out->made.get());
  const int rows = StretchDIBits(memory, 0, 0, header.biWidth, header.biHeight, 0, 0, header.biWidth, header.biHeight,
                                 block->data() + bitsAt, block->size() - bitsAt,
                                 reinterpret_cast<const BITMAPINFO*>(block->data()), bitsAt, DIB_RGB_COLORS, SRCCOPY);
  if (rows == 0) {
    out->made.reset();
    return false;
  }
  out->bitmap = out->made.get();
  return true;
}

// What playing the metafile may cost, in records: one a record, a
// polyline one a point (each of its lines may cross the whole picture).
std::uint64_t metafileRecords(HDC memory, HMETAFILE metafile) {
  std::uint64_t records = 0;
  EnumMetaFile(
      memory, metafile,
      [](HDC, HANDLETABLE*, METARECORD* record, int, LPARAM data) {
        const bool polyline = record->rdFunction == 0x0325 && record->rdSize > 3;
        *reinterpret_cast<std::uint64_t*>(data) += polyline ? std::max<WORD>(record->rdParm[0], 1) : 1;
        return 1;
      },
      reinterpret_cast<LPARAM>(&records));
  return records;
}

// A picture too large, or asking for too much drawing, is refused before
// anything is drawn, as one that cannot be read.
bool fromMetafile(HDC memory, ClipboardPicture* out) {
  const std::optional<METAFILEPICT> picture = GetClipboardMetafilePict();
  if (!picture) return false;
  const UniqueMetafile metafile(picture->hMF);
  if (picture->xExt <= 0 || picture->yExt <= 0 || picture->xExt > 1 << 15 || picture->yExt > 1 << 15) return false;
  const std::uint64_t pixels = std::uint64_t{static_cast<std::uint32_t>(picture->xExt)} *
                               static_cast<std::uint32_t>(picture->yExt);
  if (pixels > kMaxPicturePixels || pixels * metafileRecords(memory, metafile.get()) > kMaxPictureWork) return false;
  const HDC screen = GetDC(0);
  out->made.reset(CreateCompatibleBitmap(screen, picture->xExt, picture->yExt));
  ReleaseDC(0, screen);
  if (!out->made) return false;
  const SelectGuard select(memory, out->made.get());
  const int saved = SaveDC(memory);
  SetMapMode(memory, picture->mm);
  SetViewportExtEx(memory, picture->xExt, picture->yExt, nullptr);
  SetViewportOrgEx(memory, 0, 0, nullptr);
  if (GetObjectType(asObject(memory)) == OBJ_METADC) {
    PlayMetaFile(memory, metafile.get());
  } else {
    EnumMetaFile(memory, metafile.get(), PlayMetafileRecord, reinterpret_cast<LPARAM>(memory));
  }
  RestoreDC(memory, saved);
  out->bitmap = out->made.get();
  return true;
}

}  // namespace

// The temporary-name call's name for "QVCapture" reserves the name only
// until the image's own file, created exclusively beside it, holds the
// image name: then it goes, so no empty name file stays behind.  An image
// of an earlier capture keeps its name after its name file went, and the
// call may give that name again: the next one is tried.
std::optional<std::u16string> NewImageName(const char* folder, const std::string& extension) {
  constexpr int kAttempts = 64;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    char name[MAX_PATH + 1] = {};
    if (!GetTempFileNameA(folder, "QVCapture", 0, name)) return std::nullopt;
    // A temporary folder whose name is not UTF-8 cannot be written.
    const std::optional<std::u16string> image = base::tryUtf8ToWide(std::string(name) + extension);
    const bool made = image && File::open(*image, File::Access::CreateNew).isOpen();
    const DWORD reason = lastError();
    DeleteFileA(name);
    if (made) return image;
    if (!image || reason != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

std::string EncoderExtension(const Gdiplus::ImageCodecInfo& encoder) {
  const std::string list = narrow(encoder.FilenameExtension);
  if (list.empty()) return {};
  const std::string rest = list.substr(1);
  return rest.substr(0, rest.find(';'));
}

std::string EncoderMimeType(const Gdiplus::ImageCodecInfo& encoder) { return narrow(encoder.MimeType); }

bool WriteImageFile(HBITMAP bitmap, const Gdiplus::ImageCodecInfo& encoder, std::string* path) {
  char folder[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathA(sizeof folder, folder);
  if (length == 0 || length >= sizeof folder) return false;
  const std::optional<std::u16string> image = NewImageName(folder, EncoderExtension(encoder));
  if (!image) return false;
  const Gdiplus::Bitmap picture(bitmap, nullptr);
  if (picture.Save(image->c_str(), &encoder.Clsid, nullptr) != Gdiplus::Ok) {
    // Nothing may stay behind that looks like a picture.
    removeFile(*image);
    return false;
  }
  *path = base::wideToUtf8(*image);
  return true;
}

bool ImportClipboardImage(std::string& path, std::string& mimeType) {
  const ClipboardGuard clipboard(GetDesktopWindow());
  if (!clipboard.ok()) return false;
  const GdiplusScope gdiplus;
  const HDC screen = GetDC(0);
  const UniqueDC memory(CreateCompatibleDC(screen));
  ReleaseDC(0, screen);
  ClipboardPicture picture;
  if (IsClipboardFormatAvailable(CF_BITMAP)) {
    picture.bitmap = GetClipboardBitmap();
  } else if (IsClipboardFormatAvailable(CF_DIB) && fromDib(memory.get(), &picture)) {
  } else if (IsClipboardFormatAvailable(CF_METAFILEPICT)) {
    fromMetafile(memory.get(), &picture);
  }
  if (!picture.bitmap) return false;
  std::vector<Gdiplus::ImageCodecInfo> encoders;
  Gdiplus::GetImageEncoders(&encoders);
  const Gdiplus::ImageCodecInfo* encoder = encoderFor(encoders, u"image/jpeg");
  if (!encoder) encoder = encoderFor(encoders, u"image/bmp");
  if (!encoder) return false;
  std::string name;
  if (!WriteImageFile(picture.bitmap, *encoder, &name)) return false;
  path = name;
  mimeType = EncoderMimeType(*encoder);
  return true;
}

int PlayMetafileRecord(HDC dc, HANDLETABLE* table, METARECORD* record, int objects, LPARAM target) {
  const auto to = reinterpret_cast<HDC>(target);
  const auto word = [record](int i) { return static_cast<int>(static_cast<short>(record->rdParm[i])); };
  const auto colour = [record] { return (record->rdParm[0] | (static_cast<DWORD>(record->rdParm[1]) << 16)) & 0xFFFFFF; };
  switch (record->rdFunction) {
    case 0x001E: SaveDC(to); break;
    case 0x0103: SetMapMode(to, word(0)); break;
    case 0x0127: RestoreDC(to, word(0)); break;
    case 0x012D: {
      const int index = word(0);
      const HGDIOBJ object = index >= 0 && index < objects ? table->objectHandle[index] : nullptr;
      if (!object) break;
      if (GetObjectType(object) == OBJ_FONT) {
        SelectObject(to, object);
        break;
      }
      if (GetObjectType(object) == 0) {
        // Tell a font by selecting it: a font takes the font slot back
        // from the system font.
        const HGDIOBJ first = SelectObject(to, GetStockObject(SYSTEM_FONT));
        const HGDIOBJ second = SelectObject(to, object);
        if (second == GetStockObject(SYSTEM_FONT)) {
          SelectObject(to, object);
          break;
        }
        SelectObject(to, second);
        SelectObject(to, first);
      }
      PlayMetaFileRecord(dc, table, record, static_cast<UINT>(objects));
      break;
    }
    case 0x0201: SetBkColor(to, colour()); break;
    case 0x0209: SetTextColor(to, colour()); break;
    case 0x020B: SetWindowOrgEx(to, word(1), word(0), nullptr); break;
    case 0x020C: SetWindowExtEx(to, word(1), word(0), nullptr); break;
    case 0x020D: SetViewportOrgEx(to, word(1), word(0), nullptr); break;
    case 0x020E: SetViewportExtEx(to, word(1), word(0), nullptr); break;
    case 0x0211: OffsetViewportOrgEx(to, word(1), word(0), nullptr); break;
    case 0x0410: ScaleWindowExtEx(to, word(3), word(2), word(1), word(0), nullptr); break;
    case 0x0412: ScaleViewportExtEx(to, word(3), word(2), word(1), word(0), nullptr); break;
    default: PlayMetaFileRecord(dc, table, record, static_cast<UINT>(objects)); break;
  }
  return 1;  // enumeration always continues
}

void FormatByteSize(std::uint32_t size, std::string& text) {
  char piece[24];
  auto append = [&](const char* format, std::uint32_t value) {
    std::snprintf(piece, sizeof piece, format, static_cast<int>(value));
    text += piece;
  };
  if (size >= (1u << 30)) {
    append("%dG", size >> 30);
    size &= (1u << 30) - 1;
  }
  if (size >= (1u << 20)) {
    append("%dM", size >> 20);
    size &= (1u << 20) - 1;
  }
  if (size >= (1u << 10)) {
    append("%dK", size >> 10);
    size &= (1u << 10) - 1;
  }
  if (size != 0 || text.empty()) append("%dB", size);
}

namespace {

bool beginsWithFolder(const std::string& name, std::string folder) {
  if (folder.empty()) return false;
  if (folder.back() != '/') folder += '/';
  return base::startsWithNoCase(name, folder);
}

std::int64_t base64Bound(std::int64_t n) {
  std::int64_t r = 4 * n / 3 + n % 3;
  const std::int64_t lines = r / 76 + 1;
  if (r % 76 != 0 && (r % 76) % 4 != 0) r += 4 - (r % 76) % 4;
  return r + 2 * lines;
}

}  // namespace

int GetAllowedFileSize(const std::string& name, bool base64) {
  char full[MAX_PATH] = {};
  const DWORD length = GetFullPathNameA(name.c_str(), sizeof full, full, nullptr);
  if (length == 0 || length >= sizeof full) return 0;
  const std::string absolute = full;
  char temp[MAX_PATH] = {};
  const DWORD tempLength = GetTempPathA(sizeof temp, temp);
  const bool inTemp = tempLength > 0 && tempLength < sizeof temp && beginsWithFolder(absolute, temp);
  if (!inTemp) {
    char system[MAX_PATH] = {};
    const UINT systemLength = GetSystemWindowsDirectoryA(system, sizeof system);
    if (systemLength > 0 && systemLength < sizeof system && beginsWithFolder(absolute, system)) return 0;
  }
  const std::optional<std::u16string> wide = base::tryUtf8ToWide(absolute);
  if (!wide) return 0;
  const File file = File::open(*wide, File::Access::Read);
  if (!file.isOpen()) return 0;
  const std::optional<std::uint64_t> size = file.size();
  if (!size || *size > static_cast<std::uint64_t>(INT_MAX)) return 0;
  // The whole 64-bit size; a result the int of the interface cannot hold
  // is 0, never a wrapped or clipped number.
  const std::int64_t result = base64 ? base64Bound(static_cast<std::int64_t>(*size)) : static_cast<std::int64_t>(*size);
  return result > INT_MAX ? 0 : static_cast<int>(result);
}

}  // namespace snapdeck
