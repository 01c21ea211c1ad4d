#pragma once
// The page's console: log, info and debug write a line to standard output;
// warn and error to standard error.  Arguments are written as String()
// gives them, separated by blanks.

#include <JavaScriptCore/JavaScript.h>

namespace qvhost {

void installConsole(JSContextRef ctx, JSObjectRef global);

}  // namespace qvhost
