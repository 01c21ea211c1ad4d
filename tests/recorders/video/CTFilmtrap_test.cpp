/*
 * Drives a CTFilmtrap object directly, through its COM-style getters and methods, against the fake
 * capture clock and devices that VideoTest provides. Every call answers S_OK, so the tests read
 * outcomes from get_State and get_GetLastError rather than from return values. A recording moves
 * through states 1, 2, 3 and, after Compress, 5; the output path and Base64 content stay empty
 * until that last state. The string helper wraps each BSTR getter so tests can compare its text,
 * or its absence, in one expression.
 */
#include "modules/recorders/video/CTFilmtrap.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/utf.h"
#include "tests/recorders/video/VideoTestSupport.h"
#include "tests/support/Oracle.h"

namespace {

using namespace std::chrono_literals;
using win::S_OK;

class CTFilmtrapTest : public qvtest::VideoTest {
 protected:
  // The object is destroyed before the base TearDown runs; left to member destruction it would
  // outlive the fixture environment it was built against.
  void TearDown() override {
    object_.reset();
    VideoTest::TearDown();
  }
  // Calls any BSTR getter through a member pointer; BSTR here compares against std::nullopt, so a
  // getter may hand back no string at all.
  std::optional<std::u16string> string(win::HRESULT (CTFilmtrap::*get)(CTFilmtrap::BSTR*)) {
    CTFilmtrap::BSTR text;
    EXPECT_EQ(((*object_).*get)(&text), S_OK);
    return text;
  }
  win::LONG state() {
    // Preset to -1 so a getter that fails without writing shows as -1, not as a real state.
    win::LONG value = -1;
    EXPECT_EQ(object_->get_State(&value), S_OK);
    return value;
  }

  std::unique_ptr<CTFilmtrap> object_ = std::make_unique<CTFilmtrap>();
};

TEST_F(CTFilmtrapTest, ARecordingGivesItsPathAndBase64ContentOnlyOnceCompressed) {
  EXPECT_EQ(string(&CTFilmtrap::get_ContentType), u"video/x-msvideo");
  EXPECT_EQ(string(&CTFilmtrap::get_Content), u"");
  EXPECT_EQ(string(&CTFilmtrap::get_OutputFilePath), u"");
  EXPECT_EQ(object_->Init(1, 0), S_OK);
  EXPECT_EQ(state(), 1);
  EXPECT_EQ(object_->Record(), S_OK);
  ASSERT_TRUE(qvtest::eventually([&] { return state() == 2; }));
  // Advancing the fake capture clock one second is what lets the capture finish and reach state 3.
  media::CaptureClock::advance(1s);
  ASSERT_TRUE(qvtest::eventually([&] { return state() == 3; }));
  // At state 3 there is still no output path; it appears only after compression.
  EXPECT_EQ(string(&CTFilmtrap::get_OutputFilePath), u"");
  EXPECT_EQ(object_->Compress(), S_OK);
  ASSERT_TRUE(qvtest::eventually([&] { return state() == 5; }));
  EXPECT_EQ(string(&CTFilmtrap::get_ContentType), u"video/x-msvideo");

  const auto path = string(&CTFilmtrap::get_OutputFilePath);
  ASSERT_TRUE(path && !path->empty());
  std::ifstream file(base::wideToUtf8(*path), std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(file), {});
  const auto content = string(&CTFilmtrap::get_Content);
  ASSERT_TRUE(content);
  // Python's decoder gives back the file, the line breaks skipped.
  const auto decoded = qvtest::python("out=base64.b64decode(data.replace(b'\\r\\n',b''),validate=True)",
                                      base::wideToUtf8(*content));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, bytes);
  // The content is broken into lines, the first CRLF coming after 76 characters.
  EXPECT_EQ(content->find(u"\r\n"), 76u);

  EXPECT_EQ(object_->CloseAll(), S_OK);
  // CloseAll returns the object to state 0 and clears the content.
  EXPECT_EQ(state(), 0);
  EXPECT_EQ(string(&CTFilmtrap::get_Content), u"");
}

TEST_F(CTFilmtrapTest, FailuresAnswerSuccessAndShowInStateAndLastError) {
  // The second Init argument 7 is rejected as a cap size, as the message shows, and the state
  // stays 0.
  EXPECT_EQ(object_->Init(10, 7), S_OK);
  EXPECT_EQ(state(), 0);
  EXPECT_EQ(string(&CTFilmtrap::get_GetLastError), u"Invalid CapSize,7");
  EXPECT_EQ(object_->Stop(), S_OK);
  EXPECT_EQ(string(&CTFilmtrap::get_GetLastError), u"Invalid VDO State in Stop,0");
  EXPECT_EQ(object_->EnableAudio(1), S_OK);
  EXPECT_EQ(object_->CompressWithMethodSelect(), S_OK);
  EXPECT_EQ(string(&CTFilmtrap::get_GetLastError), u"Invalid VDO State in Compress,0");
  // Init2 gets as far as state 1 even though the driver connection for the last argument, 3,
  // fails.
  EXPECT_EQ(object_->Init2(10, 0, -1, 3), S_OK);
  EXPECT_EQ(string(&CTFilmtrap::get_GetLastError), u"Can't connect video driver,3");
  EXPECT_EQ(state(), 1);
}

TEST_F(CTFilmtrapTest, DevicesAreCountedAndNamedWithNullForNoDevice) {
  media::WaveInDevices::setDevices({u"Desk microphone"});
  win::LONG count = 0;
  EXPECT_EQ(object_->get_waveDeviceCount(&count), S_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(object_->get_capDeviceCount(&count), S_OK);
  EXPECT_EQ(count, 1);
  // Preset to a value so each call is seen to overwrite it, either with a name or with null.
  CTFilmtrap::BSTR name = u"unset";
  EXPECT_EQ(object_->get_waveDeviceInfo(0, &name), S_OK);
  EXPECT_EQ(name, u"Desk microphone");
  // Both -1 and an index past the single device give null rather than a name.
  EXPECT_EQ(object_->get_waveDeviceInfo(-1, &name), S_OK);
  EXPECT_EQ(name, std::nullopt);
  EXPECT_EQ(object_->get_waveDeviceInfo(1, &name), S_OK);
  EXPECT_EQ(name, std::nullopt);
  EXPECT_EQ(object_->get_capDeviceInfo(0, &name), S_OK);
  // One capture device is there even though none was installed; it is named "Synthetic Camera".
  EXPECT_EQ(name, u"Synthetic Camera");
  EXPECT_EQ(object_->get_capDeviceInfo(1, &name), S_OK);
  EXPECT_EQ(name, std::nullopt);
}

}  // namespace
