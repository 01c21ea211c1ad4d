#pragma once
// The media type of a local file, for uploads and composed mail parts.  In
// order: the registry's "Content Type" for the file's extension, the
// built-in table (extensions compared exactly, letter case counting), the
// file's first bytes, and finally "application/octet-stream".  Nothing
// throws.  TLocalFile::contentType puts a local file through it.

#include <optional>
#include <span>
#include <string>
#include <string_view>

inline constexpr std::u16string_view kDefaultContentType = u"application/octet-stream";

// The built-in table's type for an extension without its dot, "" when it has
// none.  The table is built on the first call of any thread; concurrent
// first calls wait for it.
std::u16string contentTypeFromTable(std::u16string_view extension);

// The text after the path's last "."; none when the path has no dot.  A dot
// in a folder name is taken as it is: the lookups then find nothing and the
// file's bytes decide.
std::optional<std::u16string_view> fileExtension(std::u16string_view path);

// The type of a file with that extension (none: its name has no dot) whose
// first bytes are `head`; "" when no stage knows it.
std::u16string contentTypeOfData(std::optional<std::u16string_view> extension, std::span<const unsigned char> head);
