#pragma once
// Some archivers mark entry names as UTF-8 (general purpose bit 11) that
// are in a local code page.  libzip refuses the whole archive at open when
// a name so marked is not UTF-8, though such a name reads well by the item's
// charset, as an unmarked one does.  This gives libzip the archive again
// with those marks cleared.

#include <zip.h>

// A source that reads as `archive` does, but with the UTF-8 mark cleared on
// every entry whose marked name is not UTF-8 as libzip takes it (well formed,
// and no control character but tab, LF and CR), in its central directory
// record and in its local header; an entry whose marked name is UTF-8 but
// whose comment is not has the comment read as blanks instead (comments are
// never used here).  Nothing else changes.
//
// Finding those entries is a bounded walk of the end records (zip64
// included) and of the central directory, with every offset checked against
// the archive's size.  Null when nothing needs clearing, when the walk finds
// anything that does not hold together (the archive stays refused as
// damaged), or when more than 2^20 places would change.  On success the new
// source owns `archive` and frees it with itself; on null the caller keeps
// it.  `archive` must be closed; it is left closed.
zip_source_t* withoutFalseUtf8Marks(zip_source_t* archive);
