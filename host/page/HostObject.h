#pragma once
// The page's `host` object: what a person or the browser would otherwise
// do around the page: the script's arguments and ending the run
// (host.args, host.exit), dragging files onto the page (host.dropFiles,
// host.dragFiles), and the namespaces beside it: local files (host.fs,
// HostFiles.h), the screen (host.screen, HostScreen.h), the stores the
// plug-in reads (host.registry, host.clipboard, HostStores.h), the
// scripted user's answers to dialogs to come (host.user, HostUser.h),
// mouse and keys for module windows (host.input, HostInput.h), and the
// video cameras and sound inputs installed (host.video, host.sound,
// HostDevices.h).

#include <string>
#include <vector>

namespace qvhost {

class ScriptEngine;

void installHostObject(ScriptEngine& engine, const std::vector<std::string>& args);

}  // namespace qvhost
