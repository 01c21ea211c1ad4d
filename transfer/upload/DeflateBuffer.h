#pragma once
// Compression of one upload block.

#include <cstdint>
#include <string>

// Compresses the block in one piece into the zlib format (header, deflate
// data, Adler-32) at the given level.  The block is replaced, and the result
// is true, only when the compressed form is strictly smaller; otherwise the
// block is left as it was.  A level zlib refuses (outside -1 to 9) and an
// empty block give false: the block then goes uncompressed.  The output
// buffer is the block's size, since a larger result is not wanted anyway.
bool deflateBuffer(std::int32_t level, std::string& block);
