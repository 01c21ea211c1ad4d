/*
 * Drives the sound and video recorder bridges the way a page would, over recording modules of the
 * tests' own placed beside a scratch plug-in path. Each module's call log is read back through its
 * testCalls export. Each entry ends in "@n", the number of the recorder the call reached, so a
 * test can tell which bridge made a call and when its recorder was destroyed. The tests check
 * member order, how init turns a page object into module arguments, that texts and results pass
 * through, the upload of a produced file, and the empty answers a bridge gives when its module
 * lacks the exports.
 */
#include <gtest/gtest.h>

#include "bridges/TSoundRecorder.h"
#include "bridges/TVideoRecorder.h"
#include "platform/fb/testing/PageObject.h"
#include "platform/fb/testing/TestBrowserHost.h"
#include "tests/bridges/CountingUploader.h"
#include "tests/bridges/ModuleFolder.h"

namespace {

// Both bridges over modules of the tests' own that record every call.
class RecorderBridgeTest : public ::testing::Test {
 protected:
  // The modules must be in place before any bridge member runs; bridges are only made inside each
  // test, after this.
  void SetUp() override {
    modules.place(QV_SOUND_MODULE, QV_TONETRAP_FILE);
    modules.place(QV_VIDEO_MODULE, QV_FILMTRAP_FILE);
    soundCalls = modules.control<const char*()>(QV_TONETRAP_FILE, "testCalls");
    videoCalls = modules.control<const char*()>(QV_FILMTRAP_FILE, "testCalls");
    ASSERT_TRUE(soundCalls && videoCalls);
  }
  // Builds a page-side object holding the given members, used as the single argument of init.
  FB::JSObjectPtr options(std::vector<std::pair<std::string, FB::variant>> members) {
    auto page = FB::testing::PageObject::create(host);
    for (auto& [name, value] : members) page->set(name, value);
    return page;
  }
  // Each call makes a new bridge, so a test that holds two gets two separate recorders.
  std::shared_ptr<TSoundRecorder> sound() { return std::make_shared<TSoundRecorder>(modules.pluginPath(), uploader); }
  std::shared_ptr<TVideoRecorder> video() { return std::make_shared<TVideoRecorder>(modules.pluginPath(), uploader); }

  std::shared_ptr<FB::testing::TestBrowserHost> host = FB::testing::TestBrowserHost::create();
  ModuleFolder modules;
  std::shared_ptr<CountingUploader> uploader = std::make_shared<CountingUploader>();
  const char* (*soundCalls)() = nullptr;
  const char* (*videoCalls)() = nullptr;
};

TEST_F(RecorderBridgeTest, MembersInOrder) {
  EXPECT_EQ(sound()->getMemberNames(),
            (std::vector<std::string>{"wavDeviceNum", "state", "errorInfo", "filename", "init", "wavDeviceDesc",
                                      "start", "stop", "pause", "closeAll", "upload"}));
  EXPECT_EQ(video()->getMemberNames(),
            (std::vector<std::string>{"wavDeviceNum", "capDeviceNum", "state", "errorInfo", "filename", "init",
                                      "wavDeviceDesc", "capDeviceDesc", "start", "stop", "enableAudio", "compress",
                                      "closeAll", "upload"}));
}

TEST_F(RecorderBridgeTest, InitReadsKeysWithDefaultsAndNeedsTheDevices) {
  auto s = sound();
  auto v = video();
  // These are refused before the module is reached: no argument, an object without wavidx, and a
  // negative wavidx. The empty logs checked below show that no module init ran.
  const FB::VariantList refused[] = {{}, {options({})}, {options({{"size", 1}})}, {options({{"wavidx", -1}})}};
  for (const auto& args : refused) {
    EXPECT_EQ(s->invoke("init", args), FB::variant(false));
    EXPECT_EQ(v->invoke("init", args), FB::variant(false));
  }
  // wavidx alone is enough for the sound bridge but not for the video one.
  EXPECT_EQ(v->invoke("init", {options({{"wavidx", 0}})}), FB::variant(false)) << "capidx is required too";
  // The last refused sound call had wavidx -1, so a negative index is reported as a missing
  // option.
  EXPECT_EQ(s->getProperty("errorInfo"), FB::variant(std::u16string(u"TSoundRecorder::init Missing Option wavidx")));
  EXPECT_EQ(v->getProperty("errorInfo"), FB::variant(std::u16string(u"TVideoRecorder::init Missing Option capidx")));
  EXPECT_STREQ(soundCalls(), "");
  EXPECT_STREQ(videoCalls(), "");

  // Sound init logs size,recordtime,wavidx. With only wavidx 0, the defaults give "0,100,0". In
  // the next call the string "1" is read as 1, and "Size" is a different key from "size", so it
  // logs "3,5,1".
  EXPECT_EQ(s->invoke("init", {options({{"wavidx", 0}})}), FB::variant(true));
  EXPECT_EQ(s->invoke("init", {options({{"wavidx", "1"}, {"size", 3}, {"recordtime", 5}, {"Size", 2}})}),
            FB::variant(true));
  // The call is still logged; only the module's answer turns the result to false.
  EXPECT_EQ(s->invoke("init", {options({{"wavidx", 9}})}), FB::variant(false)) << "the module's 3 is a failure";
  EXPECT_STREQ(soundCalls(), "init 0,100,0@1;init 3,5,1@1;init 0,100,9@1;");

  // Video init logs recordtime,size,wavidx,capidx, with defaults 40 and 2. Keys may come in any
  // order: the second call logs "7,0,1,9" and returns false for capidx 9.
  EXPECT_EQ(v->invoke("init", {options({{"wavidx", 0}, {"capidx", 0}})}), FB::variant(true));
  EXPECT_EQ(v->invoke("init", {options({{"capidx", 9}, {"wavidx", 1}, {"size", 0}, {"recordtime", 7}})}),
            FB::variant(false));
  EXPECT_STREQ(videoCalls(), "init 40,2,0,0@1;init 7,0,1,9@1;");
  // A value that is not a number is thrown to the page as a script error instead of returning
  // false.
  EXPECT_THROW(s->invoke("init", {options({{"wavidx", "not a number"}})}), FB::script_error);
}

// A device description needs no init before it.
TEST_F(RecorderBridgeTest, ADescriptionMayBeTheFirstCall) {
  EXPECT_EQ(sound()->invoke("wavDeviceDesc", {0}), FB::variant(std::u16string(u"Microphone 0")));
  EXPECT_EQ(video()->invoke("capDeviceDesc", {0}), FB::variant(std::u16string(u"Camera \u00e9")));
}

TEST_F(RecorderBridgeTest, CallsReachTheirExportsAndTextsComeBack) {
  auto s = sound();
  // An index past the device count gives an empty string instead of failing.
  EXPECT_EQ(s->getProperty("wavDeviceNum"), FB::variant(2));
  EXPECT_EQ(s->invoke("wavDeviceDesc", {1}), FB::variant(std::u16string(u"Microphone 1")));
  EXPECT_EQ(s->invoke("wavDeviceDesc", {5}), FB::variant(std::u16string()));
  // errorInfo passes the module's text through, with its non-ASCII letter intact.
  EXPECT_EQ(s->getProperty("errorInfo"), FB::variant(std::u16string(u"Invalid State in Stop,0\u00e9")));
  EXPECT_EQ(s->invoke("start", {}), FB::variant(true));
  EXPECT_EQ(s->invoke("pause", {}), FB::variant(true));
  EXPECT_EQ(s->invoke("stop", {}), FB::variant(false));
  EXPECT_EQ(s->invoke("closeAll", {}), FB::variant(true));
  // Property reads and descriptions leave no log entry; only the four control calls do.
  EXPECT_STREQ(soundCalls(), "start@1;pause@1;stop@1;closeAll@1;");

  auto v = video();
  EXPECT_EQ(v->getProperty("wavDeviceNum"), FB::variant(1));
  EXPECT_EQ(v->getProperty("capDeviceNum"), FB::variant(3));
  EXPECT_EQ(v->invoke("capDeviceDesc", {0}), FB::variant(std::u16string(u"Camera \u00e9")));
  EXPECT_EQ(v->invoke("wavDeviceDesc", {0}), FB::variant(std::u16string(u"Line in")));
  // Each bool reaches the module as its own call: false logs "audio off" and true logs "compress
  // select".
  EXPECT_EQ(v->invoke("enableAudio", {false}), FB::variant(false));
  EXPECT_EQ(v->invoke("compress", {true}), FB::variant(true));
  EXPECT_STREQ(videoCalls(), "audio off@1;compress select@1;");
}

TEST_F(RecorderBridgeTest, ResultIsUploadedOnlyWhenTheModuleGivesOne) {
  // These exports make the module report state 4 and a result path, as after a finished recording.
  auto setResult = modules.control<void(const char16_t*)>(QV_TONETRAP_FILE, "testSetResult");
  auto setState = modules.control<void(int)>(QV_TONETRAP_FILE, "testSetState");
  auto s = sound();
  // Before any result, filename is empty and upload adds nothing, returning an empty list.
  EXPECT_EQ(s->getProperty("filename"), FB::variant(std::u16string()));
  EXPECT_EQ(s->invoke("upload", {}), FB::variant(FB::VariantList{}));
  setState(4);
  setResult(u"/tmp/Snd1A.tmp1.wav");
  EXPECT_EQ(s->getProperty("state"), FB::variant(4));
  EXPECT_EQ(s->getProperty("filename"), FB::variant(std::u16string(u"/tmp/Snd1A.tmp1.wav")));
  // The returned list holds the index the uploader gave the path, 0 for its first item.
  EXPECT_EQ(s->invoke("upload", {}), FB::variant(FB::VariantList{std::uint64_t{0}}));
  EXPECT_EQ(uploader->added, (std::vector<std::u16string>{u"/tmp/Snd1A.tmp1.wav"}));
}

TEST_F(RecorderBridgeTest, EachBridgeHasItsOwnRecorderDestroyedWithIt) {
  auto first = sound();
  auto second = sound();
  // start makes each bridge's recorder, numbered 1 and 2 in order of use.
  first->invoke("start", {});
  second->invoke("start", {});
  // Releasing a bridge destroys only its own recorder, at once.
  first.reset();
  EXPECT_STREQ(soundCalls(), "start@1;start@2;destroy@1;");
  second.reset();
  EXPECT_STREQ(soundCalls(), "start@1;start@2;destroy@1;destroy@2;");
  // A bridge that is never used makes no recorder, so releasing it logs nothing.
  auto unused = video();
  unused.reset();
  EXPECT_STREQ(videoCalls(), "") << "no recorder was made, none is destroyed";
}

// Only the sound module's file name is filled here, and the video module is absent altogether.
// Both bridges must then answer every member with its empty result.
TEST(RecorderBridgeWithoutModule, EveryMemberGivesItsEmptyResult) {
  ModuleFolder modules;
  modules.place(QV_ANSWER_MODULE, QV_TONETRAP_FILE);  // a library without the exports
  auto host = FB::testing::TestBrowserHost::create();
  auto page = FB::testing::PageObject::create(host);
  // Both keys init needs are present, so the refusal below comes only from the missing exports.
  page->set("wavidx", 0).set("capidx", 0);
  auto uploader = std::make_shared<CountingUploader>();
  for (FB::JSAPIPtr bridge : {FB::JSAPIPtr(std::make_shared<TSoundRecorder>(modules.pluginPath(), uploader)),
                              FB::JSAPIPtr(std::make_shared<TVideoRecorder>(modules.pluginPath(), uploader))}) {
    EXPECT_EQ(bridge->getProperty("state"), FB::variant(0));
    EXPECT_EQ(bridge->getProperty("wavDeviceNum"), FB::variant(0));
    EXPECT_EQ(bridge->getProperty("errorInfo"), FB::variant(std::u16string()));
    EXPECT_EQ(bridge->invoke("wavDeviceDesc", {0}), FB::variant(std::u16string()));
    EXPECT_EQ(bridge->invoke("init", {FB::variant(FB::JSObjectPtr(page))}), FB::variant(false));
    EXPECT_EQ(bridge->invoke("start", {}), FB::variant(false));
    EXPECT_EQ(bridge->invoke("upload", {}), FB::variant(FB::VariantList{}));
  }
  // Neither bridge handed anything to the uploader.
  EXPECT_TRUE(uploader->added.empty());
}

}  // namespace
