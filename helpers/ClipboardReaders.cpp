#include "helpers/ClipboardReaders.h"

#include <algorithm>
#include <vector>

#include "platform/base/utf.h"
#include "platform/win/Clipboard.h"
#include "platform/win/FileSystem.h"
#include "platform/win/WindowTable.h"

namespace {

// The file list's buffer, as the names are read from the drop list.
constexpr win::UINT kNameBufferUnits = 260;

win::UINT htmlFormat() {
  static const win::UINT format = win::RegisterClipboardFormatW(u"HTML Format");
  return format;
}

// Exists (following links) and is not a folder.
bool isPlainFile(const std::u16string& path) {
  const win::EntryKind kind = win::targetKind(path);
  return kind != win::EntryKind::Missing && kind != win::EntryKind::Directory;
}

// A name that does not fit the buffer would come back cut, and a cut name
// might name another file; it is left out whole instead.
std::vector<std::u16string> clipboardFiles() {
  std::vector<std::u16string> kept;
  const win::ClipboardGuard guard(win::GetDesktopWindow());
  if (!guard.ok()) return kept;
  const auto list = win::Clipboard::files();
  if (!list) return kept;
  const win::HDROP drop = &*list;
  const win::UINT count = win::DragQueryFileW(drop, win::kDragQueryCount, nullptr, 0);
  for (win::UINT i = 0; i < count; ++i) {
    if (win::DragQueryFileW(drop, i, nullptr, 0) >= kNameBufferUnits) continue;
    char16_t name[kNameBufferUnits] = {};
    win::DragQueryFileW(drop, i, name, kNameBufferUnits);
    if (isPlainFile(name)) kept.emplace_back(name);
  }
  return kept;
}

// The URL a picture of the file carries in clipboard HTML.  Windows paths
// start with a drive ("file:///C:/…"); ours start with "/", which the
// URL's third slash already is.
std::string pictureTag(const std::u16string& path) {
  std::string tag = "<v:imagedata src=\"file://";
  const std::string utf8 = base::wideToUtf8(path);
  if (!utf8.starts_with('/')) tag += '/';
  return tag + utf8;
}

}  // namespace

std::string getHtmlClipboard() {
  const win::UINT format = htmlFormat();
  const win::ClipboardGuard guard(win::GetDesktopWindow());
  if (!guard.ok() || !win::IsClipboardFormatAvailable(format)) return {};
  const auto block = win::Clipboard::block(format);
  if (!block) return {};
  const auto end = std::find(block->begin(), block->end(), win::BYTE{0});
  return std::string(block->begin(), end);
}

std::u16string getFileClipboard() {
  std::u16string text;
  for (const auto& name : clipboardFiles()) {
    text += name;
    text += u';';
  }
  return text;
}

bool clipboardHasFile(const std::u16string& path) {
  const std::string html = getHtmlClipboard();
  if (!html.empty()) {
    try {
      return html.find(pictureTag(path)) != std::string::npos;
    } catch (const base::utf_error&) {
      return false;  // a path that is not valid text cannot appear in the HTML
    }
  }
  if (path.empty()) return false;
  const auto files = clipboardFiles();
  return std::find(files.begin(), files.end(), path) != files.end();
}
