#pragma once
// host.input: what the user does with mouse and keyboard while a window of
// a module (the capture overlay, its dialogs) waits for input.  Each call
// queues one act, in order, handed out as the module's message loops ask:
// move, click, rightClick, doubleClick and drag glide the mouse to screen
// coordinates; press and release hold the left button and let it go; key,
// keyDown and keyUp press a key by name, letter or digit, or virtual-key
// number (an unknown key is a RangeError); clickControl clicks a control
// of a window found by its caption when the turn comes; type, wait and
// closeWindow.

#include <JavaScriptCore/JavaScript.h>

namespace qvhost {

JSObjectRef makeInputObject(JSContextRef ctx);

}  // namespace qvhost
