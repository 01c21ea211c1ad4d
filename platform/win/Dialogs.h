#pragma once
// The common dialogs and message boxes.  Their only implementation is the
// scripted user (ScriptedUser.h): answers queued by tests or page scripts,
// every call recorded.  The functions keep their Windows contracts (the
// caller's buffer filled as the real dialog fills it, NUL-separated
// multi-selection, the folder dialog's initialisation callback), because the
// plug-in's parsing around them depends on it.

#include <memory>
#include <optional>
#include <string>

#include "platform/base/WinTypes.h"

namespace win {

inline constexpr DWORD MAX_PATH = 260;

inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_SHOWHELP = 0x00000010;
inline constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
inline constexpr DWORD OFN_EXPLORER = 0x00080000;
inline constexpr DWORD OFN_ENABLESIZING = 0x00800000;

inline constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

struct OPENFILENAMEW {
  HWND hwndOwner = 0;
  const void* hInstance = nullptr;
  const char16_t* lpstrFilter = nullptr;  // pairs of texts, each NUL-ended; an empty text ends the list
  DWORD nFilterIndex = 0;
  char16_t* lpstrFile = nullptr;  // in: the initial name; out: the choice
  DWORD nMaxFile = 0;             // units of lpstrFile
  char16_t* lpstrFileTitle = nullptr;
  DWORD nMaxFileTitle = 0;
  const char16_t* lpstrInitialDir = nullptr;
  const char16_t* lpstrTitle = nullptr;
  DWORD Flags = 0;
  // Save dialog: added (after a ".") to a chosen name that has no extension.
  const char16_t* lpstrDefExt = nullptr;
};

// 0 on cancel or failure; CommDlgExtendedError tells which (0 for a cancel,
// FNERR_BUFFERTOOSMALL when the choice did not fit lpstrFile).
BOOL GetOpenFileNameW(OPENFILENAMEW* dialog);
BOOL GetSaveFileNameW(OPENFILENAMEW* dialog);
DWORD CommDlgExtendedError();

inline constexpr UINT BIF_RETURNONLYFSDIRS = 0x0001;
inline constexpr UINT BIF_EDITBOX = 0x0010;
inline constexpr UINT BIF_NEWDIALOGSTYLE = 0x0040;
inline constexpr UINT BIF_BROWSEFORCOMPUTER = 0x1000;

inline constexpr UINT BFFM_INITIALIZED = 1;
inline constexpr UINT BFFM_SELCHANGED = 2;
inline constexpr UINT BFFM_SETSELECTIONW = 0x467;

// A shell item list; here it names a folder by its path.  Owned by the
// caller through unique_ptr, which stands for the shell allocator's free.
struct ITEMIDLIST {
  std::u16string path;
};

using BFFCALLBACK = int (*)(HWND dialog, UINT message, LPARAM lParam, LPARAM data);

struct BROWSEINFOW {
  HWND hwndOwner = 0;
  const ITEMIDLIST* pidlRoot = nullptr;
  char16_t* pszDisplayName = nullptr;  // MAX_PATH units
  const char16_t* lpszTitle = nullptr;
  UINT ulFlags = 0;
  BFFCALLBACK lpfn = nullptr;
  LPARAM lParam = 0;
  int iImage = 0;
};

// Calls lpfn with BFFM_INITIALIZED first; a BFFM_SETSELECTIONW sent back to
// the dialog (wParam nonzero: lParam is a wide path) selects that folder.
// Null on cancel.
std::unique_ptr<ITEMIDLIST> SHBrowseForFolderW(BROWSEINFOW* browse);

// Writes the path into MAX_PATH units; a path that does not fit fails (and
// leaves an empty text) rather than being cut.
BOOL SHGetPathFromIDListW(const ITEMIDLIST* item, char16_t* path);

inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
inline constexpr UINT MB_YESNOCANCEL = 0x3;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_RETRYCANCEL = 0x5;
inline constexpr UINT MB_ICONHAND = 0x10;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONEXCLAMATION = 0x30;
inline constexpr UINT MB_ICONASTERISK = 0x40;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// With no answer queued, the button that changes nothing: Cancel where
// there is one, else No, else OK (Abort for abort/retry/ignore).
int MessageBoxW(HWND owner, const char16_t* text, const char16_t* caption, UINT type);

// The video library's compression-options dialog, reduced to what the user
// picks in it: a codec by its four-character code, a quality (0 to 10000)
// and how often a key frame comes (0: the codec's own choice).  `streams`
// names the streams offered; `flags` are the dialog's ICMF_CHOOSE_*
// choices.  nullopt on cancel.
struct CompressionChoice {
  std::u16string handler;
  DWORD quality = 0;
  DWORD keyFrameEvery = 0;
};
std::optional<CompressionChoice> ChooseCompression(HWND owner, UINT flags, const std::u16string& streams);

}  // namespace win
