/*
 * Tests the win event functions on an unnamed auto-reset event and on a named one. The unnamed
 * event must wake once per SetEvent, clear on ResetEvent, wake a waiting thread and fail after
 * CloseHandle. The named event must be one shared object for as long as any handle to it stays
 * open.
 */
#include "platform/win/Event.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/win/LastError.h"

TEST(Event, AutoResetWakesOnceAndClearsItself) {
  // The second argument false asks for auto-reset and the third false for starting unsignalled. A
  // wait with a timeout of 0 only polls.
  const win::HANDLE event = win::CreateEventW(nullptr, false, false, u"");
  ASSERT_NE(event, 0u);
  EXPECT_EQ(win::WaitForSingleObject(event, 0), win::WAIT_TIMEOUT);
  ASSERT_TRUE(win::SetEvent(event));
  EXPECT_EQ(win::WaitForSingleObject(event, 0), win::WAIT_OBJECT_0);
  // The successful wait consumed the signal, so the next poll times out.
  EXPECT_EQ(win::WaitForSingleObject(event, 0), win::WAIT_TIMEOUT);
  win::SetEvent(event);
  win::ResetEvent(event);
  EXPECT_EQ(win::WaitForSingleObject(event, 0), win::WAIT_TIMEOUT);
  std::thread setter([event] { win::SetEvent(event); });
  // The infinite wait returns only once the setter thread has signalled, so this checks a wake
  // across threads.
  EXPECT_EQ(win::WaitForSingleObject(event, win::INFINITE), win::WAIT_OBJECT_0);
  setter.join();
  EXPECT_TRUE(win::CloseHandle(event));
  // Once closed, the handle no longer names an event, so SetEvent fails and a wait returns
  // WAIT_FAILED.
  EXPECT_FALSE(win::SetEvent(event));
  EXPECT_EQ(win::WaitForSingleObject(event, 0), win::WAIT_FAILED);
}

TEST(Event, ANameIsOneObjectWhileAHandleIsOpen) {
  const win::HANDLE first = win::CreateEventW(nullptr, false, false, u"QvSharedEvent");
  EXPECT_EQ(win::lastError(), 0u);
  // lastError is read straight after each creation. A value of 0 means the name was new, and
  // ERROR_ALREADY_EXISTS means the existing object was returned.
  const win::HANDLE second = win::CreateEventW(nullptr, true, true, u"QvSharedEvent");
  EXPECT_EQ(win::lastError(), static_cast<std::uint32_t>(win::ERROR_ALREADY_EXISTS));
  ASSERT_NE(first, second);
  // The second creation found the first object: not signalled, auto-reset.
  EXPECT_EQ(win::WaitForSingleObject(second, 0), win::WAIT_TIMEOUT);
  win::SetEvent(first);
  EXPECT_EQ(win::WaitForSingleObject(second, 0), win::WAIT_OBJECT_0);
  win::CloseHandle(first);
  win::CloseHandle(second);
  // With both handles closed the named object is gone, so this creation makes a new one that
  // starts signalled as asked.
  const win::HANDLE fresh = win::CreateEventW(nullptr, false, true, u"QvSharedEvent");
  EXPECT_EQ(win::lastError(), 0u);
  EXPECT_EQ(win::WaitForSingleObject(fresh, 0), win::WAIT_OBJECT_0);
  win::CloseHandle(fresh);
}
