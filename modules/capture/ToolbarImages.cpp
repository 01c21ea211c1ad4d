/*
 * Turns a toolbar image strip's built-in XPM text into a bitmap, null when the resource number is
 * unknown or the text cannot be read.
 */
#include "modules/capture/ToolbarImages.h"

#include "platform/gui/Gdi.h"
#include "platform/gui/Pictures.h"

namespace snapdeck {

win::HBITMAP LoadToolbarBitmap(int resource) {
  const char* text = ToolbarImageText(resource);
  if (!text) return nullptr;
  // Magenta marks what the toolbar leaves transparent.
  const std::optional<win::Picture> picture = win::ReadXpm(text, 0xFF00FF);
  if (!picture) return nullptr;
  return win::CreateBitmapFromPixels(picture->width, picture->height, picture->pixels.data());
}

}  // namespace snapdeck
