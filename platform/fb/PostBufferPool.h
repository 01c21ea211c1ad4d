#pragma once
// Buffers that bodies are posted in, used again and again: a buffer comes
// back for the next body once no transport holds it any more (a browser
// that copies post data lets go of the plug-in's at once, a transport that
// sends from a buffer when its request ends).  A run of requests then costs
// a buffer or two, however many it sends: memory that is written once and
// kept costs nothing more, while a new allocation of megabytes costs a page
// fault for every page it touches.

#include <array>
#include <cstddef>
#include <memory>

#include "platform/fb/PostBuffer.h"

namespace FB {

class PostBufferPool {
 public:
  // A buffer made for filling that nothing else holds, for at least
  // `capacity` body bytes: one kept from earlier bodies, or a new one that
  // takes the place of one still in use (which then goes when its user lets
  // go of it) or too small.
  std::shared_ptr<PostBuffer> take(std::size_t capacity);

  // Lets go of every buffer.
  void clear() { buffers_ = {}; }

 private:
  // One body in flight, the next one being filled, and a compressed form.
  std::array<std::shared_ptr<PostBuffer>, 3> buffers_;
  std::size_t nextReplaced_ = 0;
};

}  // namespace FB
