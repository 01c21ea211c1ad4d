#include "platform/win/LastError.h"

#include <cerrno>
#include <climits>
#include <cstring>

namespace win {
namespace {
thread_local std::uint32_t tLastError = 0;
}  // namespace

std::uint32_t lastError() noexcept { return tLastError; }

void setLastError(std::uint32_t code) noexcept { tLastError = code; }

bool failFromErrno() noexcept {
  tLastError = static_cast<std::uint32_t>(errno);
  return false;
}

std::optional<std::string> systemErrorText(std::uint32_t code) {
  if (code > static_cast<std::uint32_t>(INT_MAX)) return std::nullopt;
  // strerrordesc_np, unlike strerror, says "no text" for unknown numbers
  // instead of making one up, and is thread-safe.
  const char* text = strerrordesc_np(static_cast<int>(code));
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

}  // namespace win
