#pragma once
// FB::PostBuffer: the body of a POST, shared by the request and the
// transport that sends it, so that neither copies it.
//
// A body handed over as text is kept as it is.  A buffer made for filling
// (forFilling) holds uninitialised room for a body of up to its capacity,
// to be written in place (a file read straight into it), and in front of
// the body a little room that belongs to the transport: a binding that must
// hand the browser header lines and body as one run of bytes (NPAPI's post
// buffer) writes the header lines there instead of copying the body behind
// them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/LargeBuffer.h"

namespace FB {

class PostBuffer {
 public:
  // Room in front of a body made for filling: enough for the header lines
  // a plug-in sends with a body.
  static constexpr std::size_t kHeaderRoom = 1024;

  explicit PostBuffer(std::string body) : text_(std::move(body)) {}
  static std::shared_ptr<PostBuffer> forFilling(std::size_t capacity);

  PostBuffer(const PostBuffer&) = delete;
  PostBuffer& operator=(const PostBuffer&) = delete;

  std::string_view body() const;
  std::size_t size() const { return body().size(); }
  // The most a buffer made for filling holds; a text body's own size.
  std::size_t capacity() const { return raw_.data() ? capacity_ : text_.size(); }

  // The body's bytes to write into, capacity() of them; null for a text
  // body, which is never written.
  std::uint8_t* fill() { return raw_.data() ? raw_.data() + kHeaderRoom : nullptr; }
  // How many of the filled bytes are the body (at most the capacity).
  void setSize(std::size_t size);

  // `prefix` written directly in front of the body, and the two as one run
  // of bytes; nothing when the room in front does not hold it.  The prefix
  // stays valid until the next call.
  std::optional<std::string_view> withPrefix(std::string_view prefix);

 private:
  PostBuffer(base::LargeBuffer raw, std::size_t capacity) : raw_(std::move(raw)), capacity_(capacity) {}

  std::string text_;
  base::LargeBuffer raw_;  // kHeaderRoom, then the body
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

}  // namespace FB
