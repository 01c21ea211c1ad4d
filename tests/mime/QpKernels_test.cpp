#include "mail/mime/QpKernels.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "mail/mime/CMimeCodeQP.h"
#include "tests/mime/MimeTestSupport.h"
#include "tests/support/GuardedBuffer.h"

namespace {

struct Form {
  const char* name;
  std::int64_t (*countOthers)(const unsigned char*, std::int64_t);
  std::int64_t (*decodePlainRun)(const unsigned char*, std::int64_t, std::int64_t, char*, std::int64_t, std::int64_t&);
};

// The dispatching entry points first, then each form.
const std::vector<Form> kForms = {
    {"dispatched", qp_kernels::countOthers, qp_kernels::decodePlainRun},
    {"portable", qp_kernels::countOthersPortable, qp_kernels::decodePlainRunPortable},
    {"sse2", qp_kernels::countOthersSse2, qp_kernels::decodePlainRunSse2},
};

const unsigned char* bytesOf(const char* p) { return reinterpret_cast<const unsigned char*>(p); }

std::int64_t othersByDefinition(std::string_view in) {
  std::int64_t others = 0;
  for (const unsigned char c : in) others += !(c < 128 && std::isalnum(c));
  return others;
}

// Every length, so every alignment of the start, with the input ending
// exactly at an inaccessible page: the wide form reads 16 bytes at a time.
TEST(QpKernels, CountOthersAsTheDefinitionSaysAtEveryLength) {
  const std::string bytes = mimetest::randomBytes(300, 41) + "09AZaz@[`{/:\x80\xC1\xE1\xFF";
  GuardedBuffer buffer(bytes.size());
  for (const Form& form : kForms) {
    for (std::size_t length = 0; length <= bytes.size(); ++length) {
      SCOPED_TRACE(testing::Message() << form.name << ", " << length << " bytes");
      const std::string in = bytes.substr(bytes.size() - length);
      ASSERT_EQ(form.countOthers(bytesOf(buffer.place(in)), static_cast<std::int64_t>(length)), othersByDefinition(in));
    }
  }
}

// The wide form counts in byte lanes that it sums before they can overflow:
// long runs where every byte, or none, is a letter or digit.
TEST(QpKernels, CountOthersOverLongRuns) {
  const std::vector<std::string> inputs = {std::string(20000, 'a'), std::string(20000, '9'), std::string(20000, ' '),
                                           mimetest::randomText(20000, 43)};
  for (const Form& form : kForms) {
    for (const std::string& input : inputs) {
      for (const std::size_t length : {4079u, 4080u, 4081u, 4096u, 8161u, 20000u}) {
        SCOPED_TRACE(testing::Message() << form.name << ", " << length << " bytes of " << input.substr(0, 8));
        const std::string in = input.substr(0, length);
        ASSERT_EQ(form.countOthers(bytesOf(in.data()), static_cast<std::int64_t>(length)), othersByDefinition(in));
      }
    }
  }
}

// From every start in text mixing escapes, soft breaks and "=" that are
// neither, with rooms around what a window needs: each form stops at the
// same place with the same output, which is what the byte-wise decoder
// makes of the bytes taken.
TEST(QpKernels, DecodePlainRunFormsAgreeWithTheByteWiseDecoder) {
  const std::string soup =
      mimetest::randomSoup(700, 42,
                           {"plain text of a line ", "ab", "=3D", "=E9", "=e9", "=a4", "==41", "=A=", "=\r\n", "=\rX",
                            "=\n", "= ", "\r\n", "=", "x=", "=4", "\xC3\xA9"});
  const auto* in = bytesOf(soup.data());
  const auto n = static_cast<std::int64_t>(soup.size());
  for (std::int64_t start = 0; start < n; ++start) {
    for (const std::int64_t room : {79, 80, 143, 300, 1000}) {
      SCOPED_TRACE(testing::Message() << "start " << start << ", room " << room);
      std::string reference;
      std::int64_t referenceEnd = -1;
      for (const Form& form : kForms) {
        SCOPED_TRACE(form.name);
        std::string out(static_cast<std::size_t>(room), '#');
        std::int64_t o = 0;
        const std::int64_t end = form.decodePlainRun(in, n, start, out.data(), room, o);
        ASSERT_GE(end, start);
        ASSERT_LE(o, room);
        out.resize(static_cast<std::size_t>(o));
        if (referenceEnd < 0) {
          referenceEnd = end;
          reference = out;
          mime::QpDecoder single;
          const std::string taken = soup.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
          ASSERT_EQ(out, mimetest::feedInChunks(
                             taken, 1, [&](auto* p, auto k, char* w, auto r) { return single.Step(p, k, w, r); }));
        }
        ASSERT_EQ(end, referenceEnd);
        ASSERT_EQ(out, reference);
      }
    }
  }
}

}  // namespace
