#pragma once
// Outside tools run from tests: a shell command and what it wrote to its
// standard output.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace qvtest {

// What the command wrote to its standard output ("" when it cannot start);
// its wait status in *status.
inline std::string runCommand(const std::string& command, int* status = nullptr) {
  std::string output;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return output;
  char block[65536];
  while (const std::size_t got = std::fread(block, 1, sizeof block, pipe.get())) output.append(block, got);
  const int rc = ::pclose(pipe.release());
  if (status) *status = rc;
  return output;
}

// The standard output of a command, nullopt when it cannot run or fails.
inline std::optional<std::string> commandOutput(const std::string& command) {
  int status = -1;
  std::string output = runCommand(command, &status);
  if (status != 0) return std::nullopt;
  return output;
}

}  // namespace qvtest
