#pragma once
// Temporary names: files and folders made under a guessable name in the
// user's temporary folder, created exclusively so nobody can take or plant
// one meanwhile.

#include <string>
#include <string_view>

namespace win {

// A new name in the user's temporary folder: the first three units of the
// prefix, four upper-case hexadecimal digits and ".tmp".  The name is created
// exclusively and left in place, so nobody else can take it meanwhile: an
// empty private file (0600), or with folder true a private folder (0700) whose
// path is returned with a final "/".  "" when no name could be made; nothing
// is left behind then.
std::u16string makeTempPath(std::u16string_view prefix, bool folder);

}  // namespace win
