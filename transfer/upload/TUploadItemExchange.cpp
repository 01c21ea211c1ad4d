// TUploadItem: the exchange with the server, query then blocks, all on the
// main thread.

#include <algorithm>
#include <new>
#include <string_view>

#include "platform/fb/PluginCore.h"
#include "platform/base/utf.h"
#include "helpers/ErrorText.h"
#include "platform/win/LastError.h"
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
  deflateAhead_.drop();
  firstBlock_.reset();
  // A run that ended gives its buffers back; the next one makes its own.
  blockBuffers_.clear();
}

// A block size of 0 (set by the page after a pass) would post empty blocks
// forever; the pass's automatic rule applies instead.
std::uint64_t TUploadItem::uploadBlockSize() const {
  return blockSize_ ? blockSize_ : upload::automaticBlockSize(size_);
}

// The block at the file's position, read straight into a buffer that can be
// posted.  The measured size is what the server is promised, so a file that
// gives fewer bytes than that has changed since, and the step fails.
TUploadItem::Block TUploadItem::readBlock(std::uint64_t length) {
  const auto count = static_cast<std::size_t>(length);
  Block block = blockBuffers_.take(count);
  win::setLastError(0);
  if (file_.read(block->fill(), count) != count) {
    // No system error: the file ended before the size it had at the pass.
    const std::string why = win::lastError() == 0 ? upload::fileChangedText(size_, "sent") : formatLastErrorText();
    raiseError(transfer::FileError, "read file content to upload fail:" + why);
  }
  block->setSize(count);
  return block;
}

bool TUploadItem::compressBlock(Block& block) {
  const auto level = static_cast<std::int32_t>(compression_);
  if (auto ahead = deflateAhead_.take(block, level)) {
    block = std::move(ahead->body);
    return ahead->deflated;
  }
  Block packed = blockBuffers_.take(block->size());
  if (!deflateBlock(level, *block, *packed)) return false;
  block = std::move(packed);
  return true;
}

// Never fails: a read-ahead that does not come whole is dropped, and the
// block is then read (and its failure reported) when it is due.
void TUploadItem::readAhead(std::uint64_t offset) {
  readAhead_.reset();
  if (offset >= size_) return;
  try {
    const std::uint64_t length = std::min(uploadBlockSize(), size_ - offset);
    const auto count = static_cast<std::size_t>(length);
    Block block = blockBuffers_.take(count);
    if (file_.readAt(offset, block->fill(), count) != count) return;
    block->setSize(count);
    readAhead_ = ReadAhead{offset, std::move(block)};
  } catch (const std::bad_alloc&) {
    // Read when due instead.
  }
  deflateReadAhead();
}

// Never fails: without a buffer or a worker the block is compressed when it
// is due.
void TUploadItem::deflateReadAhead() {
  if (compression_ == 0 || !readAhead_) {
    deflateAhead_.drop();
    return;
  }
  try {
    const Block& raw = readAhead_->block;
    deflateAhead_.start(raw, blockBuffers_.take(raw->size()), static_cast<std::int32_t>(compression_));
  } catch (const std::bad_alloc&) {
    deflateAhead_.drop();
  }
}

TUploadItem::Block TUploadItem::takeReadAhead(std::uint64_t offset, std::uint64_t length) {
  Block block;
  if (readAhead_ && readAhead_->offset == offset && readAhead_->block->size() == length)
    block = std::move(readAhead_->block);
  readAhead_.reset();
  return block;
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
    fields.display = base::wideToUtf8(displayName_);
    FB::BrowserStreamRequest request(FB::URI::fromString(queryUrl_ + extraArgument_), "POST");
    request.setPostData(upload::buildQueryForm(fields), "");
    request.setCallback(FB::weakCallback(
        self(), [](TUploadItem& item, bool ok, const FB::HeaderMap&, const std::uint8_t* data, std::size_t size) {
          item.onQueryResponse(ok, data, size);
        }));
    startRequest(request);
  });
  // A new attachment starts at its first byte: that block was read beside
  // the pass, or is read while the query travels (a server that answers
  // otherwise drops it unused).
  Block first = std::move(firstBlock_);
  if (!attachmentId_.empty() || getState() == Failed) return;
  if (first && first->size() == std::min(uploadBlockSize(), size_)) {
    readAhead_ = ReadAhead{0, std::move(first)};
    deflateReadAhead();
  } else if (file_.seek(0)) {
    readAhead(0);
  }
}

void TUploadItem::onQueryResponse(bool success, const std::uint8_t* data, std::size_t size) {
  dropRequest();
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
  dropRequest();
  runStep(StepSendBlock, [&] {
    if (offset == size_) {
      setState(AllSent, 100);
      return;
    }
    setState(Uploading, transfer::percentOf(offset, size_));
    const std::uint64_t length = std::min(uploadBlockSize(), size_ - offset);
    const std::uint64_t nextOffset = offset + length;
    {
      Block block = takeReadAhead(offset, length);
      if (!block) block = readBlock(length);
      const bool deflated = compression_ != 0 && compressBlock(block);
      FB::BrowserStreamRequest request(upload::blockUri(uploadUrl_ + extraArgument_, offset, attachmentId_, deflated),
                                       "POST");
      request.setPostBuffer(block, upload::blockPostHeaders(FB::PluginCore::browserName, block->size()));
      request.setCallback(FB::weakCallback(self(), [nextOffset](TUploadItem& item, bool ok, const FB::HeaderMap&,
                                                                const std::uint8_t* data, std::size_t size) {
        item.onBlockResponse(nextOffset, ok, data, size);
      }));
      startRequest(request);
    }
    // The block's buffer is free again unless the transport still sends
    // from it; the next block goes into whichever buffer is.
    readAhead(nextOffset);
  });
}

void TUploadItem::onBlockResponse(std::uint64_t nextOffset, bool success, const std::uint8_t* data, std::size_t size) {
  dropRequest();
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
