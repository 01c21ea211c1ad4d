#pragma once
// Compression of one upload block.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/fb/PostBuffer.h"

// Compresses the block in one piece into the zlib format (header, deflate
// data, Adler-32) at the given level, into `out`, which has room for as many
// bytes as the block: a larger result is not wanted anyway.  Gives the
// length of the compressed form only when it is strictly smaller than the
// block; otherwise nothing, and the block goes as it is.  A level zlib
// refuses (outside -1 to 9) and an empty block give nothing too.
std::optional<std::size_t> deflateBuffer(std::int32_t level, std::span<const std::uint8_t> block,
                                         std::span<std::uint8_t> out);

// As deflateBuffer, from the body of `raw` into `out`, a buffer made for
// filling with room for as many bytes as that body.  True, with out's size
// set to the compressed length, only when the compressed form is strictly
// smaller; false otherwise, and out's size is left as it was.
bool deflateBlock(std::int32_t level, const FB::PostBuffer& raw, FB::PostBuffer& out);
