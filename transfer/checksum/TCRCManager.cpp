#include "transfer/checksum/TCRCManager.h"

#include <algorithm>
#include <vector>

#include "platform/fb/JSAPI.h"
#include "platform/fb/JSObject.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends what getBytes returned: a page array of byte values, or an object
// that reads as one.  A value that is not a number from 0 to 255 is a
// script error, raised before anything is fed.
void appendPiece(const FB::variant& returned, Bytes& out) {
  try {
    const FB::ByteList piece = returned.convert_cast<FB::ByteList>();
    out.insert(out.end(), piece.begin(), piece.end());
  } catch (const FB::bad_variant_cast& e) {
    throw FB::script_error(std::string("Invalid getBytes result: ") + e.what());
  }
}

// A page function is a property of its object in the page's terms; hosts
// that keep functions apart answer for them as methods.
bool hasMember(const FB::JSObject& object, const std::string& name) {
  return object.hasProperty(name) || object.hasMethod(name);
}

std::uint64_t announcedLength(const FB::JSObject& object) {
  try {
    return object.getProperty("length").convert_cast<std::uint64_t>();
  } catch (const FB::bad_variant_cast& e) {
    throw FB::script_error(std::string("Invalid length: ") + e.what());
  }
}

}  // namespace

TCRCManager::TCRCManager(std::int32_t type) : algorithm_(createChecksum(type)) {
  registerMethod("update", &TCRCManager::update);
  registerMethod("update_str", &TCRCManager::update_str);
  registerMethod("update_blob", &TCRCManager::update_blob);
  registerMethod("finish", &TCRCManager::finish);
  registerMethod("reset", &TCRCManager::reset);
  registerMethod("result", &TCRCManager::result);
}

void TCRCManager::update(const FB::ByteList& bytes) { algorithm_->update(bytes.data(), bytes.size()); }

void TCRCManager::update_str(const std::string& text) { algorithm_->update(text.data(), text.size()); }

void TCRCManager::update_blob(const FB::JSObjectPtr& object, std::uint64_t chunk) {
  if (!object || !hasMember(*object, "length")) throw FB::script_error("object does not have property length");
  if (!hasMember(*object, "getBytes")) throw FB::script_error("object does not have property getBytes");
  const std::uint64_t length = announcedLength(*object);
  if (length > kMaxBlobLength)
    throw FB::script_error("object length " + std::to_string(length) + " is more than " +
                           std::to_string(kMaxBlobLength) + " bytes");
  if (length > 0 && chunk == 0) throw FB::script_error("chunk must not be 0");

  Bytes data;
  data.reserve(length);
  // The offset moves by the count asked for; everything returned is fed, in
  // order.  An answer short of the count would leave bytes of the object
  // out of the checksum.
  for (std::uint64_t offset = 0; offset < length;) {
    const std::uint64_t count = std::min(chunk, length - offset);
    const std::size_t before = data.size();
    appendPiece(object->invoke("getBytes", FB::VariantList{offset, count}), data);
    if (data.size() - before < count)
      throw FB::script_error("getBytes(" + std::to_string(offset) + ", " + std::to_string(count) + ") returned " +
                             std::to_string(data.size() - before) + " of the " + std::to_string(count) +
                             " bytes asked for");
    if (data.size() > kMaxBlobLength)
      throw FB::script_error("getBytes returned more than " + std::to_string(kMaxBlobLength) + " bytes");
    offset += count;
  }
  algorithm_->update(data.data(), data.size());
}

void TCRCManager::finish() { algorithm_->finish(); }

void TCRCManager::reset() { algorithm_->reset(); }

std::string TCRCManager::result() { return algorithm_->result(); }
