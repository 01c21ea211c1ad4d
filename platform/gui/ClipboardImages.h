#pragma once
// Pictures on the clipboard: CF_BITMAP holds a bitmap handle that the
// clipboard owns, CF_DIB a DIB block (header, colour table, bits) and
// CF_METAFILEPICT a picture record with its metafile.  They live in the
// shared clipboard store (platform/win/Clipboard.h); nothing converts
// between them, so a reader finds exactly what was put there.

#include <optional>

#include "platform/gui/Metafile.h"
#include "platform/win/Clipboard.h"

namespace win {

// While the caller has the clipboard open: the clipboard takes the bitmap
// (the caller must not delete it) and frees any bitmap it held before.
BOOL SetClipboardBitmap(HBITMAP bitmap);
// While open: the clipboard's own bitmap (not to be deleted), else null.
HBITMAP GetClipboardBitmap();

// While open: the picture record with its metafile (owned by the caller's
// copy), else nullopt.  The block is {mm, xExt, yExt as 32-bit values,
// then the metafile's bytes}.
std::optional<METAFILEPICT> GetClipboardMetafilePict();

// Seeding, as another program copying a picture would (no open needed).
class ClipboardImages {
 public:
  static void putBitmap(int width, int height, const std::vector<std::uint32_t>& pixels);
  static void putMetafilePict(LONG mapMode, LONG xExt, LONG yExt, const std::vector<BYTE>& metafile);
};

}  // namespace win
