// A capture module of the tests' own: it records each export call and
// writes the path the test asked for (none: it produced no image).  Built
// with and without the flags export.
#include <cstring>
#include <string>

#define QV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::string g_calls;
std::string g_result;

int writeResult(char* outPath, int bufSize) {
  if (g_result.empty() || static_cast<int>(g_result.size()) + 1 > bufSize) return 0;
  std::memcpy(outPath, g_result.c_str(), g_result.size() + 1);
  return static_cast<int>(g_result.size()) + 1;
}
}  // namespace

QV_EXPORT const char* testCalls() { return g_calls.c_str(); }
QV_EXPORT void testSetResult(const char* path) { g_result = path; }

QV_EXPORT int goCapture(char* outPath, int bufSize) {
  g_calls += "goCapture " + std::to_string(bufSize) + ";";
  return writeResult(outPath, bufSize);
}

#ifdef QV_WITH_FLAGS
QV_EXPORT int goCapture2(int flags, char* outPath, int bufSize) {
  g_calls += "goCapture2 " + std::to_string(flags) + " " + std::to_string(bufSize) + ";";
  return writeResult(outPath, bufSize);
}
#endif

QV_EXPORT int getClipboard(char* outPath, int bufSize) {
  g_calls += "getClipboard " + std::to_string(bufSize) + ";";
  return writeResult(outPath, bufSize);
}
