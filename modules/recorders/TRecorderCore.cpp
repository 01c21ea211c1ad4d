/*
 * Implements the shared recorder core: buffer copies that cut text to the caller's size, the
 * locked last-error text, and the temporary and result file names. MakeNames must come first,
 * since it makes the first temporary file and keeps the prefix and extension that NewTempFile and
 * NextResultPath reuse; before it, NextResultPath fails with EINVAL. A result file is deleted when
 * the next result replaces it or, once queued, when the core is destroyed.
 */
#include "modules/recorders/TRecorderCore.h"

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "platform/media/WaveIn.h"
#include "platform/win/FileSystem.h"
#include "platform/win/LastError.h"
#include "platform/win/TempNames.h"

namespace recorders {
namespace {

template <class Char>
void copyText(Char* buffer, std::int64_t length, std::basic_string_view<Char> text) {
  if (buffer == nullptr || length < 1) return;
  // Example: length 5 and text "abcdefg" copy "abcd" and put the zero at index 4; length 1 writes
  // only the zero.
  const std::size_t count = std::min<std::uint64_t>(text.size(), static_cast<std::uint64_t>(length - 1));
  std::copy_n(text.begin(), count, buffer);
  buffer[count] = Char{};
}

// Builds the counter digit of a result name; the ASCII digits widen one to one into UTF-16.
std::u16string decimal(std::int32_t value) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  return std::u16string(digits, end);
}

}  // namespace

void copyToBuffer(char* buffer, std::int64_t length, std::string_view text) {
  copyText(buffer, length, text);
}

void copyToBuffer(char16_t* buffer, std::int64_t length, std::u16string_view text) {
  copyText(buffer, length, text);
}

bool GetWavDeviceDescription(int index, char16_t* buffer, std::size_t length) {
  media::WAVEINCAPSW caps;
  // The index is taken as a device identifier, so -1 names the wave mapper.
  const auto device = static_cast<media::UINT_PTR>(static_cast<std::intptr_t>(index));
  if (media::waveInGetDevCapsW(device, &caps, sizeof caps) != media::MMSYSERR_NOERROR) return false;
  const std::u16string_view name(caps.szPname);
  // The size_t length is capped at INT64_MAX so it cannot turn negative when it becomes signed.
  copyToBuffer(buffer, static_cast<std::int64_t>(std::min<std::size_t>(length, INT64_MAX)), name);
  return true;
}

TRecorderCore::~TRecorderCore() {
  for (const std::u16string& path : pendingDeletion_) win::removeFile(path);
  pendingDeletion_.clear();
}

void TRecorderCore::setText(std::string_view message, std::initializer_list<std::uint32_t> codes) {
  // The message is cut first and each code is cut to the room left, so the text never passes
  // kLastErrorLimit: "Open Error" with code 2 gives "Open Error,2".
  std::string text(message.substr(0, kLastErrorLimit));
  for (const std::uint32_t code : codes) {
    // Room for the comma and the up to ten digits of any 32-bit value.
    char digits[12] = {','};
    const auto end = std::to_chars(digits + 1, digits + sizeof digits, code).ptr;
    text.append(digits, std::min<std::size_t>(end - digits, kLastErrorLimit - text.size()));
  }
  // The text is built before the lock is taken, so the lock covers only the store.
  std::lock_guard guard(lock_);
  lastError_ = std::move(text);
}

void TRecorderCore::SetLastErrorMsg(std::string_view message, std::uint32_t code) {
  setText(message, {code});
}

void TRecorderCore::SetLastErrorMsg(std::string_view message, std::uint32_t code1, std::uint32_t code2) {
  setText(message, {code1, code2});
}

void TRecorderCore::SetLastErrorMsg(std::string_view message, std::uint32_t code1, std::uint32_t code2,
                                    std::uint32_t code3) {
  setText(message, {code1, code2, code3});
}

std::string TRecorderCore::LastErrorMsg() const {
  std::lock_guard guard(lock_);
  return lastError_;
}

void TRecorderCore::GetLastErrorMsg(char* buffer, int length) const {
  std::lock_guard guard(lock_);
  copyToBuffer(buffer, length, lastError_);
}

bool TRecorderCore::MakeNames(std::u16string_view prefix, std::u16string_view extension) {
  std::u16string temp = win::makeTempPath(prefix, false);
  if (temp.empty()) return false;
  tempPath_ = std::move(temp);
  prefix_ = prefix;
  extension_ = extension;
  // Each Init starts the digits again, so the first result takes 1.
  counter_ = 0;
  return true;
}

bool TRecorderCore::NewTempFile() {
  DeleteTempFile();
  tempPath_ = win::makeTempPath(prefix_, false);
  return !tempPath_.empty();
}

bool TRecorderCore::NextResultPath(const std::function<bool(const std::u16string&)>& create) {
  if (!resultPath_.empty()) win::removeFile(resultPath_);
  resultPath_.clear();
  // Never initialised: no prefix to name a result with.
  if (extension_.empty()) {
    win::setLastError(EINVAL);
    return false;
  }
  // After MakeNames the first result ends in 1, and after 9 comes 0; a call that makes no file
  // still uses up its digit.
  counter_ = (counter_ + 1) % 10;
  const std::u16string ending = decimal(counter_) + extension_;
  for (int attempt = 0; attempt < win::kTempNameAttempts; ++attempt) {
    std::u16string candidate = win::randomTempName(prefix_, ending);
    if (candidate.empty()) return false;
    if (create(candidate)) {
      resultPath_ = std::move(candidate);
      return true;
    }
    if (win::lastError() != EEXIST) return false;
  }
  return false;
}

void TRecorderCore::DeleteTempFile() {
  // Forgotten once deleted: the name is free again and may soon be another
  // caller's file.
  if (!tempPath_.empty()) win::removeFile(tempPath_);
  tempPath_.clear();
}

void TRecorderCore::QueueResultForDeletion() {
  // The file stays on disk until the destructor; the path is forgotten at once so no later call
  // here touches it.
  if (!resultPath_.empty()) pendingDeletion_.push_back(resultPath_);
  resultPath_.clear();
}

void TRecorderCore::CopyResultPath(char16_t* buffer, int length) const {
  copyToBuffer(buffer, length, resultPath_);
}

}  // namespace recorders
