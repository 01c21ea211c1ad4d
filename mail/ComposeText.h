#pragma once
// Text conversions behind the composing members of the page's mail object.

#include <string>
#include <string_view>

// The string, or the fallback when the string is empty.
std::string stringOrDefault(std::string_view text, std::string_view fallback);

// Wide text in a charset's code page ("" means UTF-8); characters the code
// page lacks become its default character.  A charset iconv cannot convert
// to falls back to UTF-8 rather than losing the text.
std::string textInCharset(std::u16string_view text, std::string_view charset);

// The file name of a wide path (after its last "/" or "\") in a charset.
// The name is cut from the wide path before conversion, so a double-byte
// charset whose trail byte is 0x5C cannot cut the name in two.
std::string fileNameInCharset(std::u16string_view path, std::string_view charset);

// The plain-text alternative of HTML bytes: tags dropped (a bare br tag
// becomes CRLF), quoted text kept, and the entities lt, gt, amp, quot and
// nbsp replaced, each in its own pass over the whole text.
std::string htmlToPlainText(std::string_view html);
