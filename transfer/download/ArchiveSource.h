#pragma once
// The zip archive as libzip reads it: a source over the file layer that
// reads at offsets (no seek calls) through a read-ahead buffer of its own.
// libzip reads each entry in small pieces and seeks before every piece, as
// its entries share one source; through a C stream with its 4 KiB buffer
// that cost a seek and a read call per piece.  Here a piece costs a copy,
// and the file is read one buffer at a time.

#include <cstddef>

#include <zip.h>

#include "platform/win/File.h"

// The read-ahead buffer: large enough that a large entry is read in few
// calls, small enough to stay bounded beside the entry's own buffer.
inline constexpr std::size_t kArchiveReadAhead = std::size_t{1} << 20;

// A source that owns the open archive and frees it with itself.  Null on
// failure, with `error` set (the file is closed then).
zip_source_t* archiveSource(win::File archive, zip_error_t* error);

// What a seekable source of ours answers to ZIP_SOURCE_SUPPORTS: the
// commands libzip needs to open an archive from it.
zip_int64_t seekableSourceCommands();
