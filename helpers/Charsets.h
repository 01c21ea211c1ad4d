#pragma once
// Charset names and code page 936 text, as the transfer and mail objects
// need them.

#include <cstdint>
#include <string>
#include <string_view>

// The Windows code page of a charset name.  The names "gb2312", "gbk",
// "gb18030" (936), "big5" (950), "UTF-7" (65000), "UTF-8" (65001) and "HZ"
// (52936) are matched exactly, letter case counting; any other name is read
// as a decimal number the way a 32-bit strtol reads it (leading blanks and a
// sign allowed, stopping at the first non-digit, saturating at the 32-bit
// limits), and 0 (no number at all, or "0") gives 65001.  A negative number
// wraps to the unsigned code page, as it does on Windows.
uint32_t charsetToCodePage(std::string_view name);

// Code page 936 bytes as UTF-16, over exactly the bytes given (zero bytes
// included).  Empty input, or input with any sequence code page 936 does not
// define, gives an empty `out`: callers use that to try another charset, so
// a half-decoded text must never come back.
void gbkToWide(std::string_view bytes, std::u16string& out);
