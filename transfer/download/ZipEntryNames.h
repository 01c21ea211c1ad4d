#pragma once
// Entry names of downloaded zip archives: outside input, in whatever charset
// the archiver used.  These helpers turn one name component into a single
// safe local name level: no separator, no drive colon, never "." or "..",
// so an archive can place nothing outside the folder it is extracted into.

#include <string>
#include <string_view>

// Replaces every "/", "\" and ":" byte by "_", in place.  Works on the raw
// bytes, before any decoding, so a code page 936 trail byte of 0x5C is
// replaced too.
void replacePathChars(std::string& bytes);

// The wide form of entry name bytes.  A name the archive marks as UTF-8 is
// read as UTF-8 when it is valid UTF-8.  Otherwise the charset decides:
// "", "utf-8" or "utf8" (exact, case-sensitive) tries UTF-8 first and code
// page 936 second; every other charset the reverse.  Bytes that neither
// decodes become "_" each (ASCII is kept), so a hostile name still gives a
// usable, deterministic name and never an exception.
std::u16string decodeEntryName(std::string_view bytes, std::string_view charset, bool markedUtf8);

// A decoded name component as a local name level: "." becomes "_" and ".."
// becomes "__" (they would name the folder itself or its parent); any other
// text is kept.
std::u16string safeNameLevel(std::u16string name);

// A name given by the page (subfolder or file name) as a single local name
// level: "/", "\" and ":" become "_", then "." and ".." are refused as
// safeNameLevel does.
std::u16string safeLocalName(std::u16string name);
