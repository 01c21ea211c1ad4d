/*
 * Tests the checksum manager that page script drives through `invoke`: a `TCRCManager` built with
 * a type number takes bytes from byte lists, text or a data object and gives its value as a string
 * through `result`. Most checks feed the same bytes two ways, or to two managers, and compare the
 * finished results. Data objects are `PageObject`s on a test browser host whose `getBytes` calls
 * are recorded. This lets tests check the offsets and counts asked for, and that a failed read
 * leaves the manager's value unchanged.
 */
#include "transfer/checksum/TCRCManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/fb/testing/PageObject.h"
#include "platform/fb/testing/TestBrowserHost.h"

namespace {

using FB::variant;
using FB::VariantList;
using FB::testing::PageObject;

// The type-1 result for the three bytes "abc". Both `update_str` and `update` must reach it.
const std::string kMd5Abc = "900150983cd24fb0d6963f7d28e17f72";

VariantList byteList(const std::string& bytes) {
  VariantList list;
  // Going through `unsigned char` makes bytes 0x80 and above come out as 128 to 255 rather than
  // negative, which is the range `update` accepts.
  for (unsigned char c : bytes) list.push_back(int(c));
  return list;
}

// The text of the script error a call raises, or "" when it raises none.
std::string scriptErrorOf(const std::function<void()>& call) {
  // Only `FB::script_error` is caught. Any other exception escapes and fails the test on its own.
  try {
    call();
  } catch (const FB::script_error& e) {
    return e.what();
  }
  return "";
}

class TCRCManagerTest : public testing::Test {
 protected:
  // Each test gets its own host, so data objects and their recorded calls never carry over between
  // tests.
  std::shared_ptr<FB::testing::TestBrowserHost> host = FB::testing::TestBrowserHost::create();

  static std::shared_ptr<TCRCManager> manager(int type) { return std::make_shared<TCRCManager>(type); }

  static std::string finishedResult(const std::shared_ptr<TCRCManager>& m) {
    // `finish` returns an empty variant. The result is read only after it, and each manager passed
    // here is finished once.
    EXPECT_TRUE(m->invoke("finish", {}).empty());
    return m->invoke("result", {}).convert_cast<std::string>();
  }

  // A data object that hands out `bytes`; `answer` may change what one call
  // returns.  Its calls are recorded.
  std::shared_ptr<PageObject> blob(
      const std::string& bytes,
      std::function<std::string(std::uint64_t, std::uint64_t)> answer = nullptr) {
    auto object = PageObject::create(host);
    // The length is set as `uint64_t`, the same type `getBytes` reads its offset and count as.
    object->set("length", variant(std::uint64_t(bytes.size())));
    // `bytes` and `answer` are captured by value, so the method stays valid after `blob` returns.
    object->setMethod("getBytes", [bytes, answer](const VariantList& args) {
      const auto offset = args.at(0).convert_cast<std::uint64_t>();
      const auto count = args.at(1).convert_cast<std::uint64_t>();
      // Without `answer`, `substr` clamps at the end: for 10 bytes, offset 8 and count 4 give 2
      // bytes.
      return variant(byteList(answer ? answer(offset, count) : bytes.substr(offset, count)));
    });
    return object;
  }

  static std::vector<std::pair<std::uint64_t, std::uint64_t>> getBytesCalls(const PageObject& object) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
    for (const auto& call : object.calls()) {
      // Every recorded call must be to `getBytes`. The pairs come back in call order as (offset,
      // count).
      EXPECT_EQ(call.method, "getBytes");
      calls.emplace_back(call.args.at(0).convert_cast<std::uint64_t>(),
                         call.args.at(1).convert_cast<std::uint64_t>());
    }
    return calls;
  }
};

TEST_F(TCRCManagerTest, RegistersSixMethodsInOrder) {
  auto m = manager(0);
  EXPECT_EQ(m->getMemberNames(),
            (std::vector<std::string>{"update", "update_str", "update_blob", "finish", "reset", "result"}));
  EXPECT_EQ(m->getDescription(), "<JSAPI-Auto Javascript Object>");
  EXPECT_TRUE(m->hasMethod("update_blob"));
}

TEST_F(TCRCManagerTest, ResultsByTypeNumber) {
  // The value of a fresh type-0 manager, read without any update or `finish`; later tests use it
  // to show that nothing was fed.
  EXPECT_EQ(manager(0)->invoke("result", {}), variant("4294967295"));

  auto text = manager(1);
  EXPECT_TRUE(text->invoke("update_str", {"abc"}).empty());
  EXPECT_EQ(finishedResult(text), kMd5Abc);

  auto bytes = manager(1);
  // 97, 98 and 99 are the bytes of "abc", so this must equal the `update_str` result above.
  EXPECT_TRUE(bytes->invoke("update", {variant(VariantList{97, 98, 99})}).empty());
  EXPECT_EQ(finishedResult(bytes), kMd5Abc);

  auto combined = manager(7);
  combined->invoke("update_str", {"abc"});
  EXPECT_EQ(finishedResult(combined), "kAFQmDzST7DWlj99KOF/cqmZPjZHBoFquj4lcXhQwmyc0Nid");
}

TEST_F(TCRCManagerTest, TextIsFedAsUtf8) {
  auto m = manager(1);
  m->invoke("update_str", {variant(std::u16string(u"\u00e9"))});
  auto bytes = manager(1);
  // 0xC3 0xA9 is the UTF-8 form of U+00E9, so both managers must finish with the same value.
  bytes->invoke("update", {variant(VariantList{0xC3, 0xA9})});
  EXPECT_EQ(finishedResult(m), finishedResult(bytes));
}

TEST_F(TCRCManagerTest, ResetAndResultFollowTheFamily) {
  auto m = manager(2);
  m->invoke("update_str", {"abc"});
  // For type 2, `result` gives 40 '0' characters before `finish` even after data, and again after
  // `reset`.
  EXPECT_EQ(m->invoke("result", {}), variant(std::string(40, '0')));
  finishedResult(m);
  EXPECT_TRUE(m->invoke("reset", {}).empty());
  EXPECT_EQ(m->invoke("result", {}), variant(std::string(40, '0')));
}

TEST_F(TCRCManagerTest, ByteValuesOutOfRangeAreRefusedBeforeFeeding) {
  auto m = manager(1);
  // Each list holds a value outside 0..255 or a non-number. Each must be refused, even when its
  // earlier entries, such as 97, are valid.
  for (const VariantList& bad : {VariantList{97, 256}, VariantList{-1}, VariantList{"x"}}) {
    EXPECT_THROW(m->invoke("update", {variant(bad)}), FB::script_error);
  }
  // The integral double 99.0 is accepted. The result equal to `kMd5Abc` shows the refused lists
  // fed nothing.
  m->invoke("update", {variant(VariantList{97, 98, 99.0})});
  EXPECT_EQ(finishedResult(m), kMd5Abc);
}

TEST_F(TCRCManagerTest, WrongArgumentCountIsRefused) {
  auto m = manager(0);
  EXPECT_THROW(m->invoke("update_str", {}), FB::script_error);
  EXPECT_THROW(m->invoke("finish", {1}), FB::script_error);
  // `update_blob` needs both the object and the chunk size.
  EXPECT_THROW(m->invoke("update_blob", {variant(blob("abc"))}), FB::script_error);
}

TEST_F(TCRCManagerTest, BlobIsReadChunkByChunk) {
  const std::string data = "0123456789";
  auto object = blob(data);
  auto m = manager(1);
  EXPECT_TRUE(m->invoke("update_blob", {variant(object), 4}).empty());
  // With length 10 and chunk 4, offsets advance 0, 4, 8. The last count is 10 - 8 = 2.
  EXPECT_EQ(getBytesCalls(*object), (decltype(getBytesCalls(*object)){{0, 4}, {4, 4}, {8, 2}}));
  auto whole = manager(1);
  whole->invoke("update_str", {data});
  EXPECT_EQ(finishedResult(m), finishedResult(whole));
}

TEST_F(TCRCManagerTest, EmptyBlobMakesNoCall) {
  // A length of 0 makes no read even with chunk 0, which
  // `ChunkZeroAndHugeLengthsFailBeforeAnyCall` refuses when the length is not 0.
  for (int chunk : {4, 0}) {
    SCOPED_TRACE(chunk);
    auto object = blob("");
    auto m = manager(0);
    m->invoke("update_blob", {variant(object), chunk});
    EXPECT_TRUE(object->calls().empty());
    EXPECT_EQ(m->invoke("result", {}), variant("4294967295"));
  }
}

// The offset moves by the count asked for; everything returned is fed.
// (An answer short of the count is a wrong call: FailureWhileReadingFeedsNothing.)
TEST_F(TCRCManagerTest, WholeAndLongAnswersAreFedAsReturned) {
  struct Row {
    std::string name;
    std::function<std::string(std::uint64_t, std::uint64_t)> answer;
    std::string fed;
  };
  // "whole" returns `count` copies of 'a' + offset: 4 'a', 4 'e', 2 'i'. "long" returns 6 bytes
  // each time, yet the offsets still advance by the count asked for.
  const Row rows[] = {
      {"whole", [](std::uint64_t offset, std::uint64_t count) { return std::string(count, char('a' + offset)); },
       "aaaaeeeeii"},
      {"long", [](std::uint64_t offset, std::uint64_t) { return std::string(6, char('a' + offset)); },
       "aaaaaaeeeeeeiiiiii"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto object = blob("0123456789", row.answer);
    auto m = manager(1);
    m->invoke("update_blob", {variant(object), 4});
    EXPECT_EQ(getBytesCalls(*object), (decltype(getBytesCalls(*object)){{0, 4}, {4, 4}, {8, 2}}));
    auto expected = manager(1);
    expected->invoke("update_str", {row.fed});
    EXPECT_EQ(finishedResult(m), finishedResult(expected));
  }
}

TEST_F(TCRCManagerTest, MissingPropertiesAreScriptErrors) {
  auto neither = PageObject::create(host);
  auto lengthOnly = PageObject::create(host);
  lengthOnly->set("length", 3);
  auto getBytesOnly = PageObject::create(host);
  getBytesOnly->setMethod("getBytes", [](const VariantList&) { return variant(VariantList{}); });
  struct Row {
    std::string name;
    variant object;
    std::string error;
  };
  // A null object is reported as missing `length`, like an object that has neither property.
  // `length` is looked up before `getBytes`.
  const Row rows[] = {
      {"neither", variant(FB::JSObjectPtr(neither)), "object does not have property length"},
      {"getBytes only", variant(FB::JSObjectPtr(getBytesOnly)), "object does not have property length"},
      {"length only", variant(FB::JSObjectPtr(lengthOnly)), "object does not have property getBytes"},
      {"null", variant(FB::null_type{}), "object does not have property length"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto m = manager(0);
    EXPECT_EQ(scriptErrorOf([&] { m->invoke("update_blob", {row.object, 4}); }), row.error);
    EXPECT_EQ(m->invoke("result", {}), variant("4294967295"));
  }
  // The `getBytes` method is never reached when `length` is missing.
  EXPECT_TRUE(getBytesOnly->calls().empty());
}

TEST_F(TCRCManagerTest, ChunkZeroAndHugeLengthsFailBeforeAnyCall) {
  auto zeroChunk = blob("abc");
  auto huge = blob("abc");
  // 1 << 62 bytes with chunk 4 is refused before any read begins.
  huge->set("length", variant(std::uint64_t{1} << 62));
  for (const auto& [object, chunk] : {std::pair{zeroChunk, 0}, std::pair{huge, 4}}) {
    auto m = manager(0);
    const variant args[] = {variant(object), chunk};
    // Only a non-empty error text is required here.
    EXPECT_NE(scriptErrorOf([&] { m->invoke("update_blob", {args[0], args[1]}); }), "");
    EXPECT_TRUE(object->calls().empty());
  }
}

// Wrong answers of the data object: each is a script error with its text,
// raised at the answer, and nothing is fed.
TEST_F(TCRCManagerTest, FailureWhileReadingFeedsNothing) {
  struct Row {
    std::string name;
    std::function<variant(const VariantList&)> getBytes;
    std::string error;  // the error's text starts so
  };
  const auto piece = [](const VariantList& args, std::size_t shortBy) {
    const auto count = args.at(1).convert_cast<std::size_t>();
    // `std::min` keeps the unsigned subtraction from wrapping when `shortBy` exceeds `count`:
    // count 2, shortBy 4 gives 0 bytes.
    return variant(byteList(std::string(count - std::min(count, shortBy), 'x')));
  };
  const Row rows[] = {
      {"page exception",
       [](const VariantList& args) -> variant {
         // The read at offset 0 succeeds with "abcd", and the one at offset 4 throws. The
         // unchanged result shows the first chunk was not fed either.
         if (args.at(0).convert_cast<int>() > 0) throw FB::script_error("page threw");
         return variant(byteList("abcd"));
       },
       "page threw"},
      {"not an array", [](const VariantList&) { return variant(3.5); }, "Invalid getBytes result: "},
      {"not bytes", [](const VariantList&) { return variant(VariantList{1, 300}); }, "Invalid getBytes result: "},
      {"short", [&](const VariantList& args) { return piece(args, 1); }, "getBytes(0, 4) returned 3 of the 4 bytes asked for"},
      {"empty", [&](const VariantList& args) { return piece(args, 4); }, "getBytes(0, 4) returned 0 of the 4 bytes asked for"},
      {"short at the end",
       [&](const VariantList& args) { return piece(args, args.at(0).convert_cast<int>() == 8 ? 1 : 0); },
       "getBytes(8, 2) returned 1 of the 2 bytes asked for"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto object = PageObject::create(host);
    // Length 10 read in chunks of 4 gives the offsets 0, 4 and 8 that the expected texts name.
    object->set("length", 10).setMethod("getBytes", row.getBytes);
    auto m = manager(0);
    const std::string error = scriptErrorOf([&] { m->invoke("update_blob", {variant(object), 4}); });
    // The text is compared as a prefix, because the invalid-result texts go on past what the rows
    // give.
    EXPECT_EQ(error.substr(0, row.error.size()), row.error) << error;
    EXPECT_NE(error, "");
    EXPECT_EQ(m->invoke("result", {}), variant("4294967295"));
  }
}

// Page code run by getBytes may use the same manager; its calls act at once
// and the collected bytes are fed afterwards.
TEST_F(TCRCManagerTest, PageMayFeedTheManagerWhileItReads) {
  auto m = manager(0);
  auto object = PageObject::create(host);
  object->set("length", 2).setMethod("getBytes", [&m](const VariantList&) {
    // This runs inside the read and updates the manager directly, before `getBytes` returns "bc".
    m->invoke("update_str", {"a"});
    return variant(byteList("bc"));
  });
  m->invoke("update_blob", {variant(FB::JSObjectPtr(object)), 2});
  // Type 0 can be read without `finish`. The expected value holds only if "a" is fed before the
  // collected "bc".
  EXPECT_EQ(m->invoke("result", {}), variant("3403398717"));  // the register after "abc"
}

}  // namespace
