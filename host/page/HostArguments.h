#pragma once
// Arguments the host's namespaces read alike: text as the stand-ins take
// it (UTF-16), and paths, given as one text or a page array of texts.

#include <cstddef>
#include <string>
#include <vector>

namespace qvhost {

class NativeCall;

// Argument i as UTF-16 text; a TypeError when it is no text.
std::u16string wideArgument(const NativeCall& call, std::size_t i);

// A page array of paths, or one path; a TypeError when an element of the
// array is no text.
std::vector<std::u16string> pathList(const NativeCall& call, std::size_t i);

}  // namespace qvhost
