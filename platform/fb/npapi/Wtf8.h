#pragma once
// Text across the NPAPI boundary.  Page strings are UTF-16 and may hold
// unpaired surrogates (packed byte strings are any 16-bit units), which
// UTF-8 cannot carry.  Both sides of this binding therefore use WTF-8:
// UTF-8 in which an unpaired surrogate is written as its own three bytes.
// Well-formed text is plain UTF-8, so a browser sees nothing unusual.

#include <string>
#include <string_view>

namespace FB::Npapi {

std::string wideToWtf8(std::u16string_view wide);
// Lenient: surrogates written one by one (as CESU-8 does) are taken as
// UTF-16 units; bytes that are not UTF-8 become U+FFFD.
std::u16string wtf8ToWide(std::string_view text);
// Each UTF-16 unit written on its own: the form an engine that stores
// strings as UTF-16 units encoded one by one expects.
std::string wideToCesu8(std::u16string_view wide);
// True when the text holds a surrogate written on its own.
bool hasLoneSurrogate(std::string_view text);

}  // namespace FB::Npapi
