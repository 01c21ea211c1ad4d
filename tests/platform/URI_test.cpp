/*
 * Checks FB::URI's percent encoding and decoding against Python's urllib, run through the shell.
 * It also checks parsing a full URI and writing it back with its query pairs.
 */
#include "platform/fb/URI.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/Command.h"

namespace {

// Runs a python3 script; args are passed single-quoted and hold no quote.
std::string runPython(const std::string& script, const std::vector<std::string>& args = {}) {
  // The script sits inside single quotes and so may hold none; the scripts here write a quote as
  // \x27 instead.
  std::string cmd = "python3 -c '" + script + "'";
  for (const std::string& a : args) cmd += " '" + a + "'";
  return qvtest::runCommand(cmd);
}

std::string allBytes() {
  std::string s;
  for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
  return s;
}

TEST(UrlEncode, MatchesPythonQuotePlusOverAllBytes) {
  // quote_plus keeps letters, digits and "_.-~"; ours keeps !$'()*,-./_ too,
  // so the oracle is told those are safe and "~" is not.
  const std::string expected = runPython(
      "import urllib.parse,sys; b=bytes(range(256)); "
      "sys.stdout.write(urllib.parse.quote_plus(b, safe=\"!$()*,/\\x27\").replace(\"~\",\"%7E\"))");
  // urlEncode's escapes are compared in lower-case hex, so the two digits after each % in Python's
  // upper-case output are lowered.
  std::string lower = expected;
  for (std::size_t i = 0; i + 2 < lower.size(); ++i)
    if (lower[i] == '%') {
      lower[i + 1] = static_cast<char>(std::tolower(lower[i + 1]));
      lower[i + 2] = static_cast<char>(std::tolower(lower[i + 2]));
    }
  // An empty answer would mean Python did not run, so the comparison would prove nothing.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(FB::URI::urlEncode(allBytes()), lower);
  EXPECT_EQ(FB::URI::urlDecode(FB::URI::urlEncode(allBytes())), allBytes());
}

TEST(UrlDecode, BadEscapesStayAsTheyAreLikePython) {
  // These are incomplete escapes, non-hex digits, a % just before an escape, a trailing % and
  // mixed-case hex; + is turned into a space on both sides.
  const std::vector<std::string> cases = {"%", "%4", "a%zz", "%%41", "100%", "%4g%41+x", "%E4%b8%AD"};
  // One line of hex per case, so any byte survives the pipe.
  const std::string out = runPython(
      "import urllib.parse,sys\n"
      "for a in sys.argv[1:]: print(urllib.parse.unquote_to_bytes(a.replace(\"+\",\" \")).hex())",
      cases);
  std::istringstream lines(out);
  for (const std::string& c : cases) {
    SCOPED_TRACE(c);
    std::string hex;
    ASSERT_TRUE(std::getline(lines, hex));
    std::string expected;
    // Each pair of hex digits from Python becomes one expected byte.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) expected += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    EXPECT_EQ(FB::URI::urlDecode(c), expected);
  }
}

TEST(URI, KeepsQueryPairsInOrder) {
  // Query pairs keep their order (b, a, flag), a pair without = is kept, and values are decoded,
  // so x+y reads back as "x y".
  FB::URI uri = FB::URI::fromString("http://user@mail.example:8080/up/load?b=2&a=x+y&flag#top");
  EXPECT_EQ(uri.protocol, "http");
  EXPECT_EQ(uri.login, "user");
  EXPECT_EQ(uri.domain, "mail.example");
  EXPECT_EQ(uri.port, 8080);
  EXPECT_EQ(uri.path, "/up/load");
  ASSERT_EQ(uri.query_data.size(), 3u);
  EXPECT_EQ(uri.query_data[1].value, "x y");
  uri.addQueryData("name", "a b&c");
  // toString writes the parsed pairs as they came and appends the new pair, with the space as +
  // and & as %26. The fragment goes last.
  EXPECT_EQ(uri.toString(), "http://user@mail.example:8080/up/load?b=2&a=x+y&flag&name=a+b%26c#top");
}

}  // namespace
