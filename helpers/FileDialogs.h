#pragma once
// The common dialogs the page can open, owned by the plug-in's window:
// choose files, choose a save path, choose a folder.  All run modally on the
// main thread and report a cancel as false with the out value untouched.

#include <string>
#include <vector>

#include "platform/fb/PluginWindow.h"
#include "platform/base/WinTypes.h"

// Sizes of the dialogs' buffers in UTF-16 units.
inline constexpr std::size_t kOpenDialogBufferUnits = 0xA00000;  // 10,485,760
inline constexpr std::size_t kSaveDialogPathUnits = 0x10000;     // plus a terminator
inline constexpr std::size_t kFolderBufferUnits = 260;

// The window that owns the dialogs: none without a window object; the
// window of a windowed plug-in, else the browser window a windowless one
// draws into, else the desktop.
win::HWND getOwnerWindow(const FB::PluginWindow* window);

// filter: "description|patterns|description|patterns…"; empty means
// "All|*.*".  With single false the user may pick several files of one
// folder; each comes back as a full path.  Appends to `paths`.
bool showOpenDialog(const FB::PluginWindow* window, const std::u16string& filter, bool single,
                    std::vector<std::u16string>& paths);

// An initial name longer than the dialog's 65,536-unit path buffer is
// refused (false, no dialog shown) rather than cut: the user would otherwise
// confirm a name that is not the one the page proposed.
bool showSaveDialog(const FB::PluginWindow* window, const std::u16string& initialName, std::u16string& path);

// The chosen folder ends with the path separator.  With a non-empty initial
// folder the dialog opens with it selected.  Gives whether `folder` is
// non-empty afterwards; callers pass an empty one, so a cancel gives false.
bool browseForFolder(const FB::PluginWindow* window, const std::u16string& title,
                     const std::u16string& initialFolder, std::u16string& folder);

// The folder dialog's callback: selects the folder named by `data` (a wide
// path) when the dialog starts.  Always 0.
int browseFolderCallback(win::HWND dialog, win::UINT message, win::LPARAM lParam, win::LPARAM data);
