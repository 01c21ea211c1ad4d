#pragma once
// The clipboard: an in-memory store of blocks by format, shared by the
// plug-in, the modules and the tests.  Nothing is converted between formats:
// a reader finds exactly the formats that were put on it.  A block keeps all
// the bytes it was given, so slack after a text's end reaches the reader as
// it would from a real global memory block.
//
// The Windows-named functions keep their contract (a failed open while
// another program holds the clipboard; data only between open and close);
// the Clipboard class is the seeding side for tests and the page host, and
// the block readers.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/DropFiles.h"
#include "platform/base/WinTypes.h"

namespace win {

inline constexpr UINT CF_TEXT = 1;
inline constexpr UINT CF_BITMAP = 2;
inline constexpr UINT CF_METAFILEPICT = 3;
inline constexpr UINT CF_DIB = 8;
inline constexpr UINT CF_UNICODETEXT = 13;
inline constexpr UINT CF_HDROP = 15;

// Names compared without letter case; the same name always gives the same
// id (from 0xC000 on) for the life of the process.  An empty name gives 0.
UINT RegisterClipboardFormatW(std::u16string_view name);

// Fails while the clipboard is busy (held by another program) or already
// open.  `owner` is recorded for tests.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
// Removes every format; only while the caller has the clipboard open.
BOOL EmptyClipboard();
BOOL IsClipboardFormatAvailable(UINT format);

class Clipboard {
 public:
  // Readers: give nothing unless the caller has the clipboard open.
  // The whole block of `format`, slack included.
  static std::optional<std::vector<BYTE>> block(UINT format);
  // The CF_HDROP file list.
  static std::optional<DropFiles> files();

  // Seeding, as a program copying to the clipboard would (no open needed).
  static void empty();  // removes every block; registered ids stay
  static void setBlock(UINT format, std::vector<BYTE> bytes);
  static void setFiles(std::vector<std::u16string> paths);
  // While busy, OpenClipboard fails: another program holds the clipboard.
  static void setBusy(bool busy);
  // Empties, clears busy and closes a clipboard left open.
  static void reset();

  static bool isOpen();
  static HWND lastOwner();
};

// Holds the clipboard open for one scope.
class ClipboardGuard {
 public:
  explicit ClipboardGuard(HWND owner) : open_(OpenClipboard(owner) != 0) {}
  ~ClipboardGuard() {
    if (open_) CloseClipboard();
  }
  ClipboardGuard(const ClipboardGuard&) = delete;
  ClipboardGuard& operator=(const ClipboardGuard&) = delete;
  bool ok() const { return open_; }

 private:
  bool open_;
};

}  // namespace win
