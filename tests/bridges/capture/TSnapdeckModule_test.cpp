/*
 * Runs the capture bridge against the real capture module in the deliverables folder. Scripted
 * clicks and keys stand in for the user, and the test fills the clipboard itself. The tests check
 * that a captured window or a clipboard picture becomes a JPEG file in the test's temporary
 * folder. They also check that upload hands the latest file to the uploader and that a later empty
 * result clears it.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "bridges/TSnapdeck.h"
#include "modules/capture/CaptureTypes.h"
#include "platform/fb/testing/PageObject.h"
#include "platform/fb/testing/TestBrowserHost.h"
#include "platform/base/utf.h"
#include "platform/gui/ClipboardImages.h"
#include "platform/win/Clipboard.h"
#include "tests/bridges/CountingUploader.h"
#include "tests/capture/CaptureTestSupport.h"

// The capture bridge over the real capture module, loaded from beside the
// plug-in file in the build's deliverables folder, with the scripted user
// choosing what to capture.
namespace {

using namespace win;

class SnapdeckModuleTest : public snapdeck::testing::CaptureTest {
 protected:
  // Converts the member's UTF-16 answer to UTF-8, the form the path checks use.
  std::string call(const std::string& member, FB::VariantList args = {}) {
    return base::wideToUtf8(snapdeck->invoke(member, args).convert_cast<std::u16string>());
  }
  // An options object with nodialog true, so capture takes the flags export.
  FB::VariantList noDialog() {
    auto options = FB::testing::PageObject::create(host);
    options->set("nodialog", true);
    return {FB::variant(FB::JSObjectPtr(options))};
  }

  std::shared_ptr<FB::testing::TestBrowserHost> host = FB::testing::TestBrowserHost::create();
  std::shared_ptr<CountingUploader> uploader = std::make_shared<CountingUploader>();
  std::shared_ptr<TSnapdeck> snapdeck = std::make_shared<TSnapdeck>(QV_DIST_DIR "/npQVPlugin.so", uploader);
};

TEST_F(SnapdeckModuleTest, CapturedWindowReachesThePageAndTheUploads) {
  EXPECT_EQ(snapdeck->getProperty("supportCapture"), FB::variant(true));
  EXPECT_EQ(snapdeck->getProperty("supportClipboard"), FB::variant(true));

  // The input is queued before capture runs, which then consumes it. The check below expects a 160
  // by 120 image.
  ScriptedInput::click(150, 40);  // the application window
  ScriptedInput::key(VK_RETURN);
  const std::string path = call("capture", noDialog());
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(std::filesystem::path(path).parent_path(), temp_);
  EXPECT_EQ(identify(path), "160 120 JPEG");
  EXPECT_EQ(snapdeck->invoke("upload", {}), FB::variant(FB::VariantList{std::uint64_t{0}}));
  EXPECT_EQ(uploader->added, (std::vector<std::u16string>{base::utf8ToWide(path)}));

  // A clipboard without a picture forgets the capture: nothing more to upload.
  Clipboard::reset();
  EXPECT_EQ(call("clipboard"), "");
  EXPECT_EQ(snapdeck->invoke("upload", {}), FB::variant(FB::VariantList{}));
  EXPECT_EQ(uploader->added.size(), 1u);

  // Releasing the bridge leaves the image file in place.
  snapdeck.reset();
  EXPECT_TRUE(std::filesystem::exists(path)) << "capture images are never deleted";
}

TEST_F(SnapdeckModuleTest, ClipboardPictureBecomesAnImageFile) {
  Clipboard::reset();
  // A 4 by 3 bitmap, with all 12 pixels the same value, must come back as a 4 by 3 JPEG.
  ClipboardImages::putBitmap(4, 3, std::vector<std::uint32_t>(12, 0x00FF2040));
  const std::string path = call("clipboard");
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(std::filesystem::path(path).parent_path(), temp_);
  EXPECT_EQ(identify(path), "4 3 JPEG");
  EXPECT_EQ(snapdeck->invoke("upload", {}), FB::variant(FB::VariantList{std::uint64_t{0}}));
  // Leaves the clipboard empty after the test.
  Clipboard::reset();
}

}  // namespace
