#pragma once
// What both recorder engines share: the last-error text with its lock, the
// temporary file and result names, the result-name counter and the list of
// results waiting to be deleted.  An engine keeps one TRecorderCore and
// forwards to it; the core knows nothing of devices or states.
//
// The last-error text is the failing step's message followed by "," and each
// related code in unsigned decimal, at most kLastErrorLimit characters.  It
// keeps the latest failure until the next one replaces it, also across
// successful calls.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <list>
#include <mutex>
#include <string>
#include <string_view>

namespace recorders {

inline constexpr std::size_t kLastErrorLimit = 1024;

// The caller's buffer rules: at most length - 1 characters and always a
// terminating zero; a length below 1 leaves the buffer untouched.
void copyToBuffer(char* buffer, std::int64_t length, std::string_view text);
void copyToBuffer(char16_t* buffer, std::int64_t length, std::u16string_view text);

// The name of waveform input device `index` (-1 is the wave mapper), cut to
// the caller's buffer; false when the device does not answer.
bool GetWavDeviceDescription(int index, char16_t* buffer, std::size_t length);

class TRecorderCore {
 public:
  TRecorderCore() = default;
  // Deletes every result file queued by QueueResultForDeletion.
  ~TRecorderCore();
  TRecorderCore(const TRecorderCore&) = delete;
  TRecorderCore& operator=(const TRecorderCore&) = delete;

  void SetLastErrorMsg(std::string_view message, std::uint32_t code);
  void SetLastErrorMsg(std::string_view message, std::uint32_t code1, std::uint32_t code2);
  void SetLastErrorMsg(std::string_view message, std::uint32_t code1, std::uint32_t code2,
                       std::uint32_t code3);
  std::string LastErrorMsg() const;
  void GetLastErrorMsg(char* buffer, int length) const;

  // Makes a new temporary file "<prefix>XXXX.tmp" in the temporary folder
  // and keeps the prefix and `extension` (".wav", ".avi") for the result
  // names; the counter digit starts again at 0.  False (reason in
  // win::lastError()) when no temporary file could be made.
  bool MakeNames(std::u16string_view prefix, std::u16string_view extension);

  // A new temporary file in place of the one DeleteTempFile removed, under
  // a new name: the old name is free once deleted, and someone could plant
  // a file there before it is made again.
  bool NewTempFile();

  // Before a new result is written: deletes the previous result and has
  // `create` make the new file, exclusively, under
  // "<prefix><four random hexadecimal digits><counter digit><extension>",
  // the digit one past the previous result's (9 wraps to 0).  A name that
  // is taken (EEXIST) is replaced by a fresh one, so a file planted in the
  // temporary folder cannot stop a result.  False when `create` failed
  // otherwise (its reason stays in win::lastError()) or no name was free;
  // there is no result path then.
  bool NextResultPath(const std::function<bool(const std::u16string&)>& create);

  // CloseAll's part: deletes the temporary file, queues the result for
  // deletion at destruction and forgets both.
  void DeleteTempFile();
  void QueueResultForDeletion();

  const std::u16string& TempPath() const { return tempPath_; }
  const std::u16string& ResultPath() const { return resultPath_; }
  void CopyResultPath(char16_t* buffer, int length) const;

 private:
  void setText(std::string_view message, std::initializer_list<std::uint32_t> codes);

  mutable std::mutex lock_;  // guards lastError_ only
  std::string lastError_;
  std::u16string tempPath_;
  std::u16string resultPath_;  // empty until a result is made
  std::u16string prefix_;
  std::u16string extension_;
  std::int32_t counter_ = 0;
  std::list<std::u16string> pendingDeletion_;
};

// Kept on a worker thread's stack: writes `restore` into the engine's state
// on every early exit; the thread disarms it on success just before it sets
// the success state itself.
class TStateRestorer {
 public:
  TStateRestorer(std::atomic<std::int32_t>& state, std::int32_t restore)
      : state_(state), restore_(restore) {}
  ~TStateRestorer() {
    if (armed_) state_.store(restore_);
  }
  TStateRestorer(const TStateRestorer&) = delete;
  TStateRestorer& operator=(const TStateRestorer&) = delete;

  void Disarm() { armed_ = false; }

 private:
  bool armed_ = true;
  std::atomic<std::int32_t>& state_;
  std::int32_t restore_;
};

}  // namespace recorders
