#pragma once
// One round of a short busy wait: tells the processor the thread is
// spinning, so that it yields the core's shared resources to its sibling
// and leaves the loop without a pipeline flush when the awaited store comes.

namespace base {

inline void spinPause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace base
