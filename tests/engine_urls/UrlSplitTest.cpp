/*
 * Checks the helpers that take URLs apart, decode their escapes and compare them, each through
 * literal inputs and exact results. SplitUrl and SplitHttpUrl hand back six parts through
 * reference parameters, and SplitUrl also reads the incoming path as the base for relative
 * references. The tests share no state and can run in any order. Many rows pin down behaviour at
 * the edges, so a change in the order of splitting or decoding shows up here.
 */
#include <gtest/gtest.h>

#include "app/engine/UrlSplit.h"

namespace {

// One call of SplitUrl: the URL, the value that the path parameter holds on entry, then the six
// parts expected on return.
struct SplitCase {
  const char* url;
  const char* basePath;  // incoming Path
  const char* protocol;
  const char* user;
  const char* password;
  const char* host;
  const char* port;
  const char* path;
};

// The user ends at the first colon and the password at the last "@" before the path, so
// "bob:se:cr@et@" gives "bob" and "se:cr@et". For "../c.mp3" against "/a/b/file.asx", the file
// name goes first, leaving "/a/b/", then one folder, giving "/a/c.mp3". Steps beyond the root stop
// at "/". An empty URL empties the path, even one that came in as "/kept".
const SplitCase kSplitCases[] = {
    // user, password holding a colon, host, port, path and query
    {"http://bob:se:cr@et@media.example.org:8080/dir/a.mp3?x=1&y=@:", "", "http", "bob", "se:cr@et",
     "media.example.org", "8080", "/dir/a.mp3?x=1&y=@:"},
    {"http://host/path", "", "http", "", "", "host", "", "/path"},
    {"HTTP://Host.Example/P", "", "HTTP", "", "", "Host.Example", "", "/P"},  // case kept before "://"
    {"rtsp://user@host:554/live.sdp", "", "rtsp", "user", "", "host", "554", "/live.sdp"},
    {"mms://host?stream=1/x", "", "mms", "", "", "host", "", "?stream=1/x"},  // query right after the host
    {"http://host/a@b:c/d", "", "http", "", "", "host", "", "/a@b:c/d"},      // "@" and ":" in the path
    {"http://host:/x", "", "http", "", "", "host", "", "/x"},                 // colon without a port
    {"http://[::1]/x", "", "http", "", "", "[:", "1]", "/x"},                 // no bracketed form
    {"http://host:abc/x", "", "http", "", "", "host", "abc", "/x"},           // port not tested for digits
    {"http://", "", "http", "", "", "", "", ""},
    // schemes written without "//"
    {"RTSP:/host/x.rm", "", "rtsp", "", "", "", "", "/host/x.rm"},
    {"rtmp:x/y", "", "rtmp", "", "", "", "", "/y"},
    {"ftp:", "", "ftp", "", "", "", "", ""},
    {"mailto:bob@example.org", "", "mailto", "bob", "", "example.org", "", ""},
    // no scheme
    {"media.example.org:8000/live", "", "", "", "", "media.example.org", "8000", "/live"},
    {"file.mp3", "", "", "", "", "file.mp3", "", ""},
    {"/only/a/path", "", "http", "", "", "", "", "/only/a/path"},
    {"//host/x", "", "http", "", "", "", "", "/host/x"},
    {"/", "", "http", "", "", "", "", ""},
    {"", "/kept", "", "", "", "", "", ""},
    // relative references against the incoming path
    {"./c.mp3", "/a/b/file.asx", "", "", "", "", "", "/a/b/c.mp3"},
    {"../c.mp3", "/a/b/file.asx", "", "", "", "", "", "/a/c.mp3"},
    {"../../c.mp3", "/a/b/file.asx", "", "", "", "", "", "/c.mp3"},
    {"../../../../c.mp3", "/a/b/file.asx", "", "", "", "", "", "/c.mp3"},
    {"./c.mp3", "", "", "", "", "", "", "/c.mp3"},
    {"./x/../y", "/a/f", "", "", "", "", "", "/a/x/../y"},  // only leading forms are resolved
    {"../x/./y", "/a/b/f", "", "", "", "", "", "/a/x/./y"},
    {"./", "nofolder", "", "", "", "", "", "/"},
};

TEST(SplitUrl, SplitsIntoSixParts) {
  for (const SplitCase& c : kSplitCases) {
    // The parts start as "x" so that one the function fails to set is noticed where an empty
    // string is expected. The path starts as the base instead, because it is an input too.
    std::string protocol = "x", user = "x", password = "x", host = "x", port = "x", path = c.basePath;
    SplitUrl(c.url, protocol, user, password, host, port, path);
    // Adds the URL to a failure of any of the six checks below; it lasts until the end of this
    // pass of the loop.
    SCOPED_TRACE(c.url);
    EXPECT_EQ(protocol, c.protocol);
    EXPECT_EQ(user, c.user);
    EXPECT_EQ(password, c.password);
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
    EXPECT_EQ(path, c.path);
  }
}

// No base path goes in here. The last "@" ends the user part, so "a@b@host" has user "a@b", and a
// query directly after the host goes into the path with its "?". After a scheme without slashes
// the rest is kept whole as the path.
TEST(SplitHttpUrl, SplitsWithoutDefaults) {
  struct Case {
    const char* url;
    const char* scheme;
    const char* user;
    const char* password;
    const char* host;
    const char* port;
    const char* path;
  } cases[] = {
      {"http://u:p:q@h.example:81/a?b", "http", "u", "p:q", "h.example", "81", "/a?b"},
      {"svn+ssh.x-y://h/z", "svn+ssh.x-y", "", "", "h", "", "/z"},
      {"we ird://h/z", "", "", "", "we ird", "", "//h/z"},  // not a scheme: the path starts at "/"
      {"http:relative/x", "http", "", "", "", "", "relative/x"},
      {"/abs/path?q", "http", "", "", "", "", "/abs/path?q"},
      {"host.example:8080", "", "", "", "host.example", "8080", ""},
      {"http://a@b@host?x", "http", "a@b", "", "host", "", "?x"},
      {"", "", "", "", "", "", ""},
  };
  for (const Case& c : cases) {
    std::string scheme, user, password, host, port, path;
    SplitHttpUrl(c.url, scheme, user, password, host, port, path);
    SCOPED_TRACE(c.url);
    EXPECT_EQ(scheme, c.scheme);
    EXPECT_EQ(user, c.user);
    EXPECT_EQ(password, c.password);
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
    EXPECT_EQ(path, c.path);
  }
}

// Positions count from 1, and a negative number counts matches from the end. The two directions
// report a miss differently: forwards the result lies beyond the length of the text, backwards it
// is 0. A caller has to test for the one that fits its direction.
TEST(NthPos, CountsFromBothEnds) {
  EXPECT_EQ(NthPos("/", "a/b/c", 1), 2);
  EXPECT_EQ(NthPos("/", "a/b/c", 2), 4);
  EXPECT_GT(NthPos("/", "a/b/c", 3), 5);  // beyond the end: not found
  EXPECT_EQ(NthPos("/", "a/b/c", -1), 4);
  EXPECT_EQ(NthPos("/", "a/b/c", -2), 2);
  EXPECT_EQ(NthPos("/", "a/b/c", -3), 0);
  EXPECT_EQ(NthPos("/", "a/b/c", 0), 0);
  // Matches may overlap: "aa" occurs at 1 and at 2, and the last of them is wanted.
  EXPECT_EQ(NthPos("aa", "aaa", -1), 2);
}

// Two passes: doubly escaped forms are replaced first, then single ones, so what the first pass
// leaves can be decoded by the second. Codes in neither list, such as "%41", stay as they are. The
// backslash in the expected "?\?/" keeps older compilers from reading a trigraph.
TEST(UnescapeUrl, DecodesDoubleThenSingleEscapesInAnyCase) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a%252Fb%20c", "a/b c"},
      {"%252f%253a%253F%253d%2526%2522%252c%253b", "/:?=&\",;"},
      {"%3F%3f%2F%2f%3A%3a%3D%3d%26%40", "?\?//::==&@"},
      {"%2525", "%"},
      {"%252520", " "},  // "%2525" leaves "%20", which the single list decodes: twice decoded
      {"%25252F", "/"},  // "%2525" leaves "%2F", decoded in turn
      {"%41%2b", "%41%2b"},
  };
  for (const Case& c : cases) EXPECT_EQ(UnescapeUrl(c.in), c.out) << c.in;
}

// Codes are replaced one after another in table order, each through the whole text. That order is
// part of the result: moving "%25" would change what doubly escaped input gives. Unlike
// UnescapeUrl, this function leaves lower-case codes alone.
TEST(PercentDecode, UpperCaseTableOnly) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"%22%23%24%25%26%27%28%29", "\"#$%&'()"},
      {"%2A%2B%2C%2D%2E%2F", "*+,-./"},
      {"%3A%3B%3C%3D%3E%3F%40", ":;<=>?@"},
      {"%5B%5C%5D%5F%7C%7E", "[\\]_|~"},
      {"%2f%3a", "%2f%3a"},  // lower-case forms stay
      {"a%20b", "a%20b"},    // "%20" is not in the table
      {"%2526", "&"},        // "%25" comes before "%26": decoded twice
      {"%2522", "%22"},      // "%22" came before "%25": decoded once
  };
  for (const Case& c : cases) EXPECT_EQ(PercentDecode(c.in), c.out) << c.in;
}

// The whole scheme has to match, with "://" included. So "mmst" and "mmsu" get codes of their own
// rather than that of "mms", and "https" is not taken for "http". The result 0 means that no
// listed scheme was found.
TEST(UrlSchemeCode, NeedsTheFullSchemeAndSlashes) {
  struct Case {
    const char* url;
    int code;
  } cases[] = {
      {"http://h", 1}, {"FTP://h", 2}, {"mmst://h", 3}, {"MMSU://h", 4}, {"mms://h", 5}, {"Rtsp://h", 6},
      {"pnm://h", 7},  {"mms:/h", 0},  {"mmsh://h", 0}, {"https://h", 0}, {"http:/", 0}, {"", 0},
      {"rtmp://h", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(UrlSchemeCode(c.url), c.code) << c.url;
  // The cast gives the null a type, so the call takes a character pointer. Null answers 0, as the
  // empty URL does.
  EXPECT_EQ(UrlSchemeCode(static_cast<const char*>(nullptr)), 0);
}

// The first pair differs in case, user, port and path all at once and still matches. Each of the
// other pairs differs in one thing only, the protocol or the host.
TEST(SameHostAndProtocol, IgnoresCaseUserPortAndPath) {
  EXPECT_TRUE(SameHostAndProtocol("HTTP://Host.Example:80/a", "http://u:p@host.example/b?c"));
  EXPECT_FALSE(SameHostAndProtocol("http://host/a", "ftp://host/a"));
  EXPECT_FALSE(SameHostAndProtocol("http://host/a", "http://other/a"));
}

// Nine characters are replaced, while the semicolon stays. An empty replacement removes them,
// which shortens the name.
TEST(ReplaceFileNameChars, ReplacesEachForbiddenCharacter) {
  EXPECT_EQ(ReplaceFileNameChars("-", "a\\b/c:d*e?f\"g<h>i|j;k"), "a-b-c-d-e-f-g-h-i-j;k");
  EXPECT_EQ(ReplaceFileNameChars("", "a:b"), "ab");
}

}  // namespace
