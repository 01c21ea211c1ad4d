#pragma once
// The page's `host` object: what a person or the browser would otherwise
// do around the page: the script's arguments and ending the run
// (host.args, host.exit), local files (host.fs, see HostFiles.h), dragging
// files onto the page (host.dropFiles, host.dragFiles), and seeding the
// stand-ins the plug-in reads: the registry (host.registry.set), the
// clipboard (host.clipboard.setHtml/setFiles/clear), the scripted user's
// answers to dialogs to come, used in order (host.user.openFiles, saveAs,
// folder, cancel, answer, compression), mouse and keys for module windows
// (host.input), the video cameras (host.video.cameras) and sound inputs
// (host.sound.microphones, tone) installed.

#include <string>
#include <vector>

namespace qvhost {

class ScriptEngine;

void installHostObject(ScriptEngine& engine, const std::vector<std::string>& args);

}  // namespace qvhost
