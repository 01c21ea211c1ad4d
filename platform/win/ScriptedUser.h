#pragma once
// The user in front of the dialogs: tests and page scripts queue the
// answers, and every dialog and message box records how it was called.
// Each kind of dialog takes the answers queued for its kind, oldest first;
// with none queued, a dialog is cancelled (see MessageBoxW for boxes), so a
// host without a script never blocks.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/Dialogs.h"

namespace win {

class ScriptedUser {
 public:
  enum class Dialog { Open, Save, Folder, MessageBox, Compression };

  struct Call {
    Dialog dialog = Dialog::Open;
    HWND owner = 0;
    DWORD flags = 0;  // OFN_*, BIF_* or MB_* bits
    // Open and save dialogs.
    std::vector<std::u16string> filter;  // the filter's texts, in order
    DWORD filterIndex = 0;
    DWORD maxFile = 0;
    std::u16string initialName;  // the file buffer's text when the dialog opened
    bool hasInstance = false;
    bool hasFileTitle = false;
    std::optional<std::u16string> initialFolder;
    std::optional<std::u16string> defaultExtension;
    // Every kind: the title or caption, when given.
    std::optional<std::u16string> title;
    // Folder dialog.
    bool callbackInstalled = false;
    std::optional<std::u16string> preselected;  // chosen by the callback
    // Message box: its text.  Compression options: the streams offered, by
    // name, one a line.
    std::u16string text;
    // What the call gave back: the buffer or path chosen ("" on cancel), or
    // the button as decimal text.
    std::u16string result;
  };

  // Open dialog: the buffer exactly as the dialog fills it.  Use
  // singleFile or multiSelection to build one.
  static void chooseFiles(std::u16string buffer);
  // Save dialog: the chosen path.
  static void choosePath(std::u16string path);
  // Folder dialog: a folder; or OK on whatever the callback preselected
  // (cancel when nothing is).
  static void chooseFolder(std::u16string folder);
  static void acceptSelection();
  // The next dialog of that kind is cancelled (a box: its cancel answer).
  static void cancel(Dialog dialog);
  // Message box: the button pressed (IDYES, IDNO…).
  static void press(int button);
  // Video compression options: the codec by its four-character code
  // ("MJPG"), the quality from 0 to 10000 and, when not 0, a key frame
  // every that many frames.
  static void chooseCompression(std::u16string handler, DWORD quality, DWORD keyFrameEvery = 0);

  // "path\0\0": a single choice, as both dialog modes write it.
  static std::u16string singleFile(std::u16string_view path);
  // "folder\0name1\0name2\0\0": several files of one folder.
  static std::u16string multiSelection(std::u16string_view folder,
                                       const std::vector<std::u16string>& names);

  static std::vector<Call> calls();
  static std::size_t pending();
  // Forgets queued answers and recorded calls.
  static void reset();
};

}  // namespace win
