#pragma once
// host.fs: local files as a page is given them: read and write binary
// strings (one UTF-16 unit per byte), a file's size, a piece of it as a
// Uint8Array (as a page reads a File it was given), whether a path exists,
// what a folder holds, and the temporary folder.

#include <JavaScriptCore/JavaScript.h>

namespace qvhost {

JSObjectRef makeFilesObject(JSContextRef ctx);

}  // namespace qvhost
