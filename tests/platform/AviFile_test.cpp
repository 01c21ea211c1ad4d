/*
 * Checks the platform's AVI file layer two ways: with its own reader, and with ffprobe and ffmpeg
 * decodes through the MediaProbe helpers. Each test writes files into a scratch folder, using
 * synthetic driver frames or byte ramps. It then lets the write refs go so writing ends, and reads
 * the file back to compare pixels or bytes with what was written. The fixture pairs AVIFileInit
 * with AVIFileExit around every test and resets the scripted user at both ends, so library users
 * and queued dialog answers do not carry between tests. Compression runs go through
 * copyCompressed, which pulls convenient chunks from a compressed stream and writes them with
 * their key frame flags.
 */
#include "platform/media/AviFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/utf.h"
#include "platform/media/AviRiff.h"
#include "platform/media/CaptureDrivers.h"
#include "platform/win/ScriptedUser.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/MediaProbe.h"

namespace {

using namespace media;

using FileRef = AviFileRef;
using StreamRef = AviStreamRef;

// Builds a 24-bit frame header whose biSizeImage is the dibStride row size times the height,
// multiplied in 64 bits before narrowing to DWORD.
BITMAPINFOHEADER frameFormat(LONG width, LONG height) {
  BITMAPINFOHEADER f;
  f.biWidth = width;
  f.biHeight = height;
  f.biBitCount = 24;
  f.biSizeImage = static_cast<DWORD>(dibStride(width, 24) * static_cast<std::uint64_t>(height));
  return f;
}

// The synthetic driver paints the pixels for that frame index, so a test can rebuild any frame it
// wrote and compare it byte for byte.
std::vector<BYTE> syntheticFrame(std::uint64_t index, const BITMAPINFOHEADER& format) {
  std::vector<BYTE> pixels(format.biSizeImage);
  CaptureDrivers::paintSynthetic(index, format, pixels.data());
  return pixels;
}

// The top-down RGB that ffmpeg gives for a bottom-up BGR frame.
std::string asTopDownRgb(const std::vector<BYTE>& frame, const BITMAPINFOHEADER& format) {
  std::string rgb;
  const auto stride = dibStride(format.biWidth, 24);
  // Rows are walked from the last stored to the first because the frame is stored bottom-up, and
  // each pixel's BGR bytes are emitted as RGB; the result has no row padding, so a 16×8 frame
  // gives 16*8*3 = 384 bytes.
  for (LONG y = format.biHeight - 1; y >= 0; --y)
    for (LONG x = 0; x < format.biWidth; ++x) {
      const BYTE* p = frame.data() + stride * static_cast<std::uint64_t>(y) + 3 * static_cast<std::uint64_t>(x);
      rgb += static_cast<char>(p[2]);
      rgb += static_cast<char>(p[1]);
      rgb += static_cast<char>(p[0]);
    }
  return rgb;
}

class AviFileTest : public ::testing::Test {
 protected:
  // Every fixture test runs with the library initialised; TearDown's AVIFileExit balances this
  // call.
  void SetUp() override {
    AVIFileInit();
    win::ScriptedUser::reset();
  }
  void TearDown() override {
    AVIFileExit();
    win::ScriptedUser::reset();
  }

  std::u16string path(std::string_view name) const { return folder_.wide(name); }
  std::string native(std::string_view name) const { return folder_.native(name).string(); }

  // Uses EXPECT rather than ASSERT, so a failed open is reported but still returns a ref holding
  // the pointer as the call left it.
  FileRef create(std::string_view name) {
    PAVIFILE file = nullptr;
    EXPECT_EQ(AVIFileOpenW(&file, path(name).c_str(), OF_CREATE | OF_WRITE, nullptr), AVIERR_OK);
    return FileRef(file);
  }
  FileRef open(std::string_view name) {
    PAVIFILE file = nullptr;
    // Opened for reading without denying sharing, so the probe helpers can read the same file
    // while it is open here.
    EXPECT_EQ(AVIFileOpenW(&file, path(name).c_str(), OF_READ | OF_SHARE_DENY_NONE, nullptr), AVIERR_OK);
    return FileRef(file);
  }
  // dwRate over dwScale gives 15 frames a second; the format is set right after the stream is
  // made, before any frame is written.
  static StreamRef addVideo(AviFileObject* file, const BITMAPINFOHEADER& format, DWORD handler) {
    AVISTREAMINFOW info;
    info.fccType = streamtypeVIDEO;
    info.fccHandler = handler;
    info.dwScale = 1;
    info.dwRate = 15;
    PAVISTREAM stream = nullptr;
    EXPECT_EQ(AVIFileCreateStreamW(file, &stream, &info), AVIERR_OK);
    EXPECT_EQ(AVIStreamSetFormat(stream, 0, &format, sizeof format), AVIERR_OK);
    return StreamRef(stream);
  }
  // dwScale and dwSampleSize are one block and dwRate is bytes per second, so the rate is blocks
  // per second: 8-bit mono at 8000 Hz gives 8000/1 = 8000 samples a second.
  static StreamRef addSound(AviFileObject* file, const PCMWAVEFORMAT& format) {
    AVISTREAMINFOW info;
    info.fccType = streamtypeAUDIO;
    info.dwScale = format.nBlockAlign;
    info.dwRate = format.nAvgBytesPerSec;
    info.dwSampleSize = format.nBlockAlign;
    PAVISTREAM stream = nullptr;
    EXPECT_EQ(AVIFileCreateStreamW(file, &stream, &info), AVIERR_OK);
    EXPECT_EQ(AVIStreamSetFormat(stream, 0, &format, sizeof format), AVIERR_OK);
    return StreamRef(stream);
  }
  // Frame i goes to position i as a single key frame holding the driver's frame i.
  static void writeFrames(AviStreamObject* stream, const BITMAPINFOHEADER& format, int count) {
    for (int i = 0; i < count; ++i) {
      const auto frame = syntheticFrame(static_cast<std::uint64_t>(i), format);
      ASSERT_EQ(AVIStreamWrite(stream, i, 1, frame.data(), static_cast<LONG>(frame.size()), AVIIF_KEYFRAME, nullptr,
                               nullptr),
                AVIERR_OK);
    }
  }
  // Writes `samples` samples in chunks of `perChunk`, the last holding the rest: 1000 in 300 gives
  // chunks at 0, 300, 600 and 900 of 300, 300, 300 and 100 samples. Each byte is its offset in the
  // whole stream masked to 8 bits, so a read can be checked from its start position whatever
  // chunks it crosses.
  static void writeRamp(AviStreamObject* stream, const PCMWAVEFORMAT& format, LONG samples, LONG perChunk) {
    for (LONG at = 0; at < samples; at += perChunk) {
      const LONG n = std::min(perChunk, samples - at);
      std::vector<BYTE> bytes(static_cast<std::size_t>(n) * format.nBlockAlign);
      for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>((at * format.nBlockAlign + i) & 0xFF);
      ASSERT_EQ(AVIStreamWrite(stream, at, n, bytes.data(), static_cast<LONG>(bytes.size()), AVIIF_KEYFRAME, nullptr,
                               nullptr),
                AVIERR_OK);
    }
  }

  // A file of `frames` synthetic 16×8 frames, opened for reading.
  FileRef writeRawVideo(std::string_view name, int frames) {
    // The refs in the inner block go before open is called, so writing has ended when the file is
    // opened again.
    const BITMAPINFOHEADER video = frameFormat(16, 8);
    {
      FileRef file = create(name);
      StreamRef v = addVideo(file.get(), video, 0);
      writeFrames(v.get(), video, frames);
    }
    return open(name);
  }
  // Takes the first video stream; a failed lookup is reported but a ref is still returned.
  static StreamRef videoOf(AviFileObject* file) {
    PAVISTREAM raw = nullptr;
    EXPECT_EQ(AVIFileGetStream(file, &raw, streamtypeVIDEO, 0), AVIERR_OK);
    return StreamRef(raw);
  }

  // Copies a stream through a compressed stream made with `options`, as a
  // compress run does, chunk by convenient chunk.
  static HRESULT copyCompressed(AviStreamObject* source, const AVICOMPRESSOPTIONS& options, AviFileObject* target) {
    PAVISTREAM made = nullptr;
    // If no compressed stream can be made, the copy returns that error before anything is created
    // in the target.
    if (const HRESULT r = AVIMakeCompressedStream(&made, source, &options, nullptr); r != AVIERR_OK) return r;
    const StreamRef compressed(made);
    // The target stream takes the compressed stream's own info, so its rate and handler follow the
    // compressor rather than the source.
    AVISTREAMINFOW info;
    EXPECT_EQ(AVIStreamInfoW(made, &info, sizeof info), AVIERR_OK);
    PAVISTREAM created = nullptr;
    EXPECT_EQ(AVIFileCreateStreamW(target, &created, &info), AVIERR_OK);
    const StreamRef out(created);
    LONG size = 0;
    // The format is read twice: first with no buffer to learn its size, then into a buffer of that
    // size.
    EXPECT_EQ(AVIStreamReadFormat(made, 0, nullptr, &size), AVIERR_OK);
    std::vector<BYTE> format(static_cast<std::size_t>(size));
    EXPECT_EQ(AVIStreamReadFormat(made, 0, format.data(), &size), AVIERR_OK);
    EXPECT_EQ(AVIStreamSetFormat(created, 0, format.data(), size), AVIERR_OK);
    // The end is recomputed each pass from start plus length, and `at` moves on by the samples
    // each read returned.
    for (LONG at = AVIStreamStart(made); at < AVIStreamStart(made) + AVIStreamLength(made);) {
      LONG bytes = 0, samples = 0;
      // A read with no buffer only reports the bytes and samples of the convenient chunk at `at`,
      // so the next read can size its buffer; any nonzero result stops the copy and is returned.
      if (const HRESULT r = AVIStreamRead(made, at, AVISTREAMREAD_CONVENIENT, nullptr, 0, &bytes, &samples); r) return r;
      std::vector<BYTE> chunk(static_cast<std::size_t>(bytes));
      if (const HRESULT r = AVIStreamRead(made, at, AVISTREAMREAD_CONVENIENT, chunk.data(), bytes, &bytes, &samples); r)
        return r;
      // The key frame flag is asked per position, so the target's index marks the same key frames
      // as the compressed stream.
      const DWORD flags = AVIStreamIsKeyFrame(made, at) ? AVIIF_KEYFRAME : 0;
      if (const HRESULT r = AVIStreamWrite(created, at, samples, chunk.data(), bytes, flags, nullptr, nullptr); r)
        return r;
      at += samples;
    }
    return AVIERR_OK;
  }

  ScratchFolder folder_;
};

TEST_F(AviFileTest, FramesAndSoundReadBackByOurReaderAndFfprobe) {
  const BITMAPINFOHEADER video = frameFormat(32, 16);
  // 8-bit mono, so one sample is one byte and each ramp byte equals its sample position modulo
  // 256.
  const PCMWAVEFORMAT sound = pcmFormat(1, 8000, 8);
  {
    FileRef file = create("plain.avi");
    StreamRef v = addVideo(file.get(), video, mmioFOURCC('D', 'I', 'B', ' '));
    StreamRef a = addSound(file.get(), sound);
    writeFrames(v.get(), video, 3);
    writeRamp(a.get(), sound, 1000, 300);
  }
  // Streams are probed in the order they were added: 0 is video, 1 is sound.
  const auto probe = qvtest::probeStreams(native("plain.avi"));
  EXPECT_EQ(probe.at("0.codec_type"), "video");
  EXPECT_EQ(probe.at("0.width"), "32");
  EXPECT_EQ(probe.at("0.height"), "16");
  EXPECT_EQ(probe.at("0.nb_frames"), "3");
  EXPECT_EQ(probe.at("1.codec_name"), "pcm_u8");
  EXPECT_EQ(probe.at("1.sample_rate"), "8000");
  EXPECT_EQ(probe.at("1.channels"), "1");
  const auto decoded = qvtest::decodeFramesRgb(native("plain.avi"));
  ASSERT_TRUE(decoded);
  std::string expected;
  // The expected decode is the three frames one after another, each turned into top-down RGB.
  for (int i = 0; i < 3; ++i) expected += asTopDownRgb(syntheticFrame(static_cast<std::uint64_t>(i), video), video);
  EXPECT_EQ(*decoded, expected);

  FileRef file = open("plain.avi");
  PAVISTREAM raw = nullptr;
  ASSERT_EQ(AVIFileGetStream(file.get(), &raw, streamtypeAUDIO, 0), AVIERR_OK);
  const StreamRef a(raw);
  // The length counts samples, the 1000 the ramp wrote in four chunks.
  EXPECT_EQ(AVIStreamLength(a.get()), 1000);
  // A run of samples spans the chunks it was written in.
  std::vector<BYTE> bytes(400);
  LONG got = 0, samples = 0;
  // Samples 250 to 649 cross the chunks that start at 0, 300 and 600.
  ASSERT_EQ(AVIStreamRead(a.get(), 250, 400, bytes.data(), 400, &got, &samples), AVIERR_OK);
  EXPECT_EQ(samples, 400);
  for (int i = 0; i < 400; ++i) ASSERT_EQ(bytes[static_cast<std::size_t>(i)], static_cast<BYTE>((250 + i) & 0xFF));
  // A convenient read ends with the chunk.
  ASSERT_EQ(AVIStreamRead(a.get(), 250, AVISTREAMREAD_CONVENIENT, nullptr, 0, &got, &samples), AVIERR_OK);
  // Position 250 lies in the chunk from 0 to 299, so a convenient read stops after 300 - 250 = 50
  // samples.
  EXPECT_EQ(samples, 50);
  // Position 1000 is one past the last sample, so there is no data there.
  EXPECT_EQ(AVIStreamRead(a.get(), 1000, 1, bytes.data(), 400, &got, &samples), AVIERR_NODATA);
  // 500 one-byte samples need 500 bytes, more than the 400 offered.
  EXPECT_EQ(AVIStreamRead(a.get(), 0, 500, bytes.data(), 400, &got, &samples), AVIERR_BUFFERTOOSMALL);
  PAVISTREAM none = nullptr;
  // Only one sound stream was added, so index 1 finds none.
  EXPECT_EQ(AVIFileGetStream(file.get(), &none, streamtypeAUDIO, 1), AVIERR_NODATA);
}

// Streams added after the first data need header room before it; sixty
// sound streams outgrow the room left at the front, so the chunks written
// so far are read back and moved up.
TEST_F(AviFileTest, StreamsAddedAfterDataMoveTheChunksUp) {
  const BITMAPINFOHEADER video = frameFormat(16, 8);
  // SCOPED_TRACE marks which stream count a failure came from; each count writes its own file.
  for (const int added : {30, 60}) {
    SCOPED_TRACE(added);
    const std::string name = "late" + std::to_string(added) + ".avi";
    {
      FileRef file = create(name);
      StreamRef v = addVideo(file.get(), video, 0);
      writeFrames(v.get(), video, 2);
      std::vector<StreamRef> more;
      for (int i = 0; i < added; ++i) {
        more.push_back(addSound(file.get(), pcmFormat(1, 8000, 8)));
        // Each new sound stream gets its ten samples at once, so data is written between every two
        // streams added.
        writeRamp(more.back().get(), pcmFormat(1, 8000, 8), 10, 10);
      }
    }
    const auto probe = qvtest::probeStreams(native(name));
    EXPECT_EQ(probe.at("0.nb_frames"), "2");
    // Sound streams follow the video at index 0, so the last one added sits at index `added`.
    EXPECT_EQ(probe.at(std::to_string(added) + ".codec_name"), "pcm_u8");
    const auto decoded = qvtest::decodeFramesRgb(native(name));
    ASSERT_TRUE(decoded);
    // The first frame, one of the chunks moved, must still decode exactly; 16 * 8 * 3 bytes is one
    // top-down RGB frame.
    EXPECT_EQ(decoded->substr(0, 16 * 8 * 3), asTopDownRgb(syntheticFrame(0, video), video));
  }
}

TEST_F(AviFileTest, MotionJpegStandsInForIndeoAndKeepsThePicture) {
  const BITMAPINFOHEADER video = frameFormat(64, 48);
  {
    FileRef file = create("raw.avi");
    StreamRef v = addVideo(file.get(), video, 0);
    writeFrames(v.get(), video, 4);
  }
  // Both handler codes must give a motion JPEG stream; apart from the code, only the output file
  // name differs.
  for (const FOURCC handler : {mmioFOURCC('I', 'V', '3', '2'), mmioFOURCC('M', 'J', 'P', 'G')}) {
    const std::string name = handler == mmioFOURCC('M', 'J', 'P', 'G') ? "mjpg.avi" : "iv32.avi";
    {
      FileRef in = open("raw.avi");
      PAVISTREAM raw = nullptr;
      ASSERT_EQ(AVIFileGetStream(in.get(), &raw, streamtypeVIDEO, 0), AVIERR_OK);
      const StreamRef source(raw);
      FileRef out = create(name);
      AVICOMPRESSOPTIONS options;
      options.fccType = streamtypeVIDEO;
      options.fccHandler = handler;
      options.dwQuality = 10000;
      ASSERT_EQ(copyCompressed(source.get(), options, out.get()), AVIERR_OK);
    }
    const auto probe = qvtest::probeStreams(native(name));
    EXPECT_EQ(probe.at("0.codec_name"), "mjpeg");
    EXPECT_EQ(probe.at("0.nb_frames"), "4");
    const auto decoded = qvtest::decodeFramesRgb(native(name));
    ASSERT_TRUE(decoded);
    // Four 64×48 frames at three bytes a pixel: 4 * 9216 = 36864 bytes.
    ASSERT_EQ(decoded->size(), 4u * 64 * 48 * 3);
    // Lossy, but each frame's counter band still spells its index.
    for (int i = 0; i < 4; ++i) {
      const std::string expected = asTopDownRgb(syntheticFrame(static_cast<std::uint64_t>(i), video), video);
      const std::string got = decoded->substr(static_cast<std::size_t>(i) * expected.size(), expected.size());
      // `far` counts bytes off by more than 64; fewer than one in fifty may be, which is under
      // 9216 / 50 = 184 per frame.
      int far = 0;
      for (std::size_t p = 0; p < got.size(); ++p)
        far += std::abs(static_cast<BYTE>(got[p]) - static_cast<BYTE>(expected[p])) > 64;
      EXPECT_LT(far, static_cast<int>(got.size() / 50)) << "frame " << i;
    }
  }
}

// Zip Motion Blocks: lossless, a key frame every so many frames and delta
// frames between, whichever order the frames are asked for in.
TEST_F(AviFileTest, ZipMotionBlocksKeepsEveryPixelAndMarksItsKeyFrames) {
  const BITMAPINFOHEADER video = frameFormat(64, 48);
  {
    FileRef file = create("raw.avi");
    StreamRef v = addVideo(file.get(), video, 0);
    writeFrames(v.get(), video, 10);
  }
  AVICOMPRESSOPTIONS options;
  options.fccType = streamtypeVIDEO;
  options.fccHandler = mmioFOURCC('Z', 'M', 'B', 'V');
  // Key frames every 4 with the flag set put key frames at 0, 4 and 8.
  options.dwKeyFrameEvery = 4;
  options.dwFlags = AVICOMPRESSF_KEYFRAMES;
  {
    FileRef in = open("raw.avi");
    const StreamRef source = videoOf(in.get());
    PAVISTREAM made = nullptr;
    ASSERT_EQ(AVIMakeCompressedStream(&made, source.get(), &options, nullptr), AVIERR_OK);
    const StreamRef compressed(made);
    std::string keys;
    // Position -1 lies before the stream and 10 one past its end; neither counts as a key frame.
    for (LONG at = -1; at <= 10; ++at) keys += AVIStreamIsKeyFrame(made, at) ? 'K' : '.';
    EXPECT_EQ(keys, ".K...K...K..") << "positions -1 to 10";
    // A delta frame asked for out of order is the same as in order.
    const auto frameAt = [&](LONG at) {
      LONG bytes = 0, samples = 0;
      EXPECT_EQ(AVIStreamRead(made, at, 1, nullptr, 0, &bytes, &samples), AVIERR_OK);
      std::vector<BYTE> frame(static_cast<std::size_t>(bytes));
      EXPECT_EQ(AVIStreamRead(made, at, 1, frame.data(), bytes, &bytes, &samples), AVIERR_OK);
      return frame;
    };
    // Frame 6 is read before any other frame. Reading 0 to 5 and then 6 again must give the same
    // bytes, so a delta frame does not depend on the order of reads.
    const auto sixthOutOfOrder = frameAt(6);
    for (LONG at = 0; at < 6; ++at) frameAt(at);
    EXPECT_EQ(frameAt(6), sixthOutOfOrder);
    FileRef out = create("zmbv.avi");
    // A second compressed stream is made from the same source and options and copied to the file.
    ASSERT_EQ(copyCompressed(source.get(), options, out.get()), AVIERR_OK);
  }
  {
    FileRef in = open("zmbv.avi");
    const StreamRef back = videoOf(in.get());
    std::string keys;
    // Read back from the written file, the key frames come from the flags copyCompressed wrote.
    for (LONG at = 0; at < 10; ++at) keys += AVIStreamIsKeyFrame(back.get(), at) ? 'K' : '.';
    EXPECT_EQ(keys, "K...K...K.") << "as the index of the file says";
  }
  const auto probe = qvtest::probeStreams(native("zmbv.avi"));
  EXPECT_EQ(probe.at("0.codec_name"), "zmbv");
  EXPECT_EQ(probe.at("0.nb_frames"), "10");
  const auto decoded = qvtest::decodeFramesRgb(native("zmbv.avi"));
  ASSERT_TRUE(decoded);
  std::string expected;
  for (int i = 0; i < 10; ++i) expected += asTopDownRgb(syntheticFrame(static_cast<std::uint64_t>(i), video), video);
  // Comparing with EXPECT_TRUE reports a mismatch without printing both 92160-byte strings.
  EXPECT_TRUE(*decoded == expected) << "every pixel of every frame";
}

// A handler with no compressor behind it gives AVIERR_NOCOMPRESSOR and leaves the out pointer
// null.
TEST_F(AviFileTest, CompressedStreamRefusesCodecsThatAreNotInstalled) {
  FileRef in = writeRawVideo("raw.avi", 1);
  const StreamRef source = videoOf(in.get());
  AVICOMPRESSOPTIONS options;
  options.fccType = streamtypeVIDEO;
  options.fccHandler = mmioFOURCC('X', 'V', 'I', 'D');
  PAVISTREAM made = nullptr;
  EXPECT_EQ(AVIMakeCompressedStream(&made, source.get(), &options, nullptr), AVIERR_NOCOMPRESSOR);
  EXPECT_EQ(made, nullptr);
}

TEST_F(AviFileTest, SoundIsConvertedToTheAskedPcmFormat) {
  const PCMWAVEFORMAT stereo = pcmFormat(2, 11025, 8);
  {
    FileRef file = create("stereo.avi");
    StreamRef a = addSound(file.get(), stereo);
    // Left channel silent, right channel full: the mono mix is half way.
    std::vector<BYTE> bytes(2 * 11025);
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
      // Left 128 and right 255 mix to (128 + 255) / 2 = 191.5, hence the check for 191 within one.
      bytes[i] = 128;
      bytes[i + 1] = 255;
    }
    ASSERT_EQ(AVIStreamWrite(a.get(), 0, 11025, bytes.data(), static_cast<LONG>(bytes.size()), AVIIF_KEYFRAME, nullptr,
                             nullptr),
              AVIERR_OK);
  }
  {
    FileRef in = open("stereo.avi");
    PAVISTREAM raw = nullptr;
    ASSERT_EQ(AVIFileGetStream(in.get(), &raw, streamtypeAUDIO, 0), AVIERR_OK);
    const StreamRef source(raw);
    FileRef out = create("mono.avi");
    // Only the target format is given. The source is 11025 Hz stereo, so the copy changes both the
    // rate and the channel count.
    PCMWAVEFORMAT mono = pcmFormat(1, 8000, 8);
    AVICOMPRESSOPTIONS options;
    options.fccType = streamtypeAUDIO;
    options.lpFormat = &mono;
    options.cbFormat = sizeof mono;
    ASSERT_EQ(copyCompressed(source.get(), options, out.get()), AVIERR_OK);
  }
  const auto probe = qvtest::probeStreams(native("mono.avi"));
  EXPECT_EQ(probe.at("0.codec_name"), "pcm_u8");
  EXPECT_EQ(probe.at("0.sample_rate"), "8000");
  EXPECT_EQ(probe.at("0.channels"), "1");
  const auto samples = qvtest::decodeSoundU8(native("mono.avi"));
  ASSERT_TRUE(samples);
  ASSERT_EQ(samples->size(), 8000u);  // one second, as the source
  for (const char s : *samples) ASSERT_NEAR(static_cast<BYTE>(s), 191, 1);
}

TEST_F(AviFileTest, CreatingRefusesAnExistingNameOrALink) {
  // An existing file with content "x" takes one name, and a link to an absent path takes the
  // other.
  folder_.writeFile("taken.avi", "x");
  ASSERT_EQ(::symlink(native("elsewhere").c_str(), native("link.avi").c_str()), 0);
  for (const char* name : {"taken.avi", "link.avi"}) {
    PAVIFILE file = nullptr;
    // Both creates must fail as AVIERR_FILEOPEN and leave the out pointer null.
    EXPECT_EQ(AVIFileOpenW(&file, path(name).c_str(), OF_CREATE | OF_WRITE, nullptr), AVIERR_FILEOPEN) << name;
    EXPECT_EQ(file, nullptr);
  }
  // Following the link would have made "elsewhere"; it must not exist, and the taken file keeps
  // its byte.
  EXPECT_FALSE(std::filesystem::exists(folder_.native("elsewhere")));
  EXPECT_EQ(folder_.readFile("taken.avi"), "x");
  {
    FileRef made = create("private.avi");
  }
  struct stat info {};
  ASSERT_EQ(::stat(native("private.avi").c_str(), &info), 0);
  // A newly created file gets owner read and write permissions only.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(AviFileTest, ReadingAFileWithoutIndexWalksItsChunks) {
  const BITMAPINFOHEADER video = frameFormat(16, 8);
  {
    FileRef file = create("whole.avi");
    StreamRef v = addVideo(file.get(), video, 0);
    writeFrames(v.get(), video, 3);
  }
  // Cut the index off, as a capture that ended early leaves a file.
  const auto bytes = folder_.readFile("whole.avi");
  // rfind finds the last "idx1" tag, and everything from it on is dropped.
  const auto index = bytes.rfind("idx1");
  ASSERT_NE(index, std::string::npos);
  folder_.writeFile("cut.avi", bytes.substr(0, index));
  FileRef file = open("cut.avi");
  PAVISTREAM raw = nullptr;
  ASSERT_EQ(AVIFileGetStream(file.get(), &raw, streamtypeVIDEO, 0), AVIERR_OK);
  const StreamRef v(raw);
  // The length of 3 and frame 2's bytes are recovered without the index.
  EXPECT_EQ(AVIStreamLength(v.get()), 3);
  std::vector<BYTE> frame(video.biSizeImage);
  LONG got = 0;
  ASSERT_EQ(AVIStreamRead(v.get(), 2, 1, frame.data(), static_cast<LONG>(frame.size()), &got, nullptr), AVIERR_OK);
  EXPECT_EQ(frame, syntheticFrame(2, video));
}

TEST_F(AviFileTest, NotAnAviFileIsABadFormat) {
  using namespace std::string_literals;
  // The first file carries a RIFF header with a WAVE form in place of an AVI one; the second stops
  // after the four-byte tag.
  folder_.writeFile("text.avi", "RIFF\x04\0\0\0WAVEfmt "s);
  folder_.writeFile("short.avi", "RIFF");
  PAVIFILE file = nullptr;
  EXPECT_EQ(AVIFileOpenW(&file, path("text.avi").c_str(), OF_READ, nullptr), AVIERR_BADFORMAT);
  EXPECT_EQ(AVIFileOpenW(&file, path("short.avi").c_str(), OF_READ, nullptr), AVIERR_BADFORMAT);
  // A missing file is an open error, not a format error.
  EXPECT_EQ(AVIFileOpenW(&file, path("missing.avi").c_str(), OF_READ, nullptr), AVIERR_FILEOPEN);
}

TEST_F(AviFileTest, SaveOptionsAskTheScriptedUser) {
  FileRef in = writeRawVideo("raw.avi", 1);
  const StreamRef source = videoOf(in.get());
  AVICOMPRESSOPTIONS options;
  AVICOMPRESSOPTIONS* list[1] = {&options};
  PAVISTREAM streams[1] = {source.get()};
  // Queues one answer for the compression dialog: handler MJPG at quality 7500.
  win::ScriptedUser::chooseCompression(u"MJPG", 7500);
  // Returns 1 when the scripted user chose, filling the options of the one stream; the owner and
  // flags are recorded with the call.
  EXPECT_EQ(AVISaveOptions(0x1234, 7, 1, streams, list), 1);
  EXPECT_EQ(options.fccType, streamtypeVIDEO);
  EXPECT_EQ(options.fccHandler, mmioFOURCC('M', 'J', 'P', 'G'));
  EXPECT_EQ(options.dwQuality, 7500u);
  EXPECT_EQ(options.dwFlags & AVICOMPRESSF_KEYFRAMES, 0u) << "no spacing chosen";
  EXPECT_EQ(AVISaveOptions(0x1234, 7, 1, streams, list), 0);  // nothing queued: cancelled
  const auto calls = win::ScriptedUser::calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].dialog, win::ScriptedUser::Dialog::Compression);
  EXPECT_EQ(calls[0].owner, 0x1234u);
  EXPECT_EQ(calls[0].flags, 7u);
  EXPECT_EQ(calls[0].result, u"MJPG");
  // The cancelled call is recorded with an empty result.
  EXPECT_EQ(calls[1].result, u"");

  // A key frame spacing counts only where the dialog offered the choice.
  for (const UINT flags : {7u, 6u}) {
    SCOPED_TRACE(flags);
    // Options are cleared each pass, so a spacing from the first pass cannot pass the second.
    options = AVICOMPRESSOPTIONS{};
    win::ScriptedUser::chooseCompression(u"ZMBV", 10000, 4);
    EXPECT_EQ(AVISaveOptions(0x1234, flags, 1, streams, list), 1);
    const bool offered = (flags & ICMF_CHOOSE_KEYFRAME) != 0;
    EXPECT_EQ(options.dwKeyFrameEvery, offered ? 4u : 0u);
    EXPECT_EQ((options.dwFlags & AVICOMPRESSF_KEYFRAMES) != 0, offered);
  }
}

// A plain TEST with no fixture, so nothing initialises the library first. An open fails with
// AVIERR_ERROR until AVIFileInit, after which a missing file gives AVIERR_FILEOPEN, and
// AVIFileExit brings the user count back to 0.
TEST(AviFileLibrary, FilesOpenOnlyWhileTheLibraryIsInitialised) {
  ASSERT_EQ(aviFileLibraryUsers(), 0);
  PAVIFILE file = nullptr;
  EXPECT_EQ(AVIFileOpenW(&file, u"/nonexistent.avi", OF_READ, nullptr), AVIERR_ERROR);
  AVIFileInit();
  EXPECT_EQ(AVIFileOpenW(&file, u"/nonexistent.avi", OF_READ, nullptr), AVIERR_FILEOPEN);
  AVIFileExit();
  EXPECT_EQ(aviFileLibraryUsers(), 0);
}

}  // namespace
