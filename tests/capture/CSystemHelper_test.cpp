#include <sys/wait.h>
#include <unistd.h>

#include "modules/capture/CSystemHelper.h"
#include "tests/capture/CaptureTestSupport.h"

namespace snapdeck::testing {
namespace {

using namespace win;

using SystemHelperTest = CaptureTest;

TEST_F(SystemHelperTest, BusyFlagIsSharedWithOtherProcesses) {
  sharedSysHelp()->busy = 0;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    CSystemHelper().SetCapturing(1);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(sharedSysHelp()->busy, 1);
  CSystemHelper().SetCapturing(0);
  EXPECT_EQ(sharedSysHelp()->busy, 0);
}

TEST_F(SystemHelperTest, ReleaseTellsTheNotifyWindowAndKeepsAHookItCannotRemove) {
  SYSHELP* record = sharedSysHelp();
  *record = SYSHELP{};  // the record outlives processes: start clean
  {
    CSystemHelper helper;
    EXPECT_EQ(helper.Release(), 1);  // nothing stored
  }
  record->notifyWindow = app;
  record->hook = 0x1234;
  record->spare = 7;
  EXPECT_EQ(CSystemHelper().Release(), 0);  // released twice: by the call and the destructor
  MSG msg;
  int told = 0;
  while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) {
    if (msg.hwnd == app && msg.message == CSystemHelper::kReleasedMessage && msg.wParam == 0 && msg.lParam == 0) ++told;
    DispatchMessageW(&msg);
  }
  EXPECT_EQ(told, 2);
  EXPECT_EQ(record->hook, 0x1234u);  // no such hook here: unhooking fails, nothing is cleared
  EXPECT_EQ(record->spare, 7u);
  *record = SYSHELP{};
}

}  // namespace
}  // namespace snapdeck::testing
