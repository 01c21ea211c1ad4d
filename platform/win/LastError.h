#pragma once
// The calling thread's last system error, the one value every failing call of
// this layer leaves behind (as the platform's own "last error" does).  Codes
// are errno values; 0 means no error.

#include <cstdint>
#include <optional>
#include <string>

namespace win {

std::uint32_t lastError() noexcept;
void setLastError(std::uint32_t code) noexcept;

// Records the current errno as the last error and returns false, so that a
// failing call can end with `return failFromErrno();`.
bool failFromErrno() noexcept;

// The system's own description of a code, or nullopt when it has none (an
// unknown number gets no invented text).
std::optional<std::string> systemErrorText(std::uint32_t code);

}  // namespace win
