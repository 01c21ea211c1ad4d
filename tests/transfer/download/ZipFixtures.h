#pragma once
// Crafted zip archives for the extraction tests, written at test time by
// tests/fixtures/transfer/make_zip.py (Python's zipfile), and an outside
// reader (unzip -p) to check what was extracted.

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/Command.h"

namespace zipfixtures {

inline std::string quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The system's own interpreter starts far faster than a version manager's shim.
inline std::string python() { return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

// Writes the archive of the given kind; false (with a test failure) when the
// script failed.
inline bool makeZip(const std::filesystem::path& out, const std::string& kind, const std::string& arg = "") {
  const std::string command = python() + " " + quoted(std::string(QV_FIXTURES_DIR) + "/transfer/make_zip.py") + " " +
                              quoted(out.string()) + " " + quoted(kind) + (arg.empty() ? "" : " " + quoted(arg));
  const int status = std::system(command.c_str());
  EXPECT_EQ(status, 0) << command;
  return status == 0;
}

// The first and last four bytes of a file, joined by "...": enough to tell
// a file of gigabytes of zeros from another without reading it.
inline std::string headAndTail(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string head(4, '\0'), tail(4, '\0');
  in.read(head.data(), 4);
  in.seekg(-4, std::ios::end);
  in.read(tail.data(), 4);
  return in ? head + "..." + tail : "";
}

// The bytes of one entry as unzip reads them.
inline std::string unzipEntry(const std::filesystem::path& archive, const std::string& entry) {
  const std::string command = "unzip -p " + quoted(archive.string()) + " " + quoted(entry);
  return qvtest::runCommand(command);
}

}  // namespace zipfixtures
