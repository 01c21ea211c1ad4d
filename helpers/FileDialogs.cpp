#include "helpers/FileDialogs.h"

#include <algorithm>
#include <span>

#include <dlfcn.h>

#include "platform/base/LargeBuffer.h"
#include "platform/win/Dialogs.h"
#include "platform/win/FileSystem.h"
#include "platform/win/WindowTable.h"

// The shell writes folder paths into MAX_PATH units.
static_assert(kFolderBufferUnits == win::MAX_PATH);

namespace {

// The base address of this module, which the open dialog takes as its
// instance handle.
const void* moduleInstance() {
  Dl_info info{};
  if (!::dladdr(reinterpret_cast<const void*>(&moduleInstance), &info)) return nullptr;
  return info.dli_fbase;
}

// "A|*.a|B|*.b" as the dialog's list of NUL-ended texts ending with an empty one.
std::u16string filterList(const std::u16string& filter) {
  std::u16string list = filter.empty() ? u"All|*.*" : filter;
  std::replace(list.begin(), list.end(), u'|', u'\0');
  list.append(2, u'\0');
  return list;
}

std::u16string_view textAt(std::u16string_view buffer, std::size_t offset) {
  const std::u16string_view rest = buffer.substr(offset);
  return rest.substr(0, rest.find(u'\0'));
}

// A folder of the root ("/") already ends with the separator; joining
// must not double it.
std::u16string joinPath(std::u16string_view folder, std::u16string_view name) {
  std::u16string path(folder);
  if (path.empty() || path.back() != win::kPathSeparator) path.push_back(win::kPathSeparator);
  path += name;
  return path;
}

// Several files: the folder, then each name, then an empty text.  One file:
// its full path followed by the empty text.
void appendSelection(std::u16string_view buffer, std::vector<std::u16string>& paths) {
  const std::u16string_view first = textAt(buffer, 0);
  std::size_t offset = first.size() + 1;
  if (textAt(buffer, offset).empty()) {
    paths.emplace_back(first);
    return;
  }
  for (auto name = textAt(buffer, offset); !name.empty(); name = textAt(buffer, offset)) {
    paths.push_back(joinPath(first, name));
    offset += name.size() + 1;
  }
}

}  // namespace

win::HWND getOwnerWindow(const FB::PluginWindow* window) {
  if (!window) return 0;
  if (const auto* windowed = dynamic_cast<const FB::PluginWindowWin*>(window)) {
    if (windowed->getHWND()) return windowed->getHWND();
  }
  if (const auto* windowless = dynamic_cast<const FB::PluginWindowlessWin*>(window)) {
    if (windowless->getHWND()) return windowless->getHWND();
  }
  return win::GetDesktopWindow();
}

bool showOpenDialog(const FB::PluginWindow* window, const std::u16string& filter, bool single,
                    std::vector<std::u16string>& paths) {
  // Twenty megabytes of zeros, of which the dialog writes a few names:
  // filled by hand, every page of them would be touched, which costs more
  // than the rest of a page's start.
  const base::LargeBuffer memory = base::LargeBuffer::allocateZeroed(kOpenDialogBufferUnits * sizeof(char16_t));
  const std::span<char16_t> buffer(reinterpret_cast<char16_t*>(memory.data()), kOpenDialogBufferUnits);
  const std::u16string filters = filterList(filter);
  win::OPENFILENAMEW dialog;
  dialog.hwndOwner = getOwnerWindow(window);
  dialog.hInstance = moduleInstance();
  dialog.lpstrFilter = filters.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = buffer.data();
  dialog.nMaxFile = static_cast<win::DWORD>(buffer.size());
  dialog.Flags = win::OFN_EXPLORER | win::OFN_FILEMUSTEXIST | win::OFN_PATHMUSTEXIST;
  if (!single) dialog.Flags |= win::OFN_ALLOWMULTISELECT;
  if (win::GetOpenFileNameW(&dialog) != 1) return false;
  const std::u16string_view chosen(buffer.data(), buffer.size());
  if (single) {
    paths.emplace_back(textAt(chosen, 0));
  } else {
    appendSelection(chosen, paths);
  }
  return true;
}

bool showSaveDialog(const FB::PluginWindow* window, const std::u16string& initialName, std::u16string& path) {
  if (initialName.size() > kSaveDialogPathUnits) return false;
  std::u16string buffer(kSaveDialogPathUnits + 1, u'\0');
  std::copy(initialName.begin(), initialName.end(), buffer.begin());
  win::OPENFILENAMEW dialog;
  dialog.hwndOwner = getOwnerWindow(window);
  dialog.lpstrFile = buffer.data();
  dialog.nMaxFile = static_cast<win::DWORD>(kSaveDialogPathUnits);
  dialog.Flags = win::OFN_EXPLORER | win::OFN_SHOWHELP | win::OFN_OVERWRITEPROMPT;
  if (win::GetSaveFileNameW(&dialog) == 0) return false;
  path = textAt(buffer, 0);
  return true;
}

bool browseForFolder(const FB::PluginWindow* window, const std::u16string& title,
                     const std::u16string& initialFolder, std::u16string& folder) {
  char16_t displayName[kFolderBufferUnits] = {};
  win::BROWSEINFOW browse;
  browse.hwndOwner = getOwnerWindow(window);
  browse.pszDisplayName = displayName;
  browse.lpszTitle = title.c_str();
  browse.ulFlags = win::BIF_RETURNONLYFSDIRS | win::BIF_EDITBOX | win::BIF_NEWDIALOGSTYLE |
                   win::BIF_BROWSEFORCOMPUTER;
  if (!initialFolder.empty()) {
    browse.lpfn = browseFolderCallback;
    browse.lParam = reinterpret_cast<win::LPARAM>(initialFolder.c_str());
  }
  // The item list is freed when it leaves scope, chosen or not.
  if (const auto item = win::SHBrowseForFolderW(&browse)) {
    char16_t chosen[kFolderBufferUnits] = {};
    win::SHGetPathFromIDListW(item.get(), chosen);
    folder = chosen;
    if (!folder.empty() && folder.back() != win::kPathSeparator) folder.push_back(win::kPathSeparator);
  }
  return !folder.empty();
}

int browseFolderCallback(win::HWND dialog, win::UINT message, win::LPARAM /*lParam*/, win::LPARAM data) {
  if (message == win::BFFM_INITIALIZED && data != 0) {
    win::SendMessageW(dialog, win::BFFM_SETSELECTIONW, 1, data);
  }
  return 0;
}
