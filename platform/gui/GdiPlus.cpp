/*
 * Emulates GDI+ start-up, encoder listing and bitmap saving. A process-wide Sessions record,
 * guarded by its mutex, holds the live start-up tokens and a MIME type whose saves are forced to
 * fail. Each entry point refuses work while no token is live. Bitmap snapshots a GDI bitmap when
 * it is constructed, and Save maps the class id back to a format and runs that format's writer
 * through writeImageFile.
 */
#include "platform/gui/GdiPlus.h"

#include <cstdio>
#include <mutex>
#include <set>

#include "platform/gui/Gdi.h"
#include "platform/gui/internal/ImageWriters.h"
#include "platform/win/FileSystem.h"

namespace Gdiplus {
namespace {

// Quality passed to the JPEG writer; Save offers no way to change it, because it rejects any
// encoder parameters.
constexpr int kJpegQuality = 75;

struct Sessions {
  std::mutex mutex;
  std::set<std::uintptr_t> tokens;
  // Tokens start at 1 and only grow, so no token is ever 0 or reissued after a shutdown.
  std::uintptr_t next = 1;
  std::u16string failing;  // the MIME type whose saves fail
};

Sessions& sessions() {
  static Sessions s;
  return s;
}

bool started() {
  auto& s = sessions();
  const std::lock_guard lock(s.mutex);
  return !s.tokens.empty();
}

enum class Format { Bmp, Jpeg, Png };

// Our own class ids; callers only compare them.
CLSID encoderId(Format format) {
  // The first field is offset by the format's ordinal, so each format gets a distinct id that
  // formatOf can map back.
  return CLSID{0x51D3A7C0u + static_cast<std::uint32_t>(format), 0x6B2E, 0x4F1A, {0x9C, 0x3D, 0x51, 0x7A, 0x0E, 0x22, 0x84, 0x61}};
}
GUID formatId(Format format) {
  return GUID{0x51D3A7D0u + static_cast<std::uint32_t>(format), 0x6B2E, 0x4F1A, {0x9C, 0x3D, 0x51, 0x7A, 0x0E, 0x22, 0x84, 0x61}};
}

ImageCodecInfo describe(Format format, std::u16string codec, std::u16string name, std::u16string extensions,
                        std::u16string mime) {
  ImageCodecInfo info;
  info.Clsid = encoderId(format);
  info.FormatID = formatId(format);
  info.CodecName = std::move(codec);
  info.FormatDescription = std::move(name);
  info.FilenameExtension = std::move(extensions);
  info.MimeType = std::move(mime);
  return info;
}

// Built once. The order must match Format's declared order, because failing indexes this list by
// the enum value.
const std::vector<ImageCodecInfo>& encoders() {
  static const std::vector<ImageCodecInfo> list = {
      describe(Format::Bmp, u"Built-in BMP Codec", u"BMP", u"*.BMP;*.DIB;*.RLE", u"image/bmp"),
      describe(Format::Jpeg, u"Built-in JPEG Codec", u"JPEG", u"*.JPG;*.JPEG;*.JPE;*.JFIF", u"image/jpeg"),
      describe(Format::Png, u"Built-in PNG Codec", u"PNG", u"*.PNG", u"image/png"),
  };
  return list;
}

bool failing(Format format) {
  auto& s = sessions();
  const std::lock_guard lock(s.mutex);
  return !s.failing.empty() && encoders()[static_cast<std::size_t>(format)].MimeType == s.failing;
}

bool formatOf(const CLSID& id, Format* out) {
  for (const Format f : {Format::Bmp, Format::Jpeg, Format::Png}) {
    if (encoderId(f) == id) {
      *out = f;
      return true;
    }
  }
  return false;
}

}  // namespace

Status GdiplusStartup(std::uintptr_t* token, const GdiplusStartupInput* input, void*) {
  if (!token || !input || input->GdiplusVersion != 1) return InvalidParameter;
  auto& s = sessions();
  const std::lock_guard lock(s.mutex);
  *token = s.next++;
  s.tokens.insert(*token);
  return Ok;
}

// Unknown or repeated tokens are ignored, and services stay available until every issued token has
// been shut down.
void GdiplusShutdown(std::uintptr_t token) {
  auto& s = sessions();
  const std::lock_guard lock(s.mutex);
  s.tokens.erase(token);
}

void FailSavesWith(const std::u16string& mimeType) {
  auto& s = sessions();
  const std::lock_guard lock(s.mutex);
  s.failing = mimeType;
}

Status GetImageEncoders(std::vector<ImageCodecInfo>* out) {
  if (!out) return InvalidParameter;
  // Cleared before the start-up check, so a caller without a session gets an empty list along with
  // the error.
  out->clear();
  if (!started()) return GdiplusNotInitialized;
  *out = encoders();
  return Ok;
}

Bitmap::Bitmap(win::HBITMAP bitmap, win::HPALETTE) {
  if (!started()) {
    status_ = GdiplusNotInitialized;
    return;
  }
  win::BITMAP info;
  // A handle that is not a bitmap fails this size check, and Save then returns the stored
  // InvalidParameter.
  if (win::GetObjectA(win::asObject(bitmap), sizeof info, &info) != sizeof info) {
    status_ = InvalidParameter;
    return;
  }
  width_ = info.bmWidth;
  height_ = info.bmHeight;
  pixels_ = win::bitmapSnapshot(bitmap);
  if (!pixels_) status_ = InvalidParameter;
}

Status Bitmap::Save(const char16_t* filename, const CLSID* encoder, const EncoderParameters* parameters) const {
  if (status_ != Ok) return status_;
  if (!started()) return GdiplusNotInitialized;
  Format format;
  // Any non-null encoder parameters, or a class id that encoderId did not produce, is rejected.
  if (!filename || !encoder || parameters || !formatOf(*encoder, &format)) return InvalidParameter;
  const std::optional<std::string> path = win::nativePath(filename);
  if (!path) return InvalidParameter;
  const win::imaging::Image image{width_, height_, pixels_->data()};
  // Private when made: the picture may show what was on the user's screen.
  const bool ok = win::imaging::writeImageFile(*path, win::File::Access::CreateTruncatePrivate, [&](std::FILE* file) {
    bool written = false;
    switch (format) {
      case Format::Bmp: written = win::imaging::writeBmp(file, image); break;
      case Format::Jpeg: written = win::imaging::writeJpeg(file, image, kJpegQuality); break;
      case Format::Png: written = win::imaging::writePng(file, image); break;
    }
    // The forced failure is checked after the writer runs, so writeImageFile still removes the
    // partly written file.
    return written && !failing(format);
  });
  return ok ? Ok : Win32Error;
}

}  // namespace Gdiplus
