#pragma once

// The load-time fill of the library's two registries.
//
// The registries are filled before their first use: by a static initialiser
// when the library is loaded, and in any case by the first lookup or
// registration, so that no static-initialisation order can expose them empty.

// Empties both registries, then registers the default table: the transfer
// codecs "quoted-printable" and "base64" (with line breaks), then the header
// field coders (Subject/Comments/Content-Description as text; From, To, Cc,
// Bcc, Reply-To and their Resent- forms as addresses; Content-Type and
// Content-Disposition as parameters).  Every other name gets the identity
// coder.  Tests call it to put the defaults back.
void registerMimeCoders();

namespace mime {
// Runs registerMimeCoders exactly once per process; cheap after the first call.
void ensureMimeCodersRegistered();
}  // namespace mime
