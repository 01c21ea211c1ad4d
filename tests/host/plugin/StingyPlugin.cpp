// The stingy plug-in of StingyPlugin.h.

#include "tests/host/plugin/StingyPlugin.h"

#include <algorithm>

#include "platform/fb/npapi/NpapiTypes.h"

namespace {

// A single plan and record shared by all calls, which is why only one stream can be watched at a
// time.
stingy::Plan g_plan;
stingy::Record g_record;
int g_readyCalls = 0;
int g_writeCalls = 0;
bool g_ended = false;

npapi::Error newInstance(npapi::MimeType, npapi::NPP, std::uint16_t, std::int16_t, char*[], char*[], npapi::SavedData*) {
  return npapi::kNoError;
}
npapi::Error destroyInstance(npapi::NPP, npapi::SavedData**) { return npapi::kNoError; }
npapi::Error setWindow(npapi::NPP, npapi::Window*) { return npapi::kNoError; }
// Refuses every variable the browser asks about.
npapi::Error getValue(npapi::NPP, npapi::PluginVariable, void*) { return npapi::kGenericError; }

npapi::Error newStream(npapi::NPP, npapi::MimeType, npapi::Stream*, npapi::Bool, std::uint16_t* stype) {
  if (stype) *stype = npapi::kStreamNormal;
  // Clears the end flag so that writeAfterEnd judges each stream against its own destroy.
  g_ended = false;
  return npapi::kNoError;
}

// A zero or negative n turns the rule off; with n = 3 it holds on counts 3, 6, 9 and so on.
bool every(int n, int count) { return n > 0 && count % n == 0; }

std::int32_t writeReady(npapi::NPP, npapi::Stream*) {
  ++g_readyCalls;
  // With notReadyFirst = 2 and notReadyEvery = 3, calls 1 and 2 give 0, call 3 gives 0 because 3 %
  // 3 == 0, calls 4 and 5 are ready, and call 6 gives 0 again.
  const bool ready = g_readyCalls > g_plan.notReadyFirst && !every(g_plan.notReadyEvery, g_readyCalls);
  if (!ready) ++g_record.notReady;
  return ready ? 1 << 20 : 0;
}

std::int32_t write(npapi::NPP, npapi::Stream*, std::int32_t offset, std::int32_t length, void* buffer) {
  g_record.writeAfterEnd |= g_ended;
  // A write's offset must equal the number of bytes taken so far; one mismatch keeps
  // offsetsInOrder false for the rest of the plan.
  if (static_cast<std::size_t>(offset) != g_record.bytes.size()) g_record.offsetsInOrder = false;
  // The write counter counts every call, including calls that end up taking nothing.
  if (every(g_plan.takeNoneEvery, ++g_writeCalls)) {
    ++g_record.takenNone;
    return 0;
  }
  // Takes the smaller of what is offered and takeAtMost; the default of INT32_MAX takes everything
  // offered.
  const std::int32_t taken = std::min(length, g_plan.takeAtMost);
  g_record.bytes.append(static_cast<const char*>(buffer), static_cast<std::size_t>(taken));
  return taken;
}

npapi::Error destroyStream(npapi::NPP, npapi::Stream*, npapi::Reason reason) {
  g_record.destroyReason = reason;
  g_ended = true;
  return npapi::kNoError;
}

void urlNotify(npapi::NPP, const char*, npapi::Reason reason, void*) { g_record.notifyReason = reason; }

}  // namespace

#define STINGY_EXPORT extern "C" __attribute__((visibility("default")))

STINGY_EXPORT const char* NP_GetMIMEDescription() { return "application/x-qvplugin:qvp:stingy test plug-in"; }

STINGY_EXPORT npapi::Error NP_Initialize(npapi::BrowserFuncs*, npapi::PluginFuncs* f) {
  if (!f) return npapi::kInvalidFuncTableError;
  f->newp = newInstance;
  f->destroy = destroyInstance;
  f->setwindow = setWindow;
  f->newstream = newStream;
  f->destroystream = destroyStream;
  f->writeready = writeReady;
  f->write = write;
  f->urlnotify = urlNotify;
  f->getvalue = getValue;
  return npapi::kNoError;
}

STINGY_EXPORT npapi::Error NP_Shutdown() { return npapi::kNoError; }

STINGY_EXPORT void stingySetPlan(const stingy::Plan* plan) {
  // Resets the record and both call counters; g_ended is reset by newStream instead.
  g_plan = *plan;
  g_record = stingy::Record{};
  g_readyCalls = 0;
  g_writeCalls = 0;
}

STINGY_EXPORT const stingy::Record* stingyRecord() { return &g_record; }
