#pragma once
// Bytes that cross to and from the page as text without losing any.
//
// A page string is UTF-16; bytes reach it through their UTF-8 reading.
// Bytes that are not UTF-8 (a message in ISO-8859-1, GBK output of a
// charset conversion) would each become U+FFFD there.  Instead, each byte
// of a sequence that is not UTF-8 travels as the lone surrogate U+DC00 plus
// its value (U+DC80 to U+DCFF), as Python's "surrogateescape" writes it:
// text that is UTF-8 reads as itself, and every byte comes back from the
// page as it went.

#include <string>

#include "platform/fb/variant.h"

namespace pagetext {

// The bytes for the page: a narrow (UTF-8) string when they are valid
// UTF-8, else a wide string with each byte that is not as its escape.
FB::variant fromBytes(std::string bytes);

// The bytes of a page string (argument number `argument`, from 1, for the
// error text): its UTF-8 form, with each escape U+DC80..U+DCFF as its byte.
// A lone surrogate that is no escape stands for no byte and no character:
// it raises the framework's script error, as other text that cannot be
// converted does.  Numbers and booleans give their printed form.
std::string toBytes(const FB::variant& text, int argument);

}  // namespace pagetext
