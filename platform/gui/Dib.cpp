// Drawing device-independent bitmaps into a DC.

#include <cstring>

#include "platform/gui/Gdi.h"
#include "platform/gui/internal/GdiObjects.h"

namespace win {
namespace {

// Header facts decoded once and shared by readLayout and pixelOf. The default 8-8-8 masks apply
// whenever readLayout reads no masks, and stride is the padded byte length of one stored row.
struct DibLayout {
  BITMAPINFOHEADER header;
  std::vector<std::uint32_t> palette;  // 0x00RRGGBB
  std::uint32_t masks[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
  int width = 0;
  int rows = 0;
  bool topDown = false;
  std::size_t stride = 0;
};

// Returns how far the lowest set bit lies from bit 0, for example 5 for 0x03E0. A zero mask gives
// 0.
int lowestBit(std::uint32_t mask) {
  int shift = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

// The 8-bit value of a masked channel.
std::uint32_t channel(std::uint32_t value, std::uint32_t mask) {
  // Scales the channel's own range to 0..255. With the 5-bit mask 0x7C00, a field value of 31
  // gives 31 * 255 / 31 = 255, and 16 gives 131.
  if (!mask) return 0;
  const std::uint32_t v = (value & mask) >> lowestBit(mask);
  const std::uint32_t max = mask >> lowestBit(mask);
  return max ? v * 255 / max : 0;
}

// The header is copied with memcpy, so the caller's buffer needs no alignment, and biSize must fit
// inside infoSize before anything after the header is read. Only BI_RGB, or BI_BITFIELDS at 16 or
// 32 bits per pixel, is accepted. Sides are limited to 65536, and a negative height marks a
// top-down DIB.
bool readLayout(const BITMAPINFO* info, std::size_t infoSize, DibLayout* out) {
  if (!info || infoSize < sizeof(BITMAPINFOHEADER)) return false;
  std::memcpy(static_cast<void*>(&out->header), info, sizeof(BITMAPINFOHEADER));
  const BITMAPINFOHEADER& h = out->header;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > infoSize || h.biWidth <= 0 || h.biHeight == 0) return false;
  const int bpp = h.biBitCount;
  const bool bitfields = h.biCompression == BI_BITFIELDS;
  if (h.biCompression != BI_RGB && !(bitfields && (bpp == 16 || bpp == 32))) return false;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  if (h.biWidth > (1 << 16) || h.biHeight > (1 << 16) || h.biHeight < -(1 << 16)) return false;
  out->width = h.biWidth;
  out->rows = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  out->topDown = h.biHeight < 0;
  // Rows are padded to a 4-byte boundary. Three pixels at 24 bits take (72 + 31) / 32 = 3 words,
  // which is 12 bytes.
  out->stride = ((static_cast<std::size_t>(out->width) * bpp + 31) / 32) * 4;
  const auto* table = reinterpret_cast<const unsigned char*>(info) + h.biSize;
  const std::size_t tableRoom = infoSize - h.biSize;
  // Masks are read only after a plain 40-byte header, as three 4-byte values in red, green, blue
  // order.
  if (bitfields && h.biSize == sizeof(BITMAPINFOHEADER)) {
    if (tableRoom < 12) return false;
    std::memcpy(out->masks, table, 12);
  }
  if (bpp <= 8) {
    // biClrUsed of 0 means the full 2^bpp entries. More than 256 entries, or a table that runs
    // past infoSize, rejects the DIB.
    const std::size_t entries = h.biClrUsed ? h.biClrUsed : (std::size_t{1} << bpp);
    if (entries > 256 || tableRoom < entries * 4) return false;
    for (std::size_t i = 0; i < entries; ++i) {
      const unsigned char* q = table + i * 4;  // blue, green, red, reserved
      out->palette.push_back((std::uint32_t{q[2]} << 16) | (std::uint32_t{q[1]} << 8) | q[0]);
    }
  }
  // A 16-bit BI_RGB DIB is 5-5-5.
  if (bpp == 16 && !bitfields) {
    out->masks[0] = 0x7C00;
    out->masks[1] = 0x03E0;
    out->masks[2] = 0x001F;
  }
  return true;
}

// At 1 bit, the leftmost pixel is the high bit of its byte; at 4 bits, it is the high nibble. An
// index past the palette gives black. 24-bit pixels are stored blue, green, red.
std::uint32_t pixelOf(const DibLayout& d, const unsigned char* row, int x) {
  const int bpp = d.header.biBitCount;
  auto fromPalette = [&](std::size_t index) { return index < d.palette.size() ? d.palette[index] : 0u; };
  switch (bpp) {
    case 1: return fromPalette((row[x / 8] >> (7 - x % 8)) & 1);
    case 4: return fromPalette((row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF);
    case 8: return fromPalette(row[x]);
    case 24: return (std::uint32_t{row[3 * x + 2]} << 16) | (std::uint32_t{row[3 * x + 1]} << 8) | row[3 * x];
    default: break;
  }
  std::uint32_t value = 0;
  std::memcpy(&value, row + static_cast<std::size_t>(x) * (bpp / 8), bpp / 8);
  // A 32-bit BI_RGB pixel ignores its top byte.
  if (bpp == 32 && d.header.biCompression == BI_RGB) return value & 0xFFFFFF;
  return (channel(value, d.masks[0]) << 16) | (channel(value, d.masks[1]) << 8) | channel(value, d.masks[2]);
}

}  // namespace

// Returns the number of DIB rows on success and 0 on any failure. bits must hold stride times rows
// bytes.
int StretchDIBits(HDC dc, int x, int y, int width, int height, int sx, int sy, int sw, int sh, const void* bits,
                  std::size_t bitsSize, const BITMAPINFO* info, std::size_t infoSize, UINT usage, DWORD rop) {
  DibLayout d;
  if (!bits || usage != DIB_RGB_COLORS || !readLayout(info, infoSize, &d)) return 0;
  if (d.stride * static_cast<std::size_t>(d.rows) > bitsSize) return 0;
  // Decode to a bitmap of our own, then let StretchBlt scale and mix.
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(d.width) * d.rows);
  const auto* base = static_cast<const unsigned char*>(bits);
  for (int row = 0; row < d.rows; ++row) {
    // A bottom-up DIB stores the image's last row first, so the decoded pixels always run
    // top-down.
    const int stored = d.topDown ? row : d.rows - 1 - row;
    const unsigned char* line = base + d.stride * static_cast<std::size_t>(stored);
    for (int col = 0; col < d.width; ++col) pixels[static_cast<std::size_t>(row) * d.width + col] = pixelOf(d, line, col);
  }
  UniqueBitmap bitmap(CreateBitmapFromPixels(d.width, d.rows, pixels.data()));
  UniqueDC source(CreateCompatibleDC(dc));
  if (!bitmap || !source) return 0;
  const SelectGuard select(source.get(), bitmap.get());
  // Source coordinates count from the DIB's lower-left corner for a
  // bottom-up DIB.
  const int top = d.topDown ? sy : d.rows - sy - sh;
  if (!StretchBlt(dc, x, y, width, height, source.get(), sx, top, sw, sh, rop)) return 0;
  return d.rows;
}

}  // namespace win
