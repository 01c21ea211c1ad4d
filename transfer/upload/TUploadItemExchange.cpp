// TUploadItem: the exchange with the server, query then blocks, all on the
// main thread.

#include <algorithm>
#include <new>
#include <string_view>

#include "platform/fb/PluginCore.h"
#include "platform/base/utf.h"
#include "helpers/ErrorText.h"
#include "transfer/upload/DeflateBuffer.h"
#include "transfer/upload/TUploadItem.h"
#include "transfer/upload/UploadExchange.h"

namespace {

std::string_view textOf(const std::uint8_t* data, std::size_t size) {
  return size ? std::string_view(reinterpret_cast<const char*>(data), size) : std::string_view();
}

}  // namespace

void TUploadItem::startRequest(FB::BrowserStreamRequest& request) {
  std::lock_guard lock(mutex_);
  currentRequest_ = FB::SimpleStreamHelper::asyncRequest(host_, request, upload::kMaxAnswerSize);
}

void TUploadItem::seekForUpload(std::uint64_t offset) {
  if (!file_.seek(offset)) raiseError(transfer::FileError, "seek file to offset to upload fail:" + formatLastErrorText());
}

void TUploadItem::closeFile() {
  file_.close();
  readAhead_.reset();
}

// A block size of 0 (set by the page after a pass) would post empty blocks
// forever; the pass's automatic rule applies instead.
std::uint64_t TUploadItem::uploadBlockSize() const {
  return blockSize_ ? blockSize_ : upload::automaticBlockSize(size_);
}

// Never fails: a read-ahead that does not come whole is dropped, and the
// block is then read (and its failure reported) when it is due.
void TUploadItem::readAhead(std::uint64_t offset) {
  readAhead_.reset();
  if (offset >= size_) return;
  try {
    ReadAhead ahead{offset, {}};
    if (readFullyAt(ahead.bytes, offset, std::min(uploadBlockSize(), size_ - offset))) readAhead_ = std::move(ahead);
  } catch (const std::bad_alloc&) {
    // Read when due instead.
  }
}

bool TUploadItem::takeReadAhead(std::uint64_t offset, std::uint64_t length, std::string& block) {
  const bool fits = readAhead_ && readAhead_->offset == offset && readAhead_->bytes.size() == length;
  if (fits) block = std::move(readAhead_->bytes);
  readAhead_.reset();
  return fits;
}

void TUploadItem::sendQuery() {
  runStep(StepSendQuery, [&] {
    upload::QueryFields fields;
    fields.fileName = upload::fileNameForQuery(path_, keepFullPath_);
    fields.size = size_;
    fields.crc = crcText();
    fields.attachId = attachmentId_;
    fields.withCrc2 = netfolder_;
    fields.crc2 = crc2Text();
    fields.display = FB::wideToUtf8(displayName_);
    FB::BrowserStreamRequest request(FB::URI::fromString(queryUrl_ + extraArgument_), "POST");
    request.setPostData(upload::buildQueryForm(fields), "");
    request.setCallback(FB::weakCallback(
        self(), [](TUploadItem& item, bool ok, const FB::HeaderMap&, const std::uint8_t* data, std::size_t size) {
          item.onQueryResponse(ok, data, size);
        }));
    startRequest(request);
  });
}

void TUploadItem::onQueryResponse(bool success, const std::uint8_t* data, std::size_t size) {
  {
    std::lock_guard lock(mutex_);
    currentRequest_.reset();
  }
  std::optional<std::uint64_t> next;
  runStep(StepQueryAnswer, [&] {
    if (!success) raiseError(transfer::NetError, "query net error");
    const std::string_view text = textOf(data, size);
    const upload::QueryAnswer answer = upload::parseQueryAnswer(text);
    if (answer.error != 0) raiseError(answer.error, std::string(text));
    if (answer.hasAttachId) attachmentId_ = answer.attachId;
    if (answer.crcOk) {
      setState(ServerHasFile, 100);
      return;
    }
    const std::uint64_t offset = answer.offset > size_ ? 0 : answer.offset;
    // Stays off for later blocks and runs until the page sets it again.
    if (!answer.acceptDeflate) compression_ = 0;
    seekForUpload(offset);
    next = offset;
  });
  if (next) sendBlock(*next);
}

void TUploadItem::sendBlock(std::uint64_t offset) {
  {
    std::lock_guard lock(mutex_);
    currentRequest_.reset();
  }
  runStep(StepSendBlock, [&] {
    if (offset == size_) {
      setState(AllSent, 100);
      return;
    }
    setState(Uploading, transfer::percentOf(offset, size_));
    const std::uint64_t length = std::min(uploadBlockSize(), size_ - offset);
    std::string block;
    if (length != 0 && !takeReadAhead(offset, length, block) && !readFully(block, length))
      raiseError(transfer::FileError, "read file content to upload fail:" + formatLastErrorText());
    const std::uint64_t count = block.size();
    const bool deflated = compression_ != 0 && !block.empty() &&
                          deflateBuffer(static_cast<std::int32_t>(compression_), block);
    FB::BrowserStreamRequest request(upload::blockUri(uploadUrl_ + extraArgument_, offset, attachmentId_, deflated),
                                     "POST");
    const std::string headers = upload::blockPostHeaders(FB::PluginCore::browserName, block.size());
    request.setPostData(std::move(block), headers);
    const std::uint64_t nextOffset = offset + count;
    request.setCallback(FB::weakCallback(self(), [nextOffset](TUploadItem& item, bool ok, const FB::HeaderMap&,
                                                              const std::uint8_t* data, std::size_t size) {
      item.onBlockResponse(nextOffset, ok, data, size);
    }));
    startRequest(request);
    readAhead(nextOffset);
  });
}

void TUploadItem::onBlockResponse(std::uint64_t nextOffset, bool success, const std::uint8_t* data, std::size_t size) {
  {
    std::lock_guard lock(mutex_);
    currentRequest_.reset();
  }
  std::optional<std::uint64_t> next;
  runStep(StepBlockAnswer, [&] {
    if (!success) raiseError(transfer::NetError, "upload net error");
    const upload::BlockAnswer answer = upload::parseBlockAnswer(textOf(data, size));
    using Kind = upload::BlockAnswer::Kind;
    if (answer.kind == Kind::Refused || answer.kind == Kind::Malformed) raiseError(answer.error, answer.text);
    if (answer.kind == Kind::CrcOk) {
      setState(ServerHasFile, 100);
      return;
    }
    if (answer.actualSize == size_) {
      setState(AllSent, 100);
      return;
    }
    // The server's count wins, also when it is behind what was sent.
    const std::uint64_t offset = answer.actualSize < size_ ? answer.actualSize : nextOffset;
    seekForUpload(offset);
    next = offset;
  });
  if (next) sendBlock(*next);
}
