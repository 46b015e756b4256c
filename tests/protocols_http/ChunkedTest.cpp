// The chunked body decoder: what reaches the document for bodies cut anywhere, and the framing it
// refuses.
#include <gtest/gtest.h>

#include <string>

#include "app/protocols/http/HttpChunked.h"

namespace {

// Feeds chunked bodies to the decoder, whole or in small pieces, and compares the text gathered in
// the sink, the result and the number of bytes used. The decoder carries its state from one Feed
// to the next, so every body gets a decoder and a sink of its own. Done and Error are final: later
// calls return the same result and add nothing to the sink.
class Collect : public IHttpChunkSink {
 public:
  void ChunkData(const char* data, size_t len) override { out.append(data, len); }
  std::string out;
};

// Feeds the body in pieces of `step` bytes; returns the last result.
THttpChunkDecoder::Result FeedInSteps(THttpChunkDecoder& d, const std::string& body, size_t step, Collect& sink) {
  THttpChunkDecoder::Result r = THttpChunkDecoder::Result::More;
  // The last piece may be shorter than step. Feeding goes on after Done or Error, so an early
  // error still shows in the last result.
  for (size_t at = 0; at < body.size(); at += step) r = d.Feed(body.data() + at, std::min(step, body.size() - at), sink);
  return r;
}

TEST(Chunked, DataOfEveryChunkAndNothingElseWhateverTheCut) {
  // The third size, E, is 14 and covers the line breaks inside the data, which are therefore kept.
  // The extension after the semicolon, the space after E and the trailer line are not.
  const std::string body =
      "4\r\nWiki\r\n"
      "5;name=\"v;x\"\r\npedia\r\n"
      "E \r\n in\r\n\r\nchunks.\r\n"
      "000\r\n"
      "Expires: never\r\n"
      "\r\n";
  for (size_t step : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, body.size()}) {
    SCOPED_TRACE(step);
    THttpChunkDecoder d;
    Collect sink;
    EXPECT_EQ(FeedInSteps(d, body, step, sink), THttpChunkDecoder::Result::Done);
    EXPECT_EQ(sink.out, "Wikipedia in\r\n\r\nchunks.");
  }
}

TEST(Chunked, BytesAfterTheLastChunkAreNotTaken) {
  const std::string body = "3\r\nabc\r\n0\r\n\r\nHTTP/1.1 200 OK\r\n";
  THttpChunkDecoder d;
  Collect sink;
  size_t used = 0;
  EXPECT_EQ(d.Feed(body.data(), body.size(), sink, &used), THttpChunkDecoder::Result::Done);
  // 13 bytes are used: 8 for the chunk and 5 for the last chunk with its blank line.
  EXPECT_EQ(used, body.find("HTTP/"));
  EXPECT_EQ(sink.out, "abc");
  EXPECT_EQ(d.Feed("x", 1, sink), THttpChunkDecoder::Result::Done);
  EXPECT_EQ(sink.out, "abc");
}

TEST(Chunked, MalformedOrOverlongFramingIsAnError) {
  const struct {
    const char* name;
    std::string body;
  } cases[] = {
      {"no size", "\r\nabc\r\n0\r\n\r\n"},
      {"not hexadecimal", "zz\r\nabc\r\n"},
      {"sign", "-3\r\nabc\r\n"},
      {"size larger than the bound", "1000000000000000\r\n"},
      {"data longer than its size", "3\r\nabcd\r\n0\r\n\r\n"},
      {"size line without end", "3" + std::string(THttpChunkDecoder::kMaxLineBytes, ' ')},
      {"endless trailer", "0\r\n" + [] {
         // Runs until the trailer is longer than the bound, so the decoder has to give up although
         // each line is well formed.
         std::string t;
         while (t.size() <= THttpChunkDecoder::kMaxTrailerBytes) t += "X-Trailer: 0123456789\r\n";
         return t;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    THttpChunkDecoder d;
    Collect sink;
    EXPECT_EQ(FeedInSteps(d, c.body, 5, sink), THttpChunkDecoder::Result::Error);
    EXPECT_FALSE(d.ErrorText().empty());
    // Nothing after the error is taken.
    const std::string before = sink.out;
    EXPECT_EQ(d.Feed("3\r\nxyz\r\n", 8, sink), THttpChunkDecoder::Result::Error);
    EXPECT_EQ(sink.out, before);
  }
}

TEST(Chunked, TheLargestSizeIsTakenAsItsDataComes) {
  THttpChunkDecoder d;
  Collect sink;
  const std::string head = "fffffffffffffff\r\n";  // 15 digits: the most a size may have
  EXPECT_EQ(d.Feed(head.data(), head.size(), sink), THttpChunkDecoder::Result::More);
  // The four bytes come through at once, although the chunk is far from complete.
  EXPECT_EQ(d.Feed("data", 4, sink), THttpChunkDecoder::Result::More);
  EXPECT_EQ(sink.out, "data");
}

}  // namespace
