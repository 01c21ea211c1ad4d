/*
 * Replaces the common dialogs, folder browser, message box and compression chooser with functions
 * that answer from queues filled by tests. Every answer and call lives in one process-wide State
 * guarded by its mutex: the ScriptedUser queue methods push answers per dialog kind, and each
 * dialog function copies its arguments into a Call, takes the oldest answer for its kind, writes
 * the result into the caller's buffers and records the Call. An empty queue gives a default
 * Answer, whose kind is Cancel.
 */
#include "platform/win/ScriptedUser.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "platform/win/WindowTable.h"

namespace win {
namespace {

using Dialog = ScriptedUser::Dialog;

struct Answer {
  enum class Kind { Text, Cancel, AcceptSelection, Button } kind = Kind::Cancel;
  std::u16string text;
  int button = 0;
  // Reused by the compression answer, whose quality travels in `button`.
  DWORD keyFrameEvery = 0;  // compression options only
};

struct State {
  std::mutex mutex;
  // One queue per dialog kind, so an answer queued for Save is never taken by an Open dialog.
  std::map<Dialog, std::deque<Answer>> answers;
  std::vector<ScriptedUser::Call> calls;
  DWORD extendedError = 0;
};

State& state() {
  static State s;
  return s;
}

void queue(Dialog dialog, Answer answer) {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  s.answers[dialog].push_back(std::move(answer));
}

Answer take(Dialog dialog) {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  auto& pending = s.answers[dialog];
  // Nothing queued: the default Answer cancels the dialog, and message boxes turn it into their
  // default button.
  if (pending.empty()) return Answer{};
  Answer answer = std::move(pending.front());
  pending.pop_front();
  return answer;
}

void record(ScriptedUser::Call call) {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  s.calls.push_back(std::move(call));
}

void setExtendedError(DWORD code) {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  s.extendedError = code;
}

std::optional<std::u16string> textOrNone(const char16_t* text) {
  if (!text) return std::nullopt;
  return std::u16string(text);
}

// The texts of a filter list up to the empty one that ends it.
std::vector<std::u16string> filterTexts(const char16_t* filter) {
  std::vector<std::u16string> texts;
  if (!filter) return texts;
  // Each pass views the text up to its NUL, then steps past that NUL; the empty text after the
  // last pair ends the loop, so "Text\0*.txt\0\0" gives {"Text", "*.txt"}.
  for (std::u16string_view rest(filter); !rest.empty(); rest = std::u16string_view(filter)) {
    texts.emplace_back(rest);
    filter += rest.size() + 1;
  }
  return texts;
}

std::u16string bufferText(const char16_t* buffer, DWORD size) {
  if (!buffer) return {};
  const std::u16string_view all(buffer, size);
  // Stops at the first NUL within `size`, or takes all `size` units when there is none.
  return std::u16string(all.substr(0, all.find(u'\0')));
}

// Writes `text` and a terminator if both fit; the buffer is left alone
// otherwise, as the dialog reports FNERR_BUFFERTOOSMALL.
bool fill(char16_t* buffer, DWORD size, std::u16string_view text) {
  // A size of 260 holds at most 259 units plus the terminator.
  if (!buffer || text.size() >= size) return false;
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = u'\0';
  return true;
}

// The last component of a path, for the folder dialog's display name.
std::u16string_view leafName(std::u16string_view path) {
  while (path.size() > 1 && (path.back() == u'/' || path.back() == u'\\')) path.remove_suffix(1);
  const auto cut = path.find_last_of(u"/\\");
  // "C:\dir\" loses its trailing separator and gives "dir"; a lone "/" is kept by the loop and
  // gives an empty leaf.
  return cut == std::u16string_view::npos ? path : path.substr(cut + 1);
}

BOOL runFileDialog(Dialog kind, OPENFILENAMEW* dialog) {
  if (!dialog) return 0;
  ScriptedUser::Call call;
  call.dialog = kind;
  call.owner = dialog->hwndOwner;
  call.flags = dialog->Flags;
  call.filter = filterTexts(dialog->lpstrFilter);
  call.filterIndex = dialog->nFilterIndex;
  call.maxFile = dialog->nMaxFile;
  call.initialName = bufferText(dialog->lpstrFile, dialog->nMaxFile);
  call.hasInstance = dialog->hInstance != nullptr;
  call.hasFileTitle = dialog->lpstrFileTitle != nullptr;
  call.initialFolder = textOrNone(dialog->lpstrInitialDir);
  call.title = textOrNone(dialog->lpstrTitle);
  call.defaultExtension = textOrNone(dialog->lpstrDefExt);
  Answer answer = take(kind);
  // A save answer whose leaf has no dot gets the default extension: "report" with "txt" becomes
  // "report.txt".
  if (kind == Dialog::Save && answer.kind == Answer::Kind::Text && call.defaultExtension &&
      !call.defaultExtension->empty() && leafName(answer.text).find(u'.') == std::u16string_view::npos) {
    answer.text += u'.' + *call.defaultExtension;
  }
  BOOL chosen = 0;
  DWORD error = 0;
  if (answer.kind == Answer::Kind::Text) {
    // A buffer answer carries its own NULs; only the part that must land in
    // the caller's buffer counts against its size.
    std::u16string_view text(answer.text);
    // The whole answer, embedded NULs included, plus one more terminator must fit in nMaxFile:
    // singleFile("a.txt") is 7 units and needs nMaxFile of at least 8.
    chosen = fill(dialog->lpstrFile, dialog->nMaxFile, text) ? 1 : 0;
    if (!chosen) error = FNERR_BUFFERTOOSMALL;
    if (chosen) call.result = answer.text;
  }
  // Set on every call, so a cancel or success clears the error a previous dialog left for
  // CommDlgExtendedError.
  setExtendedError(error);
  record(std::move(call));
  return chosen;
}

int defaultButton(UINT type) {
  // The low four bits pick the button set; each set answers with its cancelling button, and sets
  // not listed fall back to IDCANCEL.
  switch (type & 0xF) {
    case MB_OK:
      return IDOK;
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    case MB_YESNO:
      return IDNO;
    default:
      return IDCANCEL;
  }
}

}  // namespace

BOOL GetOpenFileNameW(OPENFILENAMEW* dialog) { return runFileDialog(Dialog::Open, dialog); }

BOOL GetSaveFileNameW(OPENFILENAMEW* dialog) { return runFileDialog(Dialog::Save, dialog); }

DWORD CommDlgExtendedError() {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  return s.extendedError;
}

std::unique_ptr<ITEMIDLIST> SHBrowseForFolderW(BROWSEINFOW* browse) {
  if (!browse) return nullptr;
  ScriptedUser::Call call;
  call.dialog = Dialog::Folder;
  call.owner = browse->hwndOwner;
  call.flags = browse->ulFlags;
  call.title = textOrNone(browse->lpszTitle);
  call.callbackInstalled = browse->lpfn != nullptr;

  // The dialog is a window of its own, so the callback can send it messages.
  auto selection = std::make_shared<std::optional<std::u16string>>();
  WindowTable::Spec spec;
  spec.parent = IsWindow(browse->hwndOwner) ? browse->hwndOwner : 0;
  spec.className = u"#32770";
  spec.proc = [selection](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message != BFFM_SETSELECTIONW || !lParam) return 0;
    // A nonzero wParam means lParam is the path text; zero means it points to an ITEMIDLIST whose
    // path is copied.
    if (wParam) {
      *selection = std::u16string(reinterpret_cast<const char16_t*>(lParam));
    } else {
      *selection = reinterpret_cast<const ITEMIDLIST*>(lParam)->path;
    }
    return 0;
  };
  const HWND window = WindowTable::create(std::move(spec));
  if (browse->lpfn) browse->lpfn(window, BFFM_INITIALIZED, 0, browse->lParam);
  // The callback runs once, with BFFM_INITIALIZED, before any answer is taken; its window is gone
  // afterwards.
  WindowTable::destroy(window);
  call.preselected = *selection;

  const Answer answer = take(Dialog::Folder);
  std::optional<std::u16string> chosen;
  if (answer.kind == Answer::Kind::Text) chosen = answer.text;
  // Accepting with nothing preselected leaves `chosen` empty, so the browse is cancelled.
  if (answer.kind == Answer::Kind::AcceptSelection) chosen = *selection;
  if (chosen) call.result = *chosen;
  record(std::move(call));
  if (!chosen) return nullptr;
  if (browse->pszDisplayName) {
    // Cutting the leaf to MAX_PATH - 1 units guarantees it fits the display-name buffer with its
    // terminator.
    const auto leaf = leafName(*chosen).substr(0, MAX_PATH - 1);
    fill(browse->pszDisplayName, MAX_PATH, leaf);
  }
  return std::make_unique<ITEMIDLIST>(ITEMIDLIST{*chosen});
}

BOOL SHGetPathFromIDListW(const ITEMIDLIST* item, char16_t* path) {
  if (!path) return 0;
  // Cleared first, so a null item or a path too long for MAX_PATH leaves an empty string behind.
  path[0] = u'\0';
  if (!item) return 0;
  return fill(path, MAX_PATH, item->path) ? 1 : 0;
}

int MessageBoxW(HWND owner, const char16_t* text, const char16_t* caption, UINT type) {
  ScriptedUser::Call call;
  call.dialog = Dialog::MessageBox;
  call.owner = owner;
  call.flags = type;
  call.text = text ? std::u16string(text) : std::u16string();
  call.title = textOrNone(caption);
  const Answer answer = take(Dialog::MessageBox);
  const int button = answer.kind == Answer::Kind::Button ? answer.button : defaultButton(type);
  const auto digits = std::to_string(button);
  // The button is recorded as decimal text, so button 7 becomes "7".
  call.result.assign(digits.begin(), digits.end());
  record(std::move(call));
  return button;
}

std::optional<CompressionChoice> ChooseCompression(HWND owner, UINT flags, const std::u16string& streams) {
  ScriptedUser::Call call;
  call.dialog = Dialog::Compression;
  call.owner = owner;
  call.flags = flags;
  call.text = streams;
  const Answer answer = take(Dialog::Compression);
  std::optional<CompressionChoice> chosen;
  if (answer.kind == Answer::Kind::Text) {
    // Quality was stored as int in `button` by chooseCompression and is cast back here.
    chosen = CompressionChoice{answer.text, static_cast<DWORD>(answer.button), answer.keyFrameEvery};
    call.result = answer.text;
  }
  record(std::move(call));
  return chosen;
}

void ScriptedUser::chooseFiles(std::u16string buffer) {
  queue(Dialog::Open, {Answer::Kind::Text, std::move(buffer), 0});
}

void ScriptedUser::choosePath(std::u16string path) {
  queue(Dialog::Save, {Answer::Kind::Text, std::move(path), 0});
}

void ScriptedUser::chooseFolder(std::u16string folder) {
  queue(Dialog::Folder, {Answer::Kind::Text, std::move(folder), 0});
}

void ScriptedUser::acceptSelection() { queue(Dialog::Folder, {Answer::Kind::AcceptSelection, {}, 0}); }

void ScriptedUser::cancel(Dialog dialog) { queue(dialog, {Answer::Kind::Cancel, {}, 0}); }

void ScriptedUser::chooseCompression(std::u16string handler, DWORD quality, DWORD keyFrameEvery) {
  queue(Dialog::Compression, {Answer::Kind::Text, std::move(handler), static_cast<int>(quality), keyFrameEvery});
}

void ScriptedUser::press(int button) { queue(Dialog::MessageBox, {Answer::Kind::Button, {}, button}); }

std::u16string ScriptedUser::singleFile(std::u16string_view path) {
  std::u16string buffer(path);
  // One NUL ends the path and the second ends the list.
  buffer.append(2, u'\0');
  return buffer;
}

std::u16string ScriptedUser::multiSelection(std::u16string_view folder,
                                            const std::vector<std::u16string>& names) {
  std::u16string buffer(folder);
  buffer.push_back(u'\0');
  for (const auto& name : names) {
    buffer += name;
    buffer.push_back(u'\0');
  }
  // The extra NUL after the last name's own ends the list.
  buffer.push_back(u'\0');
  return buffer;
}

std::vector<ScriptedUser::Call> ScriptedUser::calls() {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  return s.calls;
}

std::size_t ScriptedUser::pending() {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  std::size_t count = 0;
  // Counts answers of every kind still waiting.
  for (const auto& [dialog, answers] : s.answers) count += answers.size();
  return count;
}

void ScriptedUser::reset() {
  auto& s = state();
  const std::lock_guard lock(s.mutex);
  s.answers.clear();
  s.calls.clear();
  // The extended error is cleared too, so a test starts with CommDlgExtendedError returning 0.
  s.extendedError = 0;
}

}  // namespace win
