#pragma once
// The GDI+ stand-in: start-up and shut-down, the list of image encoders,
// and bitmaps made from a GDI bitmap that save themselves through an
// encoder.  The encoders are BMP (our own writer), JPEG (libjpeg-turbo) and
// PNG (libpng), in that order, each described as GDI+ describes its own
// (format name, extension patterns, MIME type).  As in GDI+, nothing works
// while no start-up is in force.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Gdi.h"
#include "platform/gui/GdiTypes.h"

namespace Gdiplus {

using win::CLSID;
using win::GUID;

enum Status {
  Ok = 0,
  GenericError = 1,
  InvalidParameter = 2,
  OutOfMemory = 3,
  Win32Error = 7,
  FileNotFound = 10,
  UnknownImageFormat = 13,
  GdiplusNotInitialized = 18,
};

struct GdiplusStartupInput {
  std::uint32_t GdiplusVersion = 1;
  void* DebugEventCallback = nullptr;
  win::BOOL SuppressBackgroundThread = 0;
  win::BOOL SuppressExternalCodecs = 0;
};

Status GdiplusStartup(std::uintptr_t* token, const GdiplusStartupInput* input, void* output);
void GdiplusShutdown(std::uintptr_t token);

struct ImageCodecInfo {
  CLSID Clsid;
  GUID FormatID;
  std::u16string CodecName;
  std::u16string FormatDescription;  // "JPEG"
  std::u16string FilenameExtension;  // "*.JPG;*.JPEG;*.JPE;*.JFIF"
  std::u16string MimeType;           // "image/jpeg"
  win::DWORD Flags = 0;
  win::DWORD Version = 1;
};

// The encoders; GdiplusNotInitialized (and an empty list) without start-up.
Status GetImageEncoders(std::vector<ImageCodecInfo>* encoders);

// Tests: every save through the encoder of this MIME type fails, as a full
// disk would, and leaves no file; an empty type ends that.
void FailSavesWith(const std::u16string& mimeType);

struct EncoderParameters;

class Bitmap {
 public:
  // Copies the GDI bitmap's pixels (no palette: every bitmap here is RGB),
  // as a snapshot: the copy is made only if the GDI bitmap is drawn on
  // while this one lives.
  Bitmap(win::HBITMAP bitmap, win::HPALETTE palette);
  Status GetLastStatus() const { return status_; }
  win::UINT GetWidth() const { return static_cast<win::UINT>(width_); }
  win::UINT GetHeight() const { return static_cast<win::UINT>(height_); }
  // Writes the image with the encoder of that class id to the file (wide
  // path), replacing a file there but never following a link; a failed
  // write leaves no file behind.  Parameters are not supported (null).
  Status Save(const char16_t* filename, const CLSID* encoder, const EncoderParameters* parameters) const;

 private:
  Status status_ = Ok;
  int width_ = 0;
  int height_ = 0;
  std::shared_ptr<const win::PixelBuffer> pixels_;
};

}  // namespace Gdiplus
