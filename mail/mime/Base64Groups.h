#pragma once
// The inner loops both Base64 coders share (the MIME library's transfer
// coder and the page's codec object, whose line and padding rules differ):
// whole groups of three bytes to four characters of the standard alphabet
// and back.  Everything around whole groups (line breaks, padding, bytes
// outside the alphabet, the end at "=") is the callers'.

#include <cstddef>
#include <cstdint>

namespace base64groups {

// Writes the 4 * groups characters of `groups` whole groups of three bytes.
void encode(const std::uint8_t* in, std::size_t groups, char* out);

// Decodes groups of four alphabet characters from the n characters at `in`
// up to the first group that holds anything else (a line break, "=", a
// stray byte) or the end; gives the number of groups decoded, three bytes
// each.  `out` needs room for one byte more than it receives: a group is
// written as four bytes, the fourth overwritten by the next.
std::size_t decode(const std::uint8_t* in, std::size_t n, char* out);

// The forms the two entry points choose between, for tests: 32 characters
// at a time where the processor has AVX2 (cpuHasAvx2), one group at a time
// otherwise.  The AVX2 forms are only valid where cpuHasAvx2() is true.
namespace forms {
void encodeScalar(const std::uint8_t* in, std::size_t groups, char* out);
std::size_t decodeScalar(const std::uint8_t* in, std::size_t n, char* out);
void encodeAvx2(const std::uint8_t* in, std::size_t groups, char* out);
std::size_t decodeAvx2(const std::uint8_t* in, std::size_t n, char* out);
bool cpuHasAvx2();

// Test seam: while set, the entry points use the scalar forms.
void forcePortable(bool on);
}  // namespace forms

}  // namespace base64groups
