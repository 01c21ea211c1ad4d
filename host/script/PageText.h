#pragma once
// What every browser gives a page for bytes and text, so that binary
// strings and typed arrays are made and read without loops of the page's
// own: atob and btoa (Base64 to and from binary strings), TextEncoder and
// TextDecoder (UTF-8 only; other labels are refused with a RangeError, as a
// browser refuses a label it does not know).  Errors are the browser's:
// "InvalidCharacterError" for what is no Base64 or no byte, TypeError for
// ill-formed UTF-8 under `fatal` and for arguments of the wrong kind.

#include <JavaScriptCore/JavaScript.h>

namespace qvhost {

class ScriptEngine;

// Adds the four globals; they are the page's own from then on (a page may
// replace them, as in a browser).
void installPageText(ScriptEngine& engine, JSObjectRef global);

}  // namespace qvhost
