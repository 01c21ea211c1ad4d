#pragma once
// Names under which the parts of a message are saved.  The names come from
// the message, that is from whoever sent it, so they are reduced to one
// plain file name that cannot leave the folder it is saved into.

#include <string>
#include <string_view>

// The text after the last "/" or "\" of an attachment name (UTF-8), as a
// wide string.  "" (no name) when the name holds a NUL or another control
// character, or when what remains is empty, "." or "..".  A name that is
// not UTF-8 ends the member with the framework's conversion error.
std::u16string reduceSaveName(std::string_view name);
