#pragma once
// The library's two registries: transfer codecs by "Content-Transfer-Encoding"
// name, header field coders by field name.  Each is filled with the default
// table on first use, so no order of static initialisation can find it empty.
//
// The default table: the transfer codecs "quoted-printable" and "base64"
// (with line breaks), then the header field coders (Subject, Comments and
// Content-Description as text; From, To, Cc, Bcc, Reply-To and their Resent-
// forms as addresses; Content-Type and Content-Disposition as parameters).
// Every other name gets the identity coder.

#include "mail/mime/CFieldCodeBase.h"
#include "mail/mime/CMimeCodeBase.h"
#include "mail/mime/MimeNamedRegistry.h"

namespace mime {

detail::NamedRegistry<CMimeCodeBase::Factory>& codecRegistry();
detail::NamedRegistry<CFieldCodeBase::Factory>& coderRegistry();

}  // namespace mime

// Puts both registries back to the default table, dropping whatever was
// registered since.
void registerMimeCoders();
