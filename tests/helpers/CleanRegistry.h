#pragma once
// Gives a test an empty registry and checks at its end that every key the
// code under test opened was closed again.

#include <gtest/gtest.h>

#include "platform/win/Registry.h"

class CleanRegistry {
 public:
  CleanRegistry() { win::Registry::clear(); }
  ~CleanRegistry() {
    EXPECT_EQ(win::Registry::openHandleCount(), 0u);
    win::Registry::clear();
  }
  CleanRegistry(const CleanRegistry&) = delete;
  CleanRegistry& operator=(const CleanRegistry&) = delete;
};
