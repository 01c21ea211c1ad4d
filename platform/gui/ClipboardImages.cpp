/*
 * Keeps pictures as byte blocks in the shared clipboard store. A CF_BITMAP block holds the bytes
 * of a bitmap handle value, and it reads back only while that handle still names a bitmap object.
 * A CF_METAFILEPICT block holds three little-endian 32-bit fields followed by the metafile bits,
 * which GetClipboardMetafilePict turns back into a metafile handle. SetClipboardBitmap needs the
 * clipboard open, while the ClipboardImages methods write blocks directly.
 */
#include "platform/gui/ClipboardImages.h"

#include <cstring>

#include "platform/gui/Gdi.h"
#include "platform/win/LastError.h"

namespace win {
namespace {

// The handle's pointer value is copied byte for byte, giving a block of exactly
// sizeof(std::uintptr_t) bytes.
std::vector<BYTE> handleBytes(HBITMAP bitmap) {
  const auto value = reinterpret_cast<std::uintptr_t>(bitmap);
  std::vector<BYTE> bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

// A block of any other size, or a value that no longer names a bitmap object, yields null.
HBITMAP handleFrom(const std::vector<BYTE>& bytes) {
  std::uintptr_t value = 0;
  if (bytes.size() != sizeof value) return nullptr;
  std::memcpy(&value, bytes.data(), sizeof value);
  const auto bitmap = reinterpret_cast<HBITMAP>(value);
  return GetObjectType(asObject(bitmap)) == OBJ_BITMAP ? bitmap : nullptr;
}

// Frees the bitmap the clipboard holds before it takes another.
void freeHeldBitmap() {
  // A bitmap is only deleted while the clipboard is open; otherwise this returns without freeing
  // anything.
  const bool wasOpen = Clipboard::isOpen();
  if (!wasOpen) return;
  if (const auto block = Clipboard::block(CF_BITMAP)) {
    if (const HBITMAP old = handleFrom(*block)) DeleteObject(asObject(old));
  }
}

void put32(std::vector<BYTE>& out, LONG value) {
  const auto u = static_cast<std::uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<BYTE>(u >> shift));
}

// Reads the four bytes at `at` little-endian, mirroring put32; the caller must make sure at + 4 is
// within the block.
LONG get32(const std::vector<BYTE>& in, std::size_t at) {
  std::uint32_t u = 0;
  for (int i = 3; i >= 0; --i) u = (u << 8) | in[at + i];
  return static_cast<LONG>(u);
}

}  // namespace

BOOL SetClipboardBitmap(HBITMAP bitmap) {
  if (!Clipboard::isOpen()) {
    setLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return 0;
  }
  // A handle that is not a bitmap fails without setting an error code and leaves the held bitmap
  // alone. The old handle must be read from the block and freed before setBlock overwrites it.
  if (GetObjectType(asObject(bitmap)) != OBJ_BITMAP) return 0;
  freeHeldBitmap();
  Clipboard::setBlock(CF_BITMAP, handleBytes(bitmap));
  return 1;
}

HBITMAP GetClipboardBitmap() {
  const auto block = Clipboard::block(CF_BITMAP);
  return block ? handleFrom(*block) : nullptr;
}

std::optional<METAFILEPICT> GetClipboardMetafilePict() {
  const auto block = Clipboard::block(CF_METAFILEPICT);
  // Fewer than 12 bytes cannot hold the three record fields.
  if (!block || block->size() < 12) return std::nullopt;
  METAFILEPICT picture;
  picture.mm = get32(*block, 0);
  picture.xExt = get32(*block, 4);
  picture.yExt = get32(*block, 8);
  // Everything after the 12-byte record is the metafile's bits; if SetMetaFileBitsEx gives no
  // handle, the result is nullopt.
  picture.hMF = SetMetaFileBitsEx(static_cast<UINT>(block->size() - 12), block->data() + 12);
  if (!picture.hMF) return std::nullopt;
  return picture;
}

void ClipboardImages::putBitmap(int width, int height, const std::vector<std::uint32_t>& pixels) {
  // An empty pixel vector is passed as null; if no bitmap is created, nothing is stored.
  const HBITMAP bitmap = CreateBitmapFromPixels(width, height, pixels.empty() ? nullptr : pixels.data());
  if (bitmap) Clipboard::setBlock(CF_BITMAP, handleBytes(bitmap));
}

void ClipboardImages::putMetafilePict(LONG mapMode, LONG xExt, LONG yExt, const std::vector<BYTE>& metafile) {
  std::vector<BYTE> block;
  // The layout matches what GetClipboardMetafilePict reads: mm, xExt and yExt at offsets 0, 4 and
  // 8, then the metafile.
  put32(block, mapMode);
  put32(block, xExt);
  put32(block, yExt);
  block.insert(block.end(), metafile.begin(), metafile.end());
  Clipboard::setBlock(CF_METAFILEPICT, std::move(block));
}

}  // namespace win
