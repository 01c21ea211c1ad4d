#pragma once
// Names under which the parts of a message are saved.  The names come from
// the message, that is from whoever sent it, so they are reduced to one
// plain file name that cannot leave the folder it is saved into.

#include <string>
#include <string_view>

// The text after the last "/" or "\" of an attachment name (UTF-8), as a
// wide string.  "" (no name) when the name holds a NUL or another control
// character, or when what remains is empty, "." or "..".  A name longer
// than a file name can be (255 bytes) keeps its extension and loses the end
// of its stem, cut at a character boundary.  A name that is not UTF-8 ends
// the member with the framework's conversion error (names read from a
// message are always UTF-8).
std::u16string reduceSaveName(std::string_view name);
