#pragma once
// Temporary names: files and folders in the user's temporary folder, named
// with numbers nobody can guess in advance and created exclusively, so
// nobody can take or plant one meanwhile.

#include <string>
#include <string_view>

namespace win {

// A new name in the user's temporary folder: the first three units of the
// prefix, four upper-case hexadecimal digits and ".tmp".  The name is created
// exclusively and left in place, so nobody else can take it meanwhile: an
// empty private file (0600), or with folder true a private folder (0700) whose
// path is returned with a final "/".  "" when no name could be made (the
// last error says why; EILSEQ for a temporary folder that cannot be named,
// FileSystem.h); nothing is left behind then.
std::u16string makeTempPath(std::u16string_view prefix, bool folder);

// A candidate in the same format with another ending: the temporary folder,
// the first three units of the prefix, four random upper-case hexadecimal
// digits and `suffix`.  Nothing is created: the caller creates the file
// exclusively and asks again when the name is taken.  "" when the temporary
// folder cannot be named (the last error EILSEQ).
std::u16string randomTempName(std::u16string_view prefix, std::u16string_view suffix);

// How many candidates a caller tries before it gives up: as many as there
// are numbers, so a folder with free names fails only by bad luck that
// will not happen.
inline constexpr int kTempNameAttempts = 0x10000;

}  // namespace win
