// Compressed streams: a video stream encoded frame by frame on demand, and
// a PCM sound stream converted to another PCM format on demand.  A codec
// with delta frames puts a key frame every so many frames; a delta frame
// asked for out of order is encoded again from the key frame before it.  Each holds
// one chunk at a time, so memory stays at one frame or half a second of
// sound whatever the stream's length.

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/media/AviStreamObject.h"
#include "platform/media/VideoCodecs.h"

namespace media {
namespace {

// Reads one whole source read into a buffer of its own size.
HRESULT readSource(AviStreamObject* source, LONG start, LONG samples, std::vector<BYTE>& out, LONG* got) {
  LONG bytes = 0;
  if (const HRESULT r = source->read(start, samples, nullptr, 0, &bytes, got); r != AVIERR_OK) return r;
  out.resize(static_cast<std::size_t>(bytes));
  return source->read(start, samples, out.data(), bytes, &bytes, got);
}

// Without a spacing of the caller's, a codec with delta frames puts a key
// frame every this many frames.
constexpr LONG kDefaultKeyFrameEvery = 15;

class CompressedVideo final : public AviStreamObject {
 public:
  CompressedVideo(AviStreamObject* source, BITMAPINFOHEADER input, std::unique_ptr<VideoEncoder> encoder,
                  DWORD quality, LONG keyFrameEvery)
      : source_(source), input_(input), encoder_(std::move(encoder)), quality_(quality),
        keyFrameEvery_(encoder_->temporal() ? keyFrameEvery : 1) {
    source_->addRef();
    output_ = input_;
    output_.biCompression = encoder_->compression();
    output_.biBitCount = output_.biCompression == BI_RGB ? input_.biBitCount : 24;
    output_.biSizeImage =
        static_cast<DWORD>(dibStride(input_.biWidth, output_.biBitCount) * static_cast<std::uint64_t>(input_.biHeight));
  }
  ~CompressedVideo() override { source_->release(); }

  AVISTREAMINFOW info() override {
    AVISTREAMINFOW info = source_->info();
    info.fccHandler = output_.biCompression == BI_RGB ? mmioFOURCC('D', 'I', 'B', ' ') : output_.biCompression;
    info.dwQuality = quality_;
    info.dwSuggestedBufferSize = output_.biSizeImage;
    return info;
  }
  HRESULT readFormat(LONG, void* format, LONG* size) override {
    return copyFormat(&output_, sizeof output_, format, size);
  }
  LONG start() override { return source_->start(); }
  LONG length() override { return source_->length(); }
  bool isKeyFrame(LONG position) override { return (position - start()) % keyFrameEvery_ == 0; }

  // One frame per read: the encoded frame is kept, as a caller asks first
  // for its size and then for the frame itself.
  HRESULT read(LONG first, LONG, void* buffer, LONG bufferSize, LONG* bytes, LONG* samplesRead) override {
    if (first != encodedAt_) {
      encodedAt_ = -1;
      if (const HRESULT r = encodeFrame(first); r != AVIERR_OK) return r;
      encodedAt_ = first;
    }
    if (bytes) *bytes = static_cast<LONG>(encoded_.size());
    if (samplesRead) *samplesRead = 1;
    if (!buffer) return AVIERR_OK;
    if (static_cast<std::size_t>(bufferSize) < encoded_.size()) return AVIERR_BUFFERTOOSMALL;
    std::memcpy(buffer, encoded_.data(), encoded_.size());
    return AVIERR_OK;
  }

 private:
  // A delta frame follows from the frame encoded just before it: asked for
  // out of order, the frames from the key frame before it are encoded first.
  HRESULT encodeFrame(LONG position) {
    if (!isKeyFrame(position) && position != lastEncoded_ + 1) {
      const LONG key = position - (position - start()) % keyFrameEvery_;
      for (LONG earlier = key; earlier < position; ++earlier) {
        if (const HRESULT r = encodeOne(earlier); r != AVIERR_OK) return r;
      }
    }
    return encodeOne(position);
  }

  HRESULT encodeOne(LONG position) {
    lastEncoded_ = -1;
    LONG got = 0;
    if (const HRESULT r = readSource(source_, position, 1, raw_, &got); r != AVIERR_OK) return r;
    // A dropped frame (an empty chunk) shows the frame before it again.
    if (raw_.empty()) raw_ = lastFrame_;
    const std::uint64_t need = dibStride(input_.biWidth, input_.biBitCount) * static_cast<std::uint64_t>(input_.biHeight);
    if (raw_.size() < need) return AVIERR_BADFORMAT;
    lastFrame_ = raw_;
    if (!encoder_->encode(input_, raw_.data(), quality_, isKeyFrame(position), encoded_)) return AVIERR_COMPRESSOR;
    lastEncoded_ = position;
    return AVIERR_OK;
  }

  AviStreamObject* source_;
  BITMAPINFOHEADER input_;
  BITMAPINFOHEADER output_;
  std::unique_ptr<VideoEncoder> encoder_;
  DWORD quality_;
  LONG keyFrameEvery_;
  LONG encodedAt_ = -1;
  LONG lastEncoded_ = -1;
  std::vector<BYTE> raw_, lastFrame_, encoded_;
};

bool supportedPcm(const PCMWAVEFORMAT& f) {
  return f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) &&
         (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) && f.nSamplesPerSec > 0 &&
         f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8;
}

// One sample of one channel as a signed 16-bit value.
int sampleValue(const BYTE* frame, const PCMWAVEFORMAT& f, int channel) {
  if (f.wBitsPerSample == 8) return (static_cast<int>(frame[channel]) - 128) << 8;
  std::int16_t v = 0;
  std::memcpy(&v, frame + 2 * channel, 2);
  return v;
}

void putValue(BYTE* frame, const PCMWAVEFORMAT& f, int channel, int value) {
  if (f.wBitsPerSample == 8) {
    frame[channel] = static_cast<BYTE>((value >> 8) + 128);
    return;
  }
  const auto v = static_cast<std::int16_t>(value);
  std::memcpy(frame + 2 * channel, &v, 2);
}

// PCM to PCM: channels mixed down or copied up, bit depth changed, and the
// rate changed by linear interpolation between neighbouring samples.
class ConvertedSound final : public AviStreamObject {
 public:
  ConvertedSound(AviStreamObject* source, PCMWAVEFORMAT input, PCMWAVEFORMAT output)
      : source_(source), in_(input), out_(output) {
    source_->addRef();
    const std::int64_t sourceLength = source_->length();
    length_ = (sourceLength * out_.nSamplesPerSec + in_.nSamplesPerSec - 1) / in_.nSamplesPerSec;
  }
  ~ConvertedSound() override { source_->release(); }

  AVISTREAMINFOW info() override {
    AVISTREAMINFOW info = source_->info();
    info.fccHandler = 0;
    info.dwScale = out_.nBlockAlign;
    info.dwRate = out_.nSamplesPerSec * out_.nBlockAlign;
    info.dwStart = 0;
    info.dwLength = static_cast<DWORD>(length_);
    info.dwSampleSize = out_.nBlockAlign;
    info.dwSuggestedBufferSize = chunkSamples() * out_.nBlockAlign;
    return info;
  }
  HRESULT readFormat(LONG, void* format, LONG* size) override { return copyFormat(&out_, sizeof out_, format, size); }
  LONG start() override { return 0; }
  LONG length() override { return static_cast<LONG>(length_); }

  HRESULT read(LONG first, LONG samples, void* buffer, LONG bufferSize, LONG* bytes, LONG* samplesRead) override {
    const std::int64_t left = length_ - first;
    const std::int64_t count =
        std::min<std::int64_t>(left, samples == AVISTREAMREAD_CONVENIENT ? chunkSamples() : samples);
    const std::int64_t size = count * out_.nBlockAlign;
    if (bytes) *bytes = static_cast<LONG>(size);
    if (samplesRead) *samplesRead = static_cast<LONG>(count);
    if (!buffer) return AVIERR_OK;
    if (bufferSize < size) return AVIERR_BUFFERTOOSMALL;
    return convert(first, count, static_cast<BYTE*>(buffer));
  }

 private:
  LONG chunkSamples() const { return static_cast<LONG>(std::max<DWORD>(1, out_.nSamplesPerSec / 2)); }

  HRESULT convert(std::int64_t first, std::int64_t count, BYTE* out) {
    const std::int64_t inRate = in_.nSamplesPerSec, outRate = out_.nSamplesPerSec;
    const std::int64_t sourceLength = source_->length();
    const std::int64_t lo = first * inRate / outRate;
    const std::int64_t hi = std::min(sourceLength - 1, (first + count - 1) * inRate / outRate + 1);
    LONG got = 0;
    const LONG sourceStart = source_->start();
    if (const HRESULT r = readSource(source_, static_cast<LONG>(sourceStart + lo), static_cast<LONG>(hi - lo + 1),
                                     window_, &got);
        r != AVIERR_OK)
      return r;
    if (got != hi - lo + 1) return AVIERR_FILEREAD;
    for (std::int64_t n = 0; n < count; ++n) {
      const std::int64_t position = (first + n) * inRate;
      const std::int64_t a = position / outRate - lo;
      const std::int64_t b = std::min(a + 1, hi - lo);
      const std::int64_t fraction = position % outRate;
      BYTE* frame = out + n * out_.nBlockAlign;
      for (int c = 0; c < out_.nChannels; ++c) {
        const int va = mixed(a, c), vb = mixed(b, c);
        putValue(frame, out_, c, static_cast<int>(va + (vb - va) * fraction / outRate));
      }
    }
    return AVIERR_OK;
  }

  // The value of an output channel at a source sample of the window.
  int mixed(std::int64_t sample, int channel) const {
    const BYTE* frame = window_.data() + sample * in_.nBlockAlign;
    if (in_.nChannels == out_.nChannels) return sampleValue(frame, in_, channel);
    if (in_.nChannels == 1) return sampleValue(frame, in_, 0);
    return (sampleValue(frame, in_, 0) + sampleValue(frame, in_, 1)) / 2;
  }

  AviStreamObject* source_;
  PCMWAVEFORMAT in_, out_;
  std::int64_t length_ = 0;
  std::vector<BYTE> window_;
};

HRESULT makeVideo(AviStreamObject* source, const AVICOMPRESSOPTIONS& options, AviStreamObject** made) {
  BITMAPINFOHEADER input;
  LONG size = sizeof input;
  LONG full = 0;
  if (source->readFormat(0, nullptr, &full) != AVIERR_OK || full < static_cast<LONG>(sizeof input))
    return AVIERR_BADFORMAT;
  source->readFormat(0, &input, &size);
  if (input.biCompression != BI_RGB || (input.biBitCount != 24 && input.biBitCount != 32) || input.biWidth <= 0 ||
      input.biHeight <= 0)
    return AVIERR_UNSUPPORTED;  // decoding compressed sources is not on hand
  auto encoder = openVideoEncoder(options.fccHandler);
  if (!encoder) return AVIERR_NOCOMPRESSOR;
  const bool spaced = (options.dwFlags & AVICOMPRESSF_KEYFRAMES) != 0 && options.dwKeyFrameEvery > 0 &&
                      options.dwKeyFrameEvery <= 0x7FFFFFFF;
  const LONG keyFrameEvery = spaced ? static_cast<LONG>(options.dwKeyFrameEvery) : kDefaultKeyFrameEvery;
  *made = new CompressedVideo(source, input, std::move(encoder), options.dwQuality, keyFrameEvery);
  return AVIERR_OK;
}

HRESULT makeSound(AviStreamObject* source, const AVICOMPRESSOPTIONS& options, AviStreamObject** made) {
  PCMWAVEFORMAT input;
  LONG size = sizeof input;
  if (source->readFormat(0, &input, &size) != AVIERR_OK || size < static_cast<LONG>(sizeof input))
    return AVIERR_BADFORMAT;
  if (!supportedPcm(input)) return AVIERR_UNSUPPORTED;
  PCMWAVEFORMAT output = input;
  if (options.lpFormat) {
    if (options.cbFormat < sizeof output) return AVIERR_BADPARAM;
    std::memcpy(&output, options.lpFormat, sizeof output);
  }
  if (!supportedPcm(output)) return AVIERR_NOCOMPRESSOR;
  *made = new ConvertedSound(source, input, output);
  return AVIERR_OK;
}

}  // namespace

HRESULT makeCompressedStream(AviStreamObject* source, const AVICOMPRESSOPTIONS& options, AviStreamObject** made) {
  const DWORD type = source->info().fccType;
  if (options.fccType && options.fccType != type) return AVIERR_BADPARAM;
  if (type == streamtypeVIDEO) return makeVideo(source, options, made);
  if (type == streamtypeAUDIO) return makeSound(source, options, made);
  return AVIERR_UNSUPPORTED;
}

}  // namespace media
