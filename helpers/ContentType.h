#pragma once
// The media type of a local file, for uploads and composed mail parts.  In
// order: the registry's "Content Type" for the file's extension, the
// built-in table (extensions compared exactly, letter case counting), the
// file's first bytes, and finally "application/octet-stream".  A file that
// cannot be opened gets "application/octet-stream" at once.  Nothing throws.

#include <string>
#include <string_view>

class TLocalFile;

inline constexpr std::u16string_view kDefaultContentType = u"application/octet-stream";

// Always true with a non-empty type (the last stage cannot fail); the
// result is kept for callers written against the boolean form.
bool contentTypeOfFile(std::u16string_view path, std::string& type);

// The built-in table's type for an extension without its dot, "" when it has
// none.  The table is built on the first call.
std::u16string contentTypeFromTable(std::u16string_view extension);

// Builds the extension map from the built-in rows; only the first call of
// any thread does the work, later calls (and concurrent ones) wait for it.
void buildContentTypeTable();

// The lookup behind TLocalFile::contentType, for a file that is open for
// reading: sniffing reads at offset 0 without moving the file's position.
std::u16string contentTypeOfOpenFile(const TLocalFile& file);
