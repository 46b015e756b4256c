// The end-of-stream notice of a Windows Media server in the RTSP data phase: where it stands in
// the server's message decides the rule that judges the recording complete.
#include <gtest/gtest.h>

#include <string>

#include "app/protocols/wms/MmstSession.h"
#include "app/protocols/wms/WmsTcpFraming.h"

namespace {

TEST(RtspEndNotice, WhereTheNoticeStands) {
  const struct {
    const char* text;
    bool eos, early;
  } cases[] = {
      {"SET_PARAMETER rtsp://h/a RTSP/1.0\r\nCSeq: 1\r\nX-Notice: 2101 \"End-of-Stream Reached\"\r\nContent-Length: 0\r\n\r\n", true, true},
      {"SET_PARAMETER rtsp://h/a RTSP/1.0\r\nCSeq: 1\r\nX-Notice: 2101 \"End-of-Stream Reached\"\r\n\r\n", true, false},
      {"SET_PARAMETER rtsp://h/a RTSP/1.0\r\nCSeq: 1\r\nContent-Length: 22\r\n\r\nEnd-of-Stream Reached.", true, true},
      {"RTSP/1.0 200 OK\r\nCSeq: 5\r\nX-Notice: 2101 \"end-of-stream reached\"\r\n\r\n", true, false},
      {"RTSP/1.0 200 OK\r\nCSeq: 5\r\nSession: 1\r\n\r\n", false, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text);
    const std::string s = k.text;
    TRtspMessage m;
    size_t used = 0;
    ASSERT_EQ(ReadRtspMessage(reinterpret_cast<const uint8_t*>(s.data()), s.size(), m, used), TRtspRead::kComplete);
    EXPECT_EQ(used, s.size());
    EXPECT_EQ(m.EndOfStream, k.eos);
    EXPECT_EQ(m.EndOfStreamEarly, k.early);
  }
}

TEST(RtspEndNotice, FinishRules) {
  using W = TRtspEndNotice;
  const struct {
    const char* name;
    W where;
    int64_t cur, end, length;
    int32_t retries;
    int64_t downloaded, size;
    bool complete;
    int64_t preroll = 0;
  } cases[] = {
      // The stream's last range (its end is the stream's): 97 % of the end, less 0.02 per failure.
      {"last range at 97 %", W::kRequestLine, 97000, 99999, 100000, 0, 0, 1, true},
      {"last range below 97 %", W::kRequestLine, 94000, 99999, 100000, 0, 0, 1, false},
      {"two failures lower it to 93 %", W::kRequestLine, 94000, 99999, 100000, 2, 0, 1, true},
      {"two failures, below 93 %", W::kRequestLine, 92000, 99999, 100000, 2, 0, 1, false},
      {"the floor is 50 %", W::kRequestLine, 50000, 99999, 100000, 30, 0, 1, true},
      {"below the floor", W::kRequestLine, 49000, 99999, 100000, 30, 0, 1, false},
      {"within 5000 ms of the end", W::kRequestLine, 95000, 99999, 100000, 0, 0, 1, true},
      // The play duration holds the preroll, the positions do not: the last range's end less it.
      {"within 5000 ms of the end less the preroll", W::kRequestLine, 17000, 25999, 26000, 0, 0, 1, true, 5000},
      {"more than 5000 ms short of it", W::kRequestLine, 15000, 25999, 26000, 0, 0, 1, false, 5000},
      {"97 % of the end less the preroll", W::kRequestLine, 97000, 104999, 105000, 0, 0, 1, true, 5000},
      {"a preroll beyond the end", W::kRequestLine, 0, 2999, 3000, 0, 0, 1, true, 5000},
      {"an inner range keeps its end", W::kRequestLine, 40000, 49999, 100000, 0, 0, 1, false, 5000},
      // A range that ends inside the stream: its end, or the 5000 ms margin.
      {"inner range short of its end", W::kRequestLine, 40000, 49999, 100000, 30, 0, 1, false},
      {"inner range within 5000 ms", W::kRequestLine, 45000, 49999, 100000, 0, 0, 1, true},
      // The last header line of the request: 95 % of the size; a reply's notice: 90 %.
      {"last line at 95 %", W::kRequestLastLine, 0, 99999, 100000, 0, 950, 1000, true},
      {"last line below 95 %", W::kRequestLastLine, 0, 99999, 100000, 0, 949, 1000, false},
      {"reply at 90 %", W::kReply, 0, 99999, 100000, 0, 900, 1000, true},
      {"reply below 90 %", W::kReply, 0, 99999, 100000, 0, 899, 1000, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    TRtspEndFacts f;
    f.CurPos = k.cur;
    f.EndPos = k.end;
    f.TimeLength = k.length;
    f.RetryCount = k.retries;
    f.Downloaded = k.downloaded;
    f.FileSize = k.size;
    f.FinishRate = 97;
    f.Preroll = k.preroll;
    EXPECT_EQ(RtspEndCompletes(k.where, f), k.complete);
  }
}

}  // namespace
