#include "platform/media/WaveIn.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <thread>

extern "C" {
#include <gsm/gsm.h>
}

#include "platform/media/CaptureClock.h"
#include "platform/media/WaveInDevices.h"
#include "platform/win/Event.h"

namespace media {

// What a device hears; copied into each device at its open.
struct InputSource {
  double frequency = 440.0;
  int amplitude = 8000;
  std::vector<std::int16_t> samples;  // when not empty, repeated instead of the tone
};

struct WaveInHandle {
  GSM610WAVEFORMAT format;
  win::HANDLE event = 0;
  WavePacing pacing = WavePacing::RealTime;
  InputSource source;
  std::uint64_t position = 0;  // samples produced so far
  std::unique_ptr<gsm_state, void (*)(gsm)> encoder{nullptr, gsm_destroy};
  std::deque<WAVEHDR*> queue;
  DWORD frontFilled = 0;  // bytes of the oldest queued buffer filled so far
  // Real time: the clock's time at the start, and the blocks put into
  // buffers since; the blocks due at any moment follow from the first, so
  // the sound never drifts from the clock however the buffers fall.
  CaptureClock::Micros startedAt{0};
  std::uint64_t blocksSinceStart = 0;
  // Real time: set to end the pacer's wait on the clock when the device
  // changes under it.
  std::atomic<bool> interrupt{false};
  std::uint64_t handedBack = 0;  // buffers handed back so far
  bool started = false;
  bool closing = false;
  // The owner's reactions to a filled buffer: giving that buffer back to the
  // queue, or stopping, resetting, unpreparing or closing.
  std::uint64_t answers = 0;
  const WAVEHDR* lastFilled = nullptr;
  std::thread pacer;
};

namespace {

struct DeviceState {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::u16string> names{u"Synthetic Input"};
  WavePacing pacing = WavePacing::RealTime;
  InputSource source;
  std::map<WaveInHandle*, std::unique_ptr<WaveInHandle>> open;
};

DeviceState& state() {
  static DeviceState instance;
  return instance;
}

const std::u16string kMapperName = u"Sound Mapper";

bool isGsm(const WAVEFORMATEX& format) { return format.wFormatTag == WAVE_FORMAT_GSM610; }

bool formatSupported(const WAVEFORMATEX* format) {
  if (format == nullptr || format->nSamplesPerSec == 0) return false;
  if (isGsm(*format)) {
    const auto* gsm = reinterpret_cast<const GSM610WAVEFORMAT*>(format);
    return format->nChannels == 1 && format->nBlockAlign == kGsmBlockAlign &&
           format->cbSize >= 2 && gsm->wSamplesPerBlock == kGsmSamplesPerBlock;
  }
  if (format->wFormatTag != WAVE_FORMAT_PCM) return false;
  const bool shape = (format->nChannels == 1 || format->nChannels == 2) &&
                     (format->wBitsPerSample == 8 || format->wBitsPerSample == 16);
  return shape && format->nBlockAlign == format->nChannels * format->wBitsPerSample / 8;
}

std::int16_t sampleOf(const InputSource& source, std::uint64_t n, unsigned rate) {
  if (!source.samples.empty()) return source.samples[n % source.samples.size()];
  const double t = static_cast<double>(n) / rate;
  return static_cast<std::int16_t>(source.amplitude * std::sin(2 * std::numbers::pi * source.frequency * t));
}

std::int16_t nextSample(WaveInHandle& device) {
  return sampleOf(device.source, device.position++, device.format.wfx.nSamplesPerSec);
}

void encodeGsmBlock(WaveInHandle& device, char* out) {
  gsm_signal samples[kGsmSamplesPerBlock];
  for (gsm_signal& sample : samples) sample = nextSample(device);
  // The 65-byte block is two frames in the codec's WAV49 packing: the first
  // call writes 32 bytes and keeps half a byte for the second, which writes 33.
  auto* bytes = reinterpret_cast<gsm_byte*>(out);
  gsm_encode(device.encoder.get(), samples, bytes);
  gsm_encode(device.encoder.get(), samples + 160, bytes + 32);
}

void encodePcmBlock(WaveInHandle& device, char* out) {
  const std::int16_t sample = nextSample(device);
  for (WORD channel = 0; channel < device.format.wfx.nChannels; ++channel) {
    if (device.format.wfx.wBitsPerSample == 8) {
      *out++ = static_cast<char>((sample >> 8) + 128);
    } else {
      *out++ = static_cast<char>(sample & 0xFF);
      *out++ = static_cast<char>((sample >> 8) & 0xFF);
    }
  }
}

void markDone(WAVEHDR& header) {
  std::atomic_ref flags(header.dwFlags);
  flags.store((flags.load() & ~WHDR_INQUEUE) | WHDR_DONE, std::memory_order_release);
}

void handBack(WaveInHandle& device, WAVEHDR& header) {
  markDone(header);
  if (device.event != 0) win::SetEvent(device.event);
}

// Puts up to `blocks` more whole blocks into the oldest queued buffer.
// Caller holds the mutex.
void fillBlocks(WaveInHandle& device, DWORD blocks) {
  WAVEHDR* header = device.queue.front();
  const WORD align = device.format.wfx.nBlockAlign;
  const DWORD room = (header->dwBufferLength - device.frontFilled) / align;
  for (DWORD block = 0; block < std::min(blocks, room); ++block) {
    char* out = header->lpData + device.frontFilled;
    if (isGsm(device.format.wfx)) {
      encodeGsmBlock(device, out);
    } else {
      encodePcmBlock(device, out);
    }
    device.frontFilled += align;
  }
}

// Hands the oldest queued buffer back with what it holds.  Caller holds the
// mutex.
void handBackFront(WaveInHandle& device) {
  WAVEHDR* header = device.queue.front();
  device.queue.pop_front();
  device.lastFilled = header;
  header->dwBytesRecorded = device.frontFilled;
  device.frontFilled = 0;
  ++device.handedBack;
  handBack(device, *header);
}

// Fills the oldest queued buffer with whole blocks.  Caller holds the mutex.
void fillFront(WaveInHandle& device) {
  fillBlocks(device, device.queue.front()->dwBufferLength / device.format.wfx.nBlockAlign);
  handBackFront(device);
}

// Samples in one block: 320 for GSM 6.10, one sample frame for PCM.
std::uint64_t samplesPerBlock(const WaveInHandle& device) {
  return isGsm(device.format.wfx) ? device.format.wSamplesPerBlock : 1;
}

// Real time: the whole blocks the clock has made due since the start.
std::uint64_t blocksDue(const WaveInHandle& device, CaptureClock::Micros now) {
  if (now <= device.startedAt) return 0;
  const auto elapsed = static_cast<std::uint64_t>((now - device.startedAt).count());
  return elapsed * device.format.wfx.nSamplesPerSec / 1000000 / samplesPerBlock(device);
}

// Real time: the moment the clock makes the block numbered `block` (from
// the start, counting from 1) due.
CaptureClock::Micros blockDueAt(const WaveInHandle& device, std::uint64_t block) {
  const std::uint64_t rate = std::max<DWORD>(1, device.format.wfx.nSamplesPerSec);
  const std::uint64_t micros = (block * samplesPerBlock(device) * 1000000 + rate - 1) / rate;
  return device.startedAt + CaptureClock::Micros(micros);
}

// Real time: the blocks the clock has made due go into the queued buffers,
// oldest first, and each buffer that is full goes back; blocks due while no
// buffer is queued wait for the next one.  Caller holds the mutex.
void fillDue(WaveInHandle& device) {
  if (device.pacing != WavePacing::RealTime || !device.started) return;
  const std::uint64_t due = blocksDue(device, CaptureClock::now());
  const WORD align = device.format.wfx.nBlockAlign;
  while (!device.queue.empty()) {
    const DWORD room = (device.queue.front()->dwBufferLength - device.frontFilled) / align;
    if (room > 0 && device.blocksSinceStart >= due) break;
    const DWORD blocks = static_cast<DWORD>(std::min<std::uint64_t>(room, due - device.blocksSinceStart));
    fillBlocks(device, blocks);
    device.blocksSinceStart += blocks;
    if (blocks == room) handBackFront(device);
  }
  state().changed.notify_all();
}

// Wakes the pacer of a device that changed: from its wait for the clock as
// from its wait for the device.  Caller holds the mutex.
void nudge(WaveInHandle& device) {
  device.interrupt = true;
  state().changed.notify_all();
  CaptureClock::wake();
}

void fillImmediately(WaveInHandle& device) {
  if (device.pacing != WavePacing::Immediate) return;
  while (device.started && !device.queue.empty()) fillFront(device);
}

// Real time: hands the sound over as the clock makes it due, and sleeps on
// the clock until the oldest queued buffer will be full.
void runPacer(WaveInHandle* device) {
  DeviceState& devices = state();
  std::unique_lock lock(devices.mutex);
  while (!device->closing) {
    fillDue(*device);
    if (!device->started || device->queue.empty()) {
      devices.changed.wait(lock);
      continue;
    }
    const WORD align = device->format.wfx.nBlockAlign;
    const DWORD room = (device->queue.front()->dwBufferLength - device->frontFilled) / align;
    const CaptureClock::Micros wake = blockDueAt(*device, device->blocksSinceStart + room);
    device->interrupt = false;
    lock.unlock();
    CaptureClock::waitUntil(wake, device->interrupt);
    lock.lock();
  }
}

WaveInHandle* findOpen(HWAVEIN handle) {
  auto& open = state().open;
  return open.contains(handle) ? handle : nullptr;
}

void answered(WaveInHandle& device) {
  ++device.answers;
  state().changed.notify_all();
}

// The started Manual device with a buffer queued that has had the fewest
// buffers so far, so that devices recording side by side take turns; null
// when there is none.  Caller holds the mutex.
WaveInHandle* readyManualDevice(DeviceState& devices) {
  WaveInHandle* ready = nullptr;
  for (const auto& [raw, device] : devices.open) {
    if (device->pacing != WavePacing::Manual || !device->started || device->queue.empty()) continue;
    if (ready == nullptr || device->handedBack < ready->handedBack) ready = raw;
  }
  return ready;
}

}  // namespace

DWORD headerFlags(const WAVEHDR& header) {
  return std::atomic_ref(const_cast<DWORD&>(header.dwFlags)).load(std::memory_order_acquire);
}

UINT waveInGetNumDevs() {
  std::lock_guard lock(state().mutex);
  return static_cast<UINT>(state().names.size());
}

MMRESULT waveInGetDevCapsW(UINT_PTR device, WAVEINCAPSW* caps, UINT size) {
  if (caps == nullptr || size < sizeof(WAVEINCAPSW)) return MMSYSERR_INVALPARAM;
  DeviceState& devices = state();
  std::lock_guard lock(devices.mutex);
  const bool mapper = device == UINT_PTR(-1) || device == WAVE_MAPPER;
  if (devices.names.empty()) return mapper ? MMSYSERR_NODRIVER : MMSYSERR_BADDEVICEID;
  if (!mapper && device >= devices.names.size()) return MMSYSERR_BADDEVICEID;
  const std::u16string& name = mapper ? kMapperName : devices.names[device];
  *caps = WAVEINCAPSW{};
  const std::size_t length = std::min(name.size(), MAXPNAMELEN - 1);
  std::copy_n(name.begin(), length, caps->szPname);
  caps->wChannels = 2;
  return MMSYSERR_NOERROR;
}

MMRESULT waveInOpen(HWAVEIN* handle, UINT device, const WAVEFORMATEX* format, DWORD_PTR callback,
                    DWORD_PTR, DWORD flags) {
  DeviceState& devices = state();
  std::unique_lock lock(devices.mutex);
  if (devices.names.empty()) return device == WAVE_MAPPER ? MMSYSERR_NODRIVER : MMSYSERR_BADDEVICEID;
  if (device != WAVE_MAPPER && device >= devices.names.size()) return MMSYSERR_BADDEVICEID;
  if (!formatSupported(format)) return WAVERR_BADFORMAT;
  if ((flags & WAVE_FORMAT_QUERY) != 0) return MMSYSERR_NOERROR;
  if (handle == nullptr) return MMSYSERR_INVALPARAM;

  auto opened = std::make_unique<WaveInHandle>();
  std::copy_n(reinterpret_cast<const char*>(format),
              isGsm(*format) ? sizeof(GSM610WAVEFORMAT) : sizeof(WAVEFORMATEX),
              reinterpret_cast<char*>(&opened->format));
  if ((flags & CALLBACK_EVENT) == CALLBACK_EVENT) opened->event = static_cast<win::HANDLE>(callback);
  opened->pacing = devices.pacing;
  opened->source = devices.source;
  if (isGsm(*format)) {
    opened->encoder.reset(gsm_create());
    if (!opened->encoder) return MMSYSERR_NOMEM;
    int wav49 = 1;
    gsm_option(opened->encoder.get(), GSM_OPT_WAV49, &wav49);
  }
  WaveInHandle* raw = opened.get();
  if (raw->pacing == WavePacing::RealTime) raw->pacer = std::thread(runPacer, raw);
  devices.open.emplace(raw, std::move(opened));
  *handle = raw;
  return MMSYSERR_NOERROR;
}

MMRESULT waveInPrepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size) {
  std::lock_guard lock(state().mutex);
  if (findOpen(handle) == nullptr) return MMSYSERR_INVALHANDLE;
  if (header == nullptr || size < sizeof(WAVEHDR) || header->lpData == nullptr) return MMSYSERR_INVALPARAM;
  std::atomic_ref(header->dwFlags).store((header->dwFlags & ~WHDR_DONE) | WHDR_PREPARED);
  return MMSYSERR_NOERROR;
}

MMRESULT waveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size) {
  std::lock_guard lock(state().mutex);
  if (findOpen(handle) == nullptr) return MMSYSERR_INVALHANDLE;
  if (header == nullptr || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  if ((header->dwFlags & WHDR_INQUEUE) != 0) return WAVERR_STILLPLAYING;
  std::atomic_ref(header->dwFlags).store(header->dwFlags & ~WHDR_PREPARED);
  answered(*handle);
  return MMSYSERR_NOERROR;
}

MMRESULT waveInAddBuffer(HWAVEIN handle, WAVEHDR* header, UINT size) {
  std::lock_guard lock(state().mutex);
  WaveInHandle* device = findOpen(handle);
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  if (header == nullptr || size < sizeof(WAVEHDR) || header->dwBufferLength == 0) return MMSYSERR_INVALPARAM;
  if ((header->dwFlags & WHDR_PREPARED) == 0) return WAVERR_UNPREPARED;
  if ((header->dwFlags & WHDR_INQUEUE) != 0) return WAVERR_STILLPLAYING;
  header->dwBytesRecorded = 0;
  std::atomic_ref(header->dwFlags).store((header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE);
  device->queue.push_back(header);
  if (header == device->lastFilled) answered(*device);
  nudge(*device);
  fillImmediately(*device);
  return MMSYSERR_NOERROR;
}

MMRESULT waveInStart(HWAVEIN handle) {
  std::lock_guard lock(state().mutex);
  WaveInHandle* device = findOpen(handle);
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  device->started = true;
  device->startedAt = CaptureClock::now();
  device->blocksSinceStart = 0;
  nudge(*device);
  fillImmediately(*device);
  return MMSYSERR_NOERROR;
}

MMRESULT waveInStop(HWAVEIN handle) {
  std::lock_guard lock(state().mutex);
  WaveInHandle* device = findOpen(handle);
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  // The buffer being filled comes back with what it holds; an empty one
  // stays queued with the rest.
  fillDue(*device);
  if (!device->queue.empty() && device->frontFilled > 0) handBackFront(*device);
  device->started = false;
  nudge(*device);
  answered(*device);
  return MMSYSERR_NOERROR;
}

MMRESULT waveInReset(HWAVEIN handle) {
  std::lock_guard lock(state().mutex);
  WaveInHandle* device = findOpen(handle);
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  fillDue(*device);
  if (!device->queue.empty()) handBackFront(*device);
  device->started = false;
  device->position = 0;
  for (WAVEHDR* header : device->queue) handBack(*device, *header);
  device->queue.clear();
  nudge(*device);
  answered(*device);
  return MMSYSERR_NOERROR;
}

MMRESULT waveInClose(HWAVEIN handle) {
  DeviceState& devices = state();
  std::unique_ptr<WaveInHandle> closed;
  {
    std::lock_guard lock(devices.mutex);
    const auto found = devices.open.find(handle);
    if (found == devices.open.end()) return MMSYSERR_INVALHANDLE;
    if (!found->second->queue.empty()) return WAVERR_STILLPLAYING;
    closed = std::move(found->second);
    devices.open.erase(found);
    closed->closing = true;
    ++closed->answers;
    nudge(*closed);
  }
  if (closed->pacer.joinable()) closed->pacer.join();
  return MMSYSERR_NOERROR;
}

// ---- the switches of WaveInDevices.h ----

void WaveInDevices::reset() {
  DeviceState& devices = state();
  std::lock_guard lock(devices.mutex);
  devices.names = {u"Synthetic Input"};
  devices.pacing = WavePacing::RealTime;
  devices.source = InputSource{};
}

void WaveInDevices::setDevices(std::vector<std::u16string> names) {
  std::lock_guard lock(state().mutex);
  state().names = std::move(names);
}

void WaveInDevices::setPacing(WavePacing pacing) {
  std::lock_guard lock(state().mutex);
  state().pacing = pacing;
}

void WaveInDevices::setTone(double frequency, int amplitude) {
  std::lock_guard lock(state().mutex);
  state().source = InputSource{frequency, amplitude, {}};
}

void WaveInDevices::setSamples(std::vector<std::int16_t> samples) {
  std::lock_guard lock(state().mutex);
  state().source.samples = std::move(samples);
}

void WaveInDevices::heard(std::uint64_t firstSample, std::size_t count, unsigned rate, std::int16_t* out) {
  InputSource source;
  {
    std::lock_guard lock(state().mutex);
    source = state().source;
  }
  for (std::size_t i = 0; i < count; ++i) out[i] = sampleOf(source, firstSample + i, rate == 0 ? 1 : rate);
}

const std::u16string& WaveInDevices::mapperName() { return kMapperName; }

std::size_t WaveInDevices::openCount() {
  std::lock_guard lock(state().mutex);
  return state().open.size();
}

std::size_t WaveInDevices::startedCount() {
  std::lock_guard lock(state().mutex);
  return static_cast<std::size_t>(
      std::count_if(state().open.begin(), state().open.end(), [](const auto& open) { return open.second->started; }));
}

bool WaveInDevices::caughtUp(unsigned patienceMs) {
  DeviceState& devices = state();
  std::unique_lock lock(devices.mutex);
  // The pacers sleep until their buffers will be full; what is due before
  // then is put in here, as a pacer would on waking.
  return devices.changed.wait_for(lock, std::chrono::milliseconds(patienceMs), [&devices] {
    return std::all_of(devices.open.begin(), devices.open.end(), [](const auto& open) {
      WaveInHandle& device = *open.second;
      fillDue(device);
      return device.pacing != WavePacing::RealTime || !device.started ||
             device.blocksSinceStart >= blocksDue(device, CaptureClock::now());
    });
  });
}

bool WaveInDevices::deliverBlocks(std::size_t blocks, unsigned patienceMs) {
  DeviceState& devices = state();
  std::unique_lock lock(devices.mutex);
  WaveInHandle* ready = nullptr;
  const auto found = [&] { return (ready = readyManualDevice(devices)) != nullptr; };
  if (!devices.changed.wait_for(lock, std::chrono::milliseconds(patienceMs), found)) return false;
  const WAVEHDR& front = *ready->queue.front();
  const DWORD room = (front.dwBufferLength - ready->frontFilled) / ready->format.wfx.nBlockAlign;
  if (blocks >= room) return false;  // a whole buffer is deliver()'s
  fillBlocks(*ready, static_cast<DWORD>(blocks));
  return true;
}

bool WaveInDevices::deliver(std::size_t buffers, unsigned patienceMs) {
  DeviceState& devices = state();
  std::unique_lock lock(devices.mutex);
  const auto patience = std::chrono::milliseconds(patienceMs);
  for (std::size_t n = 0; n < buffers; ++n) {
    WaveInHandle* ready = nullptr;
    const auto findReady = [&] { return (ready = readyManualDevice(devices)) != nullptr; };
    if (!devices.changed.wait_for(lock, patience, findReady)) return false;
    const std::uint64_t before = ready->answers;
    fillFront(*ready);
    const bool answered = devices.changed.wait_for(lock, patience, [&] {
      return !devices.open.contains(ready) || ready->answers != before;
    });
    if (!answered) return false;
  }
  return true;
}

}  // namespace media
