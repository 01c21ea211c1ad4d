#pragma once
// The byte and text coders every browser gives a page, as plain functions
// over 16-bit units and bytes: Base64 as atob and btoa read and write it,
// and UTF-8 as TextEncoder and TextDecoder do.  PageText puts them in front
// of the page.
//
// Refusals are results, never exceptions: the page side turns them into
// the errors a browser throws.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qvhost::webtext {

// btoa: the Base64 of a binary string (one byte per unit), with "="
// padding and no line breaks; nullopt when a unit is above 0xFF, which is
// no byte.
std::optional<std::u16string> encodeBase64(std::u16string_view binary);

// atob: Base64 read forgivingly, as browsers read it: ASCII blanks anywhere
// are skipped, the "=" padding may be left out, and bits past the last
// whole byte are dropped.  nullopt for anything else (a character outside
// the alphabet, "=" before the end, a length that leaves one character
// over), which is no Base64.
std::optional<std::u16string> decodeBase64(std::u16string_view text);

// The UTF-8 length of page text; an unpaired surrogate counts as U+FFFD.
std::size_t utf8Length(std::u16string_view units);

// TextEncoder.encodeInto: as much of the text as fits into out, whole
// characters only, unpaired surrogates as U+FFFD.  read counts units,
// written bytes.
struct EncodedInto {
  std::size_t read = 0;
  std::size_t written = 0;
};
EncodedInto encodeUtf8Into(std::u16string_view units, std::span<std::uint8_t> out);

// TextDecoder.decode of one piece.  Each ill-formed sequence (its longest
// start that could still have become a character) becomes one U+FFFD, or,
// when fatal, fails the whole piece (nullopt).  With more to come
// (`stream`), an incomplete sequence at the end is left for the next piece:
// `pending` counts its bytes, which the caller passes again in front of the
// next piece.  Without it an incomplete end is ill-formed.
struct DecodedText {
  std::u16string text;
  std::size_t pending = 0;
};
std::optional<DecodedText> decodeUtf8(std::span<const std::uint8_t> bytes, bool fatal, bool stream);

}  // namespace qvhost::webtext
