#pragma once
// Image files of the module: writing a bitmap with an encoder under a new
// temporary name, the clipboard's picture made into a file, the size text of
// the toolbar, and the size query of the scriptable class.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/gui/GdiPlus.h"
#include "platform/gui/GdiTypes.h"
#include "platform/gui/Metafile.h"

namespace snapdeck {

// The encoder's extension: its extension list without the first character,
// cut before the first ";" ("*.JPG;*.JPEG" gives ".JPG").
std::string EncoderExtension(const Gdiplus::ImageCodecInfo& encoder);
// The encoder's MIME type as narrow text.
std::string EncoderMimeType(const Gdiplus::ImageCodecInfo& encoder);

// A new image file, empty, in `folder`: the temporary-name call's name for
// "QVCapture" (QVC1A2B.tmp) followed by `extension`, created exclusively, so
// a file or link someone placed under that name is never written through.
// The empty ".tmp" name file the call makes is removed again.  Nothing when
// no name can be had.
std::optional<std::u16string> NewImageName(const char* folder, const std::string& extension);

// The temporary folder, the temporary-name call's name for "QVCapture",
// then the encoder's extension (NewImageName); the bitmap is saved there
// with the encoder.  False when no name can be had or the encoder fails
// (JPEG refuses sides past 65,500 pixels): then no file is left, and
// `path` is untouched.
bool WriteImageFile(win::HBITMAP bitmap, const Gdiplus::ImageCodecInfo& encoder, std::string* path);

// The picture on the clipboard (a bitmap, else a DIB, else a metafile
// picture) written as JPEG, or BMP when no JPEG encoder exists, to a new
// temporary image.  False, with both outputs untouched, when the clipboard
// cannot be opened, holds no usable picture, no encoder fits or the
// encoder fails.
bool ImportClipboardImage(std::string& path, std::string& mimeType);

// The record callback of the metafile enumeration: state and mapping
// records carried out on the target DC itself, the rest played normally.
int PlayMetafileRecord(win::HDC dc, win::HANDLETABLE* table, win::METARECORD* record, int objects,
                       win::LPARAM target);

// Appends "%dG", "%dM", "%dK", "%dB" pieces: 1025 gives 1K1B, 0 gives 0B.
void FormatByteSize(std::uint32_t size, std::string& text);

// The size of a file, or with base64 the bound of its Base64 text with CR
// LF line breaks.  0 for a file of the system folder outside the temporary
// folder, a name that cannot be made absolute, a file that cannot be
// opened, and a result too large for an int (sizes are read whole, never
// cut to their low 32 bits).
int GetAllowedFileSize(const std::string& name, bool base64);

}  // namespace snapdeck
