#pragma once
// Read-only views of a message that the mail object's members share: stored
// text, bodies by number, leaf parts by number, the main text part, part
// names, and header values converted to UTF-8.  Each call looks at the
// message afresh; nothing is cached, since a page callback may replace the
// message between two calls.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mail/mime/CMimeBody.h"

namespace mailview {

// The part stored whole (header, content, children), or nullopt when the
// library cannot store it (a multipart part with children and no boundary,
// or a size beyond its 32-bit lengths).
std::optional<std::string> storeWhole(const CMimeBody& part);
// The part stored without its header.
std::optional<std::string> storeContent(const CMimeBody& part);

// The decoded content as bytes ("" when there is none).
std::string contentOf(const CMimeBody& part);

// The body with that number: a multipart message's children, else the
// message itself as number 0.  With allowNegative a negative number
// selects the first body.  Null when there is none.
CMimeBody* bodyAt(CMimeBody& message, std::int64_t index, bool allowNegative);


// The main text: among the message's children (the signed content's, for a
// message signed whole) the first text/html part, else the first
// text/plain one; a part without Content-Type is text/plain (RFC 2045
// 5.2), except in a multipart/digest.  The first multipart/alternative met
// is searched and ends the search; a multipart/signed counts as the content
// it signs, any other nested multipart (related, mixed) as its first part;
// the rest of a nested part and a nested digest are not searched.  A
// message that is not multipart is its own main text.
const CMimeBody* findMainTextPart(const CMimeBody& message);

// A field's value unfolded (the line breaks of folded lines removed, the
// blanks kept) and in UTF-8, converted from the charset its encoded words
// named; bytes no label describes are read as UTF-8 when they are UTF-8
// and as windows-1252 otherwise, so the text is always valid UTF-8.  ""
// when the field is absent.  The message keeps its folding for storing.
std::string fieldText(const CMimeHeader& header, std::string_view name);
// A field's value as held (bytes, no charset conversion), unfolded; "" when
// the field is absent.
std::string fieldValue(const CMimeHeader& header, std::string_view name);

// Whether the part holds text: no Content-Type, or one of media type text.
bool isTextPart(const CMimeBody& part);
// The charset its Content-Type names, "" for none.
std::string charsetOf(const CMimeBody& part);
// The decoded content as UTF-8 text, converted from the part's charset
// (with the fallbacks of fieldText).
std::string textOf(const CMimeBody& part);

// The part's own name: the "filename" parameter of Content-Disposition,
// else the "name" parameter of Content-Type, unfolded and in UTF-8 (as
// fieldText converts).  Each is read in its plain form, else in its extended form
// (filename*=utf-8''...).  A name holding a NUL or another control
// character counts as none ("").
std::string partName(const CMimeBody& part);
// partName, or "--" + type + "--" for an unnamed part (the subtype of a
// text part, the whole raw Content-Type of any other).
std::string attachmentName(const CMimeBody& part);

}  // namespace mailview
