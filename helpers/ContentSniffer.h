#pragma once
// Guessing a media type from a file's first bytes, for files whose name
// tells nothing.  Only well-known signatures are recognised (JPEG, PNG, GIF,
// BMP, PDF, ZIP, GZIP, RIFF WAVE and AVI), then HTML and plain text by their
// bytes; anything else, and empty input, gives "".

#include <cstddef>
#include <span>
#include <string>

// How many leading bytes a caller should pass; more are not looked at.
inline constexpr std::size_t kSniffLength = 256;

std::u16string sniffContentType(std::span<const unsigned char> head);
