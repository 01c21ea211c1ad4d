#pragma once
// host.user: the scripted user's answers to dialogs to come, used in order
// as the dialogs open: files chosen to open (openFiles; several at once
// must share one folder, as in the dialog), a path to save as (saveAs), a
// folder (folder), a dialog cancelled (cancel), a message box answered
// yes or no (answer), and the codec and quality picked in the video
// compression dialog (compression).  Out-of-range choices are RangeErrors.

#include <JavaScriptCore/JavaScript.h>

namespace qvhost {

JSObjectRef makeUserObject(JSContextRef ctx);

}  // namespace qvhost
