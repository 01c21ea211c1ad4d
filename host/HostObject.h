#pragma once
// The page's `host` object: what a person or the browser would otherwise
// do around the page: the script's arguments and ending the run
// (host.args, host.exit), local files (host.fs: read and write binary
// strings, size, bytes as a Uint8Array piece by piece, exists, tempDir),
// dragging files onto the page (host.dropFiles, host.dragFiles), and
// seeding the stand-ins the plug-in reads: the registry
// (host.registry.set), the clipboard (host.clipboard.setHtml/setFiles/clear)
// the scripted user's answers to dialogs to come, used in order
// (host.user.openFiles, saveAs, folder, cancel, answer, compression), and
// the video cameras installed (host.video.cameras).

#include <string>
#include <vector>

namespace qvhost {

class ScriptEngine;

void installHostObject(ScriptEngine& engine, const std::vector<std::string>& args);

}  // namespace qvhost
