#pragma once
// Fonts and text output.  There is one built-in bitmap face of our own (5 by
// 7 glyphs for printable ASCII in a 6 by 10 cell, scaled by whole pixels to
// the font's height); every face name the enumeration offers draws with it.
// Other characters draw as a hollow box, CJK ones two cells wide.  Narrow
// text is UTF-8.  Measuring and drawing use the same advances, so a text's
// extent is exactly the pixels it can touch.

#include "platform/gui/GdiTypes.h"

namespace win {

HFONT CreateFontIndirectA(const LOGFONTA* font);
BOOL GetTextExtentPoint32A(HDC dc, const char* text, int count, SIZE* size);
BOOL TextOutA(HDC dc, int x, int y, const char* text, int count);
// Background filled (ETO_OPAQUE or the opaque background mode) with the
// background colour; glyphs in the text colour, whatever the mix mode.
BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text, UINT count,
                 const int* dx);
// Lines at CR LF or LF; DT_WORDBREAK wraps at blanks, and with
// DT_EDITCONTROL also inside a word too long for the line.  count -1: up to
// the terminating zero.  Gives the height of the text drawn.
int DrawTextA(HDC dc, const char* text, int count, RECT* rect, UINT format);

using FONTENUMPROCA = int (*)(const LOGFONTA* font, const TEXTMETRICA* metrics, DWORD type, LPARAM data);
// Every face (face null) or one face, until the callback gives 0.
int EnumFontFamiliesA(HDC dc, const char* face, FONTENUMPROCA callback, LPARAM data);

}  // namespace win
