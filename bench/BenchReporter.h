#pragma once
// The console reporter the benchmark programs print through.  Debian's
// Google Benchmark library is built with its own assertions on, and its
// context lines then warn "Library was built as DEBUG", which reads as if
// the code measured were a debug build.  This reporter puts in its place
// how our code was built (the build type, and whether assertions are off),
// and says the warning is the library's.
//
//   benchreport::run();   // in place of benchmark::RunSpecifiedBenchmarks()

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <sstream>
#include <string>

#ifndef QV_BUILD_TYPE
#define QV_BUILD_TYPE ""
#endif

namespace benchreport {

inline std::string ourBuild() {
  const std::string type = QV_BUILD_TYPE;
#ifdef NDEBUG
  const char* assertions = "assertions off";
#else
  const char* assertions = "assertions on";
#endif
  return (type.empty() ? std::string("no build type") : type) + ", " + assertions;
}

class ConsoleReporter : public benchmark::ConsoleReporter {
 public:
  // Colour only on a terminal, as the library's own reporter does.
  ConsoleReporter() : benchmark::ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}

  bool ReportContext(const Context& context) override {
    std::ostream& err = GetErrorStream();
    std::ostringstream lines;
    SetErrorStream(&lines);
    const bool ok = benchmark::ConsoleReporter::ReportContext(context);
    SetErrorStream(&err);
    std::istringstream in(lines.str());
    for (std::string line; std::getline(in, line);) {
      if (line.find("Library was built as DEBUG") != std::string::npos)
        line = "Code measured: built as " + ourBuild() +
               " (a warning that the library was built as DEBUG is about Debian's Google Benchmark package)";
      err << line << '\n';
    }
    return ok;
  }
};

inline void run() {
  ConsoleReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
}

}  // namespace benchreport
