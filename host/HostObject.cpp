#include "host/HostObject.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "host/Browser.h"
#include "host/ScriptEngine.h"
#include "host/ScriptError.h"
#include "platform/fb/npapi/Wtf8.h"
#include "platform/base/utf.h"
#include "platform/gui/Input.h"
#include "platform/media/CaptureDrivers.h"
#include "platform/media/WaveInDevices.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Registry.h"
#include "platform/win/ScriptedUser.h"

namespace qvhost {

namespace {

ScriptEngine* g_hostEngine = nullptr;

std::string argumentText(duk_context* ctx, duk_idx_t index) {
  duk_size_t size = 0;
  const char* text = duk_require_lstring(ctx, index, &size);
  return engineToWtf8(std::string_view(text, size));
}

void pushText(duk_context* ctx, const std::string& utf8) {
  const std::string text = wtf8ToEngine(utf8);
  duk_push_lstring(ctx, text.data(), text.size());
}

[[noreturn]] void throwSystemError(duk_context*, const std::string& what, const std::string& path) {
  const std::string message = what + " " + path + ": " + std::strerror(errno);
  raise(DUK_ERR_ERROR, wtf8ToEngine(message));
}

duk_ret_t hostExit(duk_context* ctx) {
  const int code = duk_is_number(ctx, 0) ? duk_get_int(ctx, 0) : 0;
  g_hostEngine->loop().requestExit(code);
  // The script ends here: the engine takes what unwinds it for the exit.
  raise(DUK_ERR_ERROR, "host.exit(" + std::to_string(code) + ")");
}

// A binary string: one UTF-16 unit per byte, as page script holds bytes.
duk_ret_t fsRead(duk_context* ctx) {
  const std::string path = argumentText(ctx, 0);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throwSystemError(ctx, "cannot open", path);
  std::u16string units;
  char block[65536];
  ssize_t n = 0;
  while ((n = read(fd, block, sizeof block)) > 0)
    for (ssize_t i = 0; i < n; ++i) units += char16_t(static_cast<unsigned char>(block[i]));
  const int error = errno;
  close(fd);
  errno = error;
  if (n < 0) throwSystemError(ctx, "cannot read", path);
  const std::string text = FB::Npapi::wideToCesu8(units);
  duk_push_lstring(ctx, text.data(), text.size());
  return 1;
}

duk_ret_t fsWrite(duk_context* ctx) {
  const std::string path = argumentText(ctx, 0);
  duk_size_t size = 0;
  const char* raw = duk_require_lstring(ctx, 1, &size);
  const std::u16string units = FB::Npapi::wtf8ToWide(std::string_view(raw, size));
  std::string bytes;
  bytes.reserve(units.size());
  for (const char16_t u : units) {
    if (u > 0xFF) raise(DUK_ERR_RANGE_ERROR, "host.fs.write takes a binary string (units below 256)");
    bytes += char(u);
  }
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throwSystemError(ctx, "cannot create", path);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      const int error = errno;
      close(fd);
      errno = error;
      throwSystemError(ctx, "cannot write", path);
    }
    done += static_cast<std::size_t>(n);
  }
  if (close(fd) != 0) throwSystemError(ctx, "cannot write", path);
  return 0;
}

// host.fs.bytes(path, offset, length): up to length bytes from offset as a
// Uint8Array, fewer at the end of the file, as a page reads a piece of a
// file it was given.  Pages read large files piece by piece this way.
duk_ret_t fsBytes(duk_context* ctx) {
  const std::string path = argumentText(ctx, 0);
  const double offset = duk_require_number(ctx, 1);
  const double length = duk_require_number(ctx, 2);
  constexpr double kMaxPiece = 256.0 * 1024 * 1024;
  if (!(offset >= 0 && offset <= 9007199254740991.0) || !(length >= 0 && length <= kMaxPiece))
    raise(DUK_ERR_RANGE_ERROR, "bytes takes an offset and a length of at most 256 MiB");
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throwSystemError(ctx, "cannot open", path);
  std::vector<char> piece(static_cast<std::size_t>(length));
  std::size_t done = 0;
  while (done < piece.size()) {
    const ssize_t n = pread(fd, piece.data() + done, piece.size() - done, static_cast<off_t>(offset) + done);
    if (n < 0) {
      const int error = errno;
      close(fd);
      errno = error;
      throwSystemError(ctx, "cannot read", path);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  close(fd);
  void* buffer = duk_push_fixed_buffer(ctx, done);
  if (done) std::memcpy(buffer, piece.data(), done);
  duk_push_buffer_object(ctx, -1, 0, done, DUK_BUFOBJ_UINT8ARRAY);
  return 1;
}

// host.fs.size(path): the file's size in bytes.
duk_ret_t fsSize(duk_context* ctx) {
  const std::string path = argumentText(ctx, 0);
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) throwSystemError(ctx, "cannot stat", path);
  duk_push_number(ctx, static_cast<double>(st.st_size));
  return 1;
}

duk_ret_t fsExists(duk_context* ctx) {
  struct stat st {};
  duk_push_boolean(ctx, stat(argumentText(ctx, 0).c_str(), &st) == 0);
  return 1;
}

duk_ret_t fsTempDir(duk_context* ctx) {
  const char* dir = std::getenv("TMPDIR");
  pushText(ctx, dir && *dir ? dir : "/tmp");
  return 1;
}

// host.registry.set("HKEY_CURRENT_USER\\Software\\X", "Name", value): a
// number stores a DWORD, anything else its text.
duk_ret_t registrySet(duk_context* ctx) {
  const std::string key = argumentText(ctx, 0);
  const std::string name = argumentText(ctx, 1);
  struct Root {
    std::string_view name;
    win::HKEY key;
  };
  static constexpr Root roots[] = {{"HKEY_CLASSES_ROOT", win::HKEY_CLASSES_ROOT},
                                   {"HKEY_CURRENT_USER", win::HKEY_CURRENT_USER},
                                   {"HKEY_LOCAL_MACHINE", win::HKEY_LOCAL_MACHINE},
                                   {"HKCR", win::HKEY_CLASSES_ROOT},
                                   {"HKCU", win::HKEY_CURRENT_USER},
                                   {"HKLM", win::HKEY_LOCAL_MACHINE}};
  for (const Root& root : roots) {
    if (!key.starts_with(std::string(root.name) + "\\")) continue;
    const std::u16string path = FB::utf8ToWide(key.substr(root.name.size() + 1));
    const std::u16string valueName = FB::utf8ToWide(name);
    const bool ok = duk_is_number(ctx, 2)
                        ? win::Registry::setDword(root.key, path, valueName, static_cast<win::DWORD>(duk_get_uint(ctx, 2)))
                        : win::Registry::setString(root.key, path, valueName, FB::utf8ToWide(argumentText(ctx, 2)));
    if (!ok) raise(DUK_ERR_ERROR, "cannot set the registry value");
    return 0;
  }
  raise(DUK_ERR_RANGE_ERROR, "the key must start with HKEY_CLASSES_ROOT\\, HKEY_CURRENT_USER\\ or HKEY_LOCAL_MACHINE\\");
}

std::u16string wideArgument(duk_context* ctx, duk_idx_t index) { return FB::utf8ToWide(argumentText(ctx, index)); }

// A page array of paths, or one path.
std::vector<std::u16string> pathList(duk_context* ctx, duk_idx_t index) {
  std::vector<std::u16string> paths;
  if (!duk_is_array(ctx, index)) {
    paths.push_back(wideArgument(ctx, index));
    return paths;
  }
  const auto n = static_cast<duk_uarridx_t>(duk_get_length(ctx, index));
  for (duk_uarridx_t i = 0; i < n; ++i) {
    duk_get_prop_index(ctx, index, i);
    paths.push_back(wideArgument(ctx, -1));
    duk_pop(ctx);
  }
  return paths;
}

// The scripted user's next answers, used in order by the dialogs to come.
// Several files chosen at once must share one folder, as in the dialog.
duk_ret_t userOpenFiles(duk_context* ctx) {
  const std::vector<std::u16string> paths = pathList(ctx, 0);
  if (paths.empty()) raise(DUK_ERR_RANGE_ERROR, "openFiles needs at least one path");
  if (paths.size() == 1) {
    win::ScriptedUser::chooseFiles(win::ScriptedUser::singleFile(paths[0]));
    return 0;
  }
  const std::u16string folder = paths[0].substr(0, paths[0].rfind(u'/'));
  std::vector<std::u16string> names;
  for (const std::u16string& path : paths) {
    const auto slash = path.rfind(u'/');
    if (slash == std::u16string::npos || path.substr(0, slash) != folder)
      raise(DUK_ERR_RANGE_ERROR, "files chosen together must be in one folder");
    names.push_back(path.substr(slash + 1));
  }
  win::ScriptedUser::chooseFiles(win::ScriptedUser::multiSelection(folder, names));
  return 0;
}

duk_ret_t userSaveAs(duk_context* ctx) {
  win::ScriptedUser::choosePath(wideArgument(ctx, 0));
  return 0;
}

duk_ret_t userFolder(duk_context* ctx) {
  win::ScriptedUser::chooseFolder(wideArgument(ctx, 0));
  return 0;
}

// host.user.cancel(kind): "open" (the default), "save", "folder" or "box".
duk_ret_t userCancel(duk_context* ctx) {
  const std::string kind = duk_is_string(ctx, 0) ? argumentText(ctx, 0) : "open";
  using D = win::ScriptedUser::Dialog;
  const struct {
    const char* name;
    D dialog;
  } kinds[] = {{"open", D::Open},
               {"save", D::Save},
               {"folder", D::Folder},
               {"box", D::MessageBox},
               {"compression", D::Compression}};
  for (const auto& k : kinds)
    if (kind == k.name) {
      win::ScriptedUser::cancel(k.dialog);
      return 0;
    }
  raise(DUK_ERR_RANGE_ERROR, "cancel takes \"open\", \"save\", \"folder\", \"box\" or \"compression\"");
}

// host.user.compression(codec, quality): the video codec the user picks in
// the compression-options dialog ("MJPG", "DIB ") and its quality (0 to
// 10000).
duk_ret_t userCompression(duk_context* ctx) {
  const std::u16string codec = wideArgument(ctx, 0);
  const duk_int_t quality = duk_require_int(ctx, 1);
  if (codec.size() != 4) raise(DUK_ERR_RANGE_ERROR, "a codec is named by four characters");
  if (quality < 0 || quality > 10000) raise(DUK_ERR_RANGE_ERROR, "quality runs from 0 to 10000");
  win::ScriptedUser::chooseCompression(codec, static_cast<win::DWORD>(quality));
  return 0;
}

// host.video.cameras(names): the video capture drivers installed, each
// painting the synthetic test pattern; [] for none.
duk_ret_t videoCameras(duk_context* ctx) {
  std::vector<media::CaptureDriver> drivers;
  for (std::u16string& name : pathList(ctx, 0)) drivers.push_back(media::CaptureDrivers::synthetic(std::move(name)));
  if (drivers.size() > media::CaptureDrivers::kMaxDrivers) raise(DUK_ERR_RANGE_ERROR, "at most ten cameras");
  media::CaptureDrivers::install(std::move(drivers));
  return 0;
}

// host.sound.microphones(names): the waveform input devices by name; []
// for none.  host.sound.tone(hertz): what every device hears from then on.
duk_ret_t soundMicrophones(duk_context* ctx) {
  media::WaveInDevices::setDevices(pathList(ctx, 0));
  return 0;
}

duk_ret_t soundTone(duk_context* ctx) {
  const double hertz = duk_require_number(ctx, 0);
  if (!(hertz > 0 && hertz < 20000)) raise(DUK_ERR_RANGE_ERROR, "a tone runs from 0 to 20000 Hz");
  media::WaveInDevices::setTone(hertz);
  return 0;
}

duk_ret_t userAnswer(duk_context* ctx) {
  win::ScriptedUser::press(duk_to_boolean(ctx, 0) ? win::IDYES : win::IDNO);
  return 0;
}

// The block is the text's UTF-8 bytes and a NUL, as a program copying
// HTML leaves it.
duk_ret_t clipboardSetHtml(duk_context* ctx) {
  const std::string text = argumentText(ctx, 0);
  std::vector<win::BYTE> bytes(text.begin(), text.end());
  bytes.push_back(0);
  win::Clipboard::setBlock(win::RegisterClipboardFormatW(u"HTML Format"), std::move(bytes));
  return 0;
}

duk_ret_t clipboardSetFiles(duk_context* ctx) {
  win::Clipboard::setFiles(pathList(ctx, 0));
  return 0;
}

duk_ret_t clipboardClear(duk_context*) {
  win::Clipboard::empty();
  return 0;
}

// The point of a drag in the page view's client coordinates: the optional
// {x, y} at `index`, else the view's middle.
win::POINT dragPoint(duk_context* ctx, duk_idx_t index) {
  win::POINT point{400, 275};
  if (!duk_is_object(ctx, index)) return point;
  if (duk_get_prop_string(ctx, index, "x")) point.x = duk_require_int(ctx, -1);
  duk_pop(ctx);
  if (duk_get_prop_string(ctx, index, "y")) point.y = duk_require_int(ctx, -1);
  duk_pop(ctx);
  return point;
}

// host.dropFiles(paths[, {x, y}]): the user drags files from the file
// manager onto the page and lets go; host.dragFiles the same drag moving
// away again.  Both give whether anything took the drag.
template <bool drop>
duk_ret_t dragFiles(duk_context* ctx) {
  const std::vector<std::u16string> paths = pathList(ctx, 0);
  if (paths.empty()) raise(DUK_ERR_RANGE_ERROR, "a drag needs at least one path");
  const win::POINT point = dragPoint(ctx, 1);
  duk_push_boolean(ctx, Browser::current().windows().dragFiles(paths, point.x, point.y, drop));
  return 1;
}

// host.input.*: what the user does with mouse and keyboard while a window
// of a module (the capture overlay, its dialogs) waits for input; queued
// in order and handed out as the module's message loops ask.  Points are
// screen coordinates; clicks and drags glide the mouse there.
duk_ret_t inputMove(duk_context* ctx) {
  win::ScriptedInput::glideTo(duk_require_int(ctx, 0), duk_require_int(ctx, 1));
  return 0;
}

duk_ret_t inputClick(duk_context* ctx) {
  win::ScriptedInput::click(duk_require_int(ctx, 0), duk_require_int(ctx, 1));
  return 0;
}

duk_ret_t inputRightClick(duk_context* ctx) {
  win::ScriptedInput::rightClick(duk_require_int(ctx, 0), duk_require_int(ctx, 1));
  return 0;
}

duk_ret_t inputDoubleClick(duk_context* ctx) {
  win::ScriptedInput::doubleClick(duk_require_int(ctx, 0), duk_require_int(ctx, 1));
  return 0;
}

duk_ret_t inputDrag(duk_context* ctx) {
  win::ScriptedInput::drag(win::POINT{duk_require_int(ctx, 0), duk_require_int(ctx, 1)},
                           win::POINT{duk_require_int(ctx, 2), duk_require_int(ctx, 3)});
  return 0;
}

// A key by name ("Enter", "Esc", "Space", "Left", "Up", "Right", "Down",
// "Shift", "Ctrl", "Plus", "Minus", "F1", a letter or digit) or by its
// virtual-key number; pressed and released.
duk_ret_t inputKey(duk_context* ctx) {
  win::UINT key = 0;
  if (duk_is_number(ctx, 0)) {
    key = static_cast<win::UINT>(duk_get_uint(ctx, 0));
  } else {
    const std::string name = argumentText(ctx, 0);
    static constexpr std::pair<std::string_view, win::UINT> names[] = {
        {"Enter", win::VK_RETURN}, {"Esc", win::VK_ESCAPE}, {"Space", win::VK_SPACE},
        {"Left", win::VK_LEFT},    {"Up", win::VK_UP},      {"Right", win::VK_RIGHT},
        {"Down", win::VK_DOWN},    {"Shift", win::VK_SHIFT}, {"Ctrl", win::VK_CONTROL},
        {"Plus", win::VK_ADD},     {"Minus", win::VK_SUBTRACT}, {"F1", win::VK_F1}};
    for (const auto& [text, code] : names) {
      if (name == text) key = code;
    }
    if (!key && name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
      key = static_cast<win::UINT>(std::toupper(static_cast<unsigned char>(name[0])));
    }
  }
  if (!key || key > 0xFE) raise(DUK_ERR_RANGE_ERROR, "unknown key");
  win::ScriptedInput::key(key);
  return 0;
}

duk_ret_t inputType(duk_context* ctx) {
  win::ScriptedInput::type(wideArgument(ctx, 0));
  return 0;
}

duk_ret_t inputWait(duk_context* ctx) {
  win::ScriptedInput::wait(static_cast<win::DWORD>(duk_require_uint(ctx, 0)));
  return 0;
}

duk_ret_t inputClose(duk_context*) {
  win::ScriptedInput::closeActiveWindow();
  return 0;
}

void putFunction(duk_context* ctx, const char* name, duk_c_function fn, duk_idx_t nargs) {
  duk_push_c_function(ctx, fn, nargs);
  duk_put_prop_string(ctx, -2, name);
}

}  // namespace

void installHostObject(ScriptEngine& engine, const std::vector<std::string>& args) {
  g_hostEngine = &engine;
  duk_context* ctx = engine.context();
  duk_push_global_object(ctx);
  duk_push_object(ctx);

  duk_push_array(ctx);
  for (std::size_t i = 0; i < args.size(); ++i) {
    pushText(ctx, args[i]);
    duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(i));
  }
  duk_put_prop_string(ctx, -2, "args");
  putFunction(ctx, "exit", guarded<hostExit>, 1);

  duk_push_object(ctx);
  putFunction(ctx, "read", guarded<fsRead>, 1);
  putFunction(ctx, "write", guarded<fsWrite>, 2);
  putFunction(ctx, "bytes", guarded<fsBytes>, 3);
  putFunction(ctx, "size", guarded<fsSize>, 1);
  putFunction(ctx, "exists", guarded<fsExists>, 1);
  putFunction(ctx, "tempDir", guarded<fsTempDir>, 0);
  duk_put_prop_string(ctx, -2, "fs");

  duk_push_object(ctx);
  putFunction(ctx, "set", guarded<registrySet>, 3);
  duk_put_prop_string(ctx, -2, "registry");

  duk_push_object(ctx);
  putFunction(ctx, "openFiles", guarded<userOpenFiles>, 1);
  putFunction(ctx, "saveAs", guarded<userSaveAs>, 1);
  putFunction(ctx, "folder", guarded<userFolder>, 1);
  putFunction(ctx, "cancel", guarded<userCancel>, 1);
  putFunction(ctx, "answer", guarded<userAnswer>, 1);
  putFunction(ctx, "compression", guarded<userCompression>, 2);
  duk_put_prop_string(ctx, -2, "user");

  duk_push_object(ctx);
  putFunction(ctx, "move", guarded<inputMove>, 2);
  putFunction(ctx, "click", guarded<inputClick>, 2);
  putFunction(ctx, "rightClick", guarded<inputRightClick>, 2);
  putFunction(ctx, "doubleClick", guarded<inputDoubleClick>, 2);
  putFunction(ctx, "drag", guarded<inputDrag>, 4);
  putFunction(ctx, "key", guarded<inputKey>, 1);
  putFunction(ctx, "type", guarded<inputType>, 1);
  putFunction(ctx, "wait", guarded<inputWait>, 1);
  putFunction(ctx, "closeWindow", guarded<inputClose>, 0);
  duk_put_prop_string(ctx, -2, "input");

  duk_push_object(ctx);
  putFunction(ctx, "cameras", guarded<videoCameras>, 1);
  duk_put_prop_string(ctx, -2, "video");

  duk_push_object(ctx);
  putFunction(ctx, "microphones", guarded<soundMicrophones>, 1);
  putFunction(ctx, "tone", guarded<soundTone>, 1);
  duk_put_prop_string(ctx, -2, "sound");

  duk_push_object(ctx);
  putFunction(ctx, "setHtml", guarded<clipboardSetHtml>, 1);
  putFunction(ctx, "setFiles", guarded<clipboardSetFiles>, 1);
  putFunction(ctx, "clear", guarded<clipboardClear>, 0);
  duk_put_prop_string(ctx, -2, "clipboard");

  putFunction(ctx, "dropFiles", guarded<dragFiles<true>>, 2);
  putFunction(ctx, "dragFiles", guarded<dragFiles<false>>, 2);

  duk_put_prop_string(ctx, -2, "host");
  duk_pop(ctx);
}

}  // namespace qvhost
