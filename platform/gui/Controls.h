#pragma once
// The system's control classes as their users talk to them: "Button",
// "Static", "Edit", "ComboBox" (with its drop-down list "ComboLBox"),
// "ToolbarWindow32" and "ReBarWindow32".  Each paints itself in the system
// colours and answers the mouse and the keyboard as the real one does; an
// owner-drawn combo box asks its parent to draw its items (WM_DRAWITEM).
// Toolbars and rebars pass their children's notifications (WM_COMMAND,
// WM_DRAWITEM, WM_MEASUREITEM) on to their own parent, so a dialog that
// holds a rebar hears its toolbars' buttons and their combo boxes.
//
// Messages and structures keep their Windows numbers and layouts where
// callers build them, and the subset is what the modules use.

#include <cstdint>
#include <string>

#include "platform/gui/GdiTypes.h"
#include "platform/gui/Messages.h"

namespace win {

// ---- system colours ----
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_GRAYTEXT = 17;
inline constexpr int COLOR_BTNTEXT = 18;
inline constexpr int COLOR_BTNHIGHLIGHT = 20;
inline constexpr int COLOR_3DDKSHADOW = 21;
inline constexpr int COLOR_3DLIGHT = 22;
COLORREF GetSysColor(int index);
// A stock brush of the colour: never deleted.
HBRUSH GetSysColorBrush(int index);

// ---- owner drawing ----
inline constexpr UINT ODT_COMBOBOX = 3;
inline constexpr UINT ODA_DRAWENTIRE = 1;
inline constexpr UINT ODS_SELECTED = 0x0001;
inline constexpr UINT ODS_DISABLED = 0x0004;
inline constexpr UINT ODS_FOCUS = 0x0010;
inline constexpr UINT ODS_COMBOBOXEDIT = 0x1000;

struct DRAWITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  UINT itemID = 0;  // -1 (as unsigned) for no item
  UINT itemAction = ODA_DRAWENTIRE;
  UINT itemState = 0;
  HWND hwndItem = 0;
  HDC hDC = nullptr;
  RECT rcItem;
  std::uintptr_t itemData = 0;
};

struct MEASUREITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  UINT itemID = 0;
  UINT itemWidth = 0;
  UINT itemHeight = 0;
  std::uintptr_t itemData = 0;
};

// ---- buttons ----
inline constexpr UINT BM_GETSTATE = 0x00F2;
inline constexpr UINT BM_SETSTATE = 0x00F3;  // wParam nonzero: shown pressed
inline constexpr LRESULT BST_PUSHED = 0x0004;

// ---- combo boxes ----
inline constexpr UINT CB_ADDSTRING = 0x0143;
inline constexpr UINT CB_DELETESTRING = 0x0144;
inline constexpr UINT CB_GETCOUNT = 0x0146;
inline constexpr UINT CB_GETCURSEL = 0x0147;
inline constexpr UINT CB_GETLBTEXT = 0x0148;
inline constexpr UINT CB_GETLBTEXTLEN = 0x0149;
inline constexpr UINT CB_INSERTSTRING = 0x014A;
inline constexpr UINT CB_RESETCONTENT = 0x014B;
inline constexpr UINT CB_SETCURSEL = 0x014E;
inline constexpr UINT CB_SHOWDROPDOWN = 0x014F;
inline constexpr UINT CB_GETITEMDATA = 0x0150;
inline constexpr UINT CB_SETITEMDATA = 0x0151;
inline constexpr UINT CB_GETDROPPEDCONTROLRECT = 0x0152;
inline constexpr UINT CB_SETITEMHEIGHT = 0x0153;
inline constexpr UINT CB_GETITEMHEIGHT = 0x0154;
inline constexpr UINT CB_GETDROPPEDSTATE = 0x0157;
inline constexpr UINT CB_FINDSTRINGEXACT = 0x0158;
inline constexpr UINT CB_GETTOPINDEX = 0x015B;
inline constexpr LRESULT CB_ERR = -1;
// Notifications (high word of WM_COMMAND's wParam); CBN_SELCHANGE is in
// Messages.h.
inline constexpr WORD CBN_SETFOCUS = 3;
inline constexpr WORD CBN_KILLFOCUS = 4;
inline constexpr WORD CBN_DROPDOWN = 7;
inline constexpr WORD CBN_CLOSEUP = 8;
inline constexpr WORD CBN_SELENDOK = 9;
inline constexpr WORD CBN_SELENDCANCEL = 10;

// ---- toolbars ----
inline constexpr LONG TBSTYLE_TOOLTIPS = 0x0100;
inline constexpr LONG TBSTYLE_FLAT = 0x0800;
inline constexpr LONG TBSTYLE_LIST = 0x1000;
inline constexpr LONG CCS_NORESIZE = 0x0004;
inline constexpr LONG CCS_NOPARENTALIGN = 0x0008;
inline constexpr LONG CCS_NODIVIDER = 0x0040;

inline constexpr BYTE TBSTATE_CHECKED = 0x01;
inline constexpr BYTE TBSTATE_PRESSED = 0x02;
inline constexpr BYTE TBSTATE_ENABLED = 0x04;
inline constexpr BYTE BTNS_BUTTON = 0x00;
inline constexpr BYTE BTNS_SEP = 0x01;

struct TBBUTTON {
  int iBitmap = 0;  // image index; a separator's width (0: the default 8)
  int idCommand = 0;
  BYTE fsState = TBSTATE_ENABLED;
  BYTE fsStyle = BTNS_BUTTON;
  std::uintptr_t dwData = 0;
  std::intptr_t iString = -1;
};

inline constexpr UINT TBIF_SIZE = 0x0040;
struct TBBUTTONINFOW {
  UINT cbSize = sizeof(TBBUTTONINFOW);
  DWORD dwMask = 0;
  int idCommand = 0;
  int iImage = 0;
  BYTE fsState = 0;
  BYTE fsStyle = 0;
  WORD cx = 0;
};

// An image strip for TB_ADDBITMAP: nButtons images side by side.
struct TBADDBITMAP {
  std::uintptr_t hInst = 0;  // 0: nID is an HBITMAP
  std::uintptr_t nID = 0;
};

inline constexpr UINT TB_ENABLEBUTTON = WM_USER + 1;
inline constexpr UINT TB_CHECKBUTTON = WM_USER + 2;
inline constexpr UINT TB_PRESSBUTTON = WM_USER + 3;
inline constexpr UINT TB_ISBUTTONENABLED = WM_USER + 9;
inline constexpr UINT TB_ISBUTTONCHECKED = WM_USER + 10;
inline constexpr UINT TB_ISBUTTONPRESSED = WM_USER + 11;
inline constexpr UINT TB_ADDBITMAP = WM_USER + 19;
inline constexpr UINT TB_GETBUTTON = WM_USER + 23;
inline constexpr UINT TB_BUTTONCOUNT = WM_USER + 24;
inline constexpr UINT TB_COMMANDTOINDEX = WM_USER + 25;
inline constexpr UINT TB_GETITEMRECT = WM_USER + 29;
inline constexpr UINT TB_BUTTONSTRUCTSIZE = WM_USER + 30;
inline constexpr UINT TB_SETBITMAPSIZE = WM_USER + 32;
inline constexpr UINT TB_AUTOSIZE = WM_USER + 33;
inline constexpr UINT TB_GETBUTTONSIZE = WM_USER + 58;
inline constexpr UINT TB_SETBUTTONINFOW = WM_USER + 64;
inline constexpr UINT TB_GETRECT = WM_USER + 51;
inline constexpr UINT TB_ADDBUTTONSW = WM_USER + 68;
inline constexpr UINT TB_GETMAXSIZE = WM_USER + 83;

// ---- rebars ----
inline constexpr LONG RBS_VARHEIGHT = 0x0200;
inline constexpr LONG RBS_BANDBORDERS = 0x0400;
inline constexpr LONG RBS_AUTOSIZE = 0x2000;

inline constexpr UINT RBBS_BREAK = 0x0001;
inline constexpr UINT RBBS_NOGRIPPER = 0x0100;
inline constexpr UINT RBBIM_STYLE = 0x0001;
inline constexpr UINT RBBIM_CHILD = 0x0010;
inline constexpr UINT RBBIM_CHILDSIZE = 0x0020;
inline constexpr UINT RBBIM_SIZE = 0x0040;

struct REBARBANDINFOW {
  UINT cbSize = sizeof(REBARBANDINFOW);
  UINT fMask = 0;
  UINT fStyle = 0;
  HWND hwndChild = 0;
  UINT cxMinChild = 0;
  UINT cyMinChild = 0;
  UINT cx = 0;
};

inline constexpr UINT RB_GETBANDCOUNT = WM_USER + 12;
inline constexpr UINT RB_GETROWCOUNT = WM_USER + 13;
inline constexpr UINT RB_GETBARHEIGHT = WM_USER + 27;
inline constexpr UINT RB_INSERTBANDW = WM_USER + 10;
inline constexpr UINT RB_GETRECT = WM_USER + 9;

// The class names.
inline constexpr char16_t kToolbarClass[] = u"ToolbarWindow32";
inline constexpr char16_t kRebarClass[] = u"ReBarWindow32";
inline constexpr char16_t kComboListClass[] = u"ComboLBox";

}  // namespace win
