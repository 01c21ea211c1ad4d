#pragma once
// The editor toolbar's button images: the bitmaps 214 and 226, one 16 by
// 15 image per button of each row, in button order.  They are drawn by
// resources/capture/draw_toolbar_images.py and built into the module.

#include "platform/gui/GdiTypes.h"

namespace snapdeck {

// The XPM text of a strip, or null for another number.
const char* ToolbarImageText(int resource);
// The strip as a bitmap (caller owns it), transparent pixels magenta; null
// for another number.
win::HBITMAP LoadToolbarBitmap(int resource);

}  // namespace snapdeck
