#pragma once
// Text conversions behind the composing members of the page's mail object.

#include <string>
#include <string_view>

// The string, or the fallback when the string is empty.
std::string stringOrDefault(std::string_view text, std::string_view fallback);

// Text for a composed mail and the charset label to write with it.
struct MailText {
  std::string bytes;
  std::string charset;
};

// Text in the charset a page names ("" means UTF-8), labelled with that
// name; when the charset cannot hold every character, holds one only as
// bytes that the reader reads back as another (mime::fromUtf8), or no
// converter knows it, or the label names none (no letter or digit in it, or
// a language after "*"), the text goes in UTF-8 labelled "UTF-8" instead,
// so that nothing is lost, changed or mislabelled.  A label the converter does not know is
// tried under its usual alias (ks_c_5601-1987 as CP949); a code page number
// ("936") is labelled with the name of its code page ("CP936").
MailText mailTextInCharset(std::u16string_view text, std::string_view charset);
// The same for UTF-8 text (bytes that are not UTF-8 stay as they are,
// labelled "UTF-8").
MailText mailTextInCharset(std::string_view utf8, std::string_view charset);

// The file name of a wide path (after its last "/", the one separator of
// this system: "\" is part of the name) in a charset, as mailTextInCharset
// makes it.  The name is cut from the wide path before conversion, so a
// double-byte charset whose trail byte is 0x5C cannot cut the name in two.
MailText fileNameInCharset(std::u16string_view path, std::string_view charset);

// The plain-text alternative of HTML bytes: tags dropped (a bare br tag
// becomes CRLF), quoted text kept, and the entities lt, gt, amp, quot and
// nbsp replaced, each in its own pass over the whole text.
std::string htmlToPlainText(std::string_view html);
