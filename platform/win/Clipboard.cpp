/*
 * Keeps one process-wide clipboard state behind a mutex: registered format names, blocks by format
 * id, and busy, open and owner flags. Each Windows-named function and each Clipboard member locks
 * that mutex for its whole work. Readers go through read<T>, which gives nothing unless the
 * clipboard is open and the stored variant holds the asked type. The seeding calls write without
 * any open.
 */
#include "platform/win/Clipboard.h"

#include <map>
#include <mutex>
#include <variant>

#include "platform/base/AsciiText.h"
#include "platform/win/LastError.h"

namespace win {
namespace {

// The i-th registered name gets this id plus i.
constexpr UINT kFirstRegisteredFormat = 0xC000;

struct State {
  std::mutex mutex;
  std::vector<std::u16string> registered;  // index + kFirstRegisteredFormat is the id
  // A format holds either raw bytes or a file list. CF_HDROP is stored as DropFiles, so reading it
  // as bytes finds the other alternative.
  std::map<UINT, std::variant<std::vector<BYTE>, DropFiles>> blocks;
  bool busy = false;
  bool open = false;
  HWND owner = 0;
};

// A function-local static, built on first use, so every caller shares one state.
State& state() {
  static State s;
  return s;
}

template <typename T>
std::optional<T> read(UINT format) {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  if (!s.open) return std::nullopt;
  const auto found = s.blocks.find(format);
  if (found == s.blocks.end()) return std::nullopt;
  const auto* value = std::get_if<T>(&found->second);
  // A format stored as the other alternative counts as absent; a found value is returned as a
  // copy.
  if (!value) return std::nullopt;
  return *value;
}

}  // namespace

UINT RegisterClipboardFormatW(std::u16string_view name) {
  if (name.empty()) return 0;
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  // A linear, case-blind search: "MyFormat" and then "myformat" both give 0xC000.
  for (std::size_t i = 0; i < s.registered.size(); ++i) {
    if (base::equalsNoCase(s.registered[i], name)) return kFirstRegisteredFormat + static_cast<UINT>(i);
  }
  s.registered.emplace_back(name);
  return kFirstRegisteredFormat + static_cast<UINT>(s.registered.size() - 1);
}

BOOL OpenClipboard(HWND owner) {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  // A second open fails even for the same owner, until CloseClipboard.
  if (s.busy || s.open) return 0;
  s.open = true;
  s.owner = owner;
  return 1;
}

BOOL CloseClipboard() {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  if (!s.open) return 0;
  s.open = false;
  return 1;
}

BOOL EmptyClipboard() {
  // The error code is set only on this failure path.
  if (!Clipboard::isOpen()) {
    setLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return 0;
  }
  Clipboard::empty();
  return 1;
}

// Unlike the readers, this answers whether or not the clipboard is open.
BOOL IsClipboardFormatAvailable(UINT format) {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  return s.blocks.count(format) ? 1 : 0;
}

std::optional<std::vector<BYTE>> Clipboard::block(UINT format) {
  if (format == CF_HDROP) return std::nullopt;  // a file list is read with files()
  return read<std::vector<BYTE>>(format);
}

std::optional<DropFiles> Clipboard::files() { return read<DropFiles>(CF_HDROP); }

void Clipboard::empty() {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  s.blocks.clear();
}

void Clipboard::setBlock(UINT format, std::vector<BYTE> bytes) {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  // This replaces any earlier block of the format, a file list included.
  s.blocks[format] = std::move(bytes);
}

void Clipboard::setFiles(std::vector<std::u16string> paths) {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  s.blocks[CF_HDROP] = DropFiles{std::move(paths)};
}

void Clipboard::setBusy(bool busy) {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  s.busy = busy;
}

// Registered names and their ids survive a reset.
void Clipboard::reset() {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  s.blocks.clear();
  s.busy = false;
  s.open = false;
  s.owner = 0;
}

bool Clipboard::isOpen() {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  return s.open;
}

// The owner stays recorded after a close; only reset sets it back to 0.
HWND Clipboard::lastOwner() {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  return s.owner;
}

}  // namespace win
