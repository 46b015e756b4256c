// The data road of a Real RTSP connection: the RDT packets found by the receiver become RealMedia
// data packets in the part with the header (and index records in the ".strm" files), or stay
// interleaved frames in a later part for the assembly; sizes, time position and progress of the
// task follow them. The end packet decides whether the connection's range is done.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/core/Settings.h"
#include "app/core/TaskStore.h"
#include "app/engine/DelvorThread.h"
#include "app/engine/RangePlanning.h"
#include "app/engine/RetryClock.h"
#include "app/engine/TaskDriver.h"
#include "app/protocols/rtsp/RealMediaFormat.h"
#include "app/protocols/rtsp/RealRequests.h"
#include "app/protocols/rtsp/RealSession.h"
#include "platform/Streams.h"
#include "platform/Strings.h"
#include "platform/Sync.h"

namespace {


class TWriter : public IRdtSink {
 public:
  explicit TWriter(TRealConnection& c) : c_(c), t_(c.Task()) {}
  bool ending = false;

  void RdtPacket(const TRdtPacket& p) override {
    if (ending) return;
    const int s = p.Stream;
    if (s < 0 || s >= int(t_.RtspStreams.size())) return;
    TRtspStreamInfo& st = t_.RtspStreams[size_t(s)];
    const bool live = t_.LiveStream == 1;
    int64_t ts = p.Timestamp;
    if (live && c_.TimestampMode != 9 && st.AvgBitRate > 0 && st.AvgPacketSize > 0) {
      ts = std::llround(double(c_.Rdt.LostPackets() + st.StreamPacketCount) * st.AvgPacketSize * 8.0 / st.AvgBitRate * 1000.0);
    } else if (live) {
      ts = int64_t(p.Timestamp) - int64_t(c_.Rdt.FirstTimestamp());
      if (ts < 0) ts = 0;
    }
    TRealPart& part = c_.Part;
    // The range is done once the stream runs past its end: the next range's connection has the rest.
    if (!live && ts > part.End) {
      Finish("The range is complete");
      return;
    }
    // A resumed PLAY repeats what the connection already holds: the frames are kept as they
    // came (the assembly needs their sequence unbroken) and the assembly drops the repeats.
    try {
      Write(p, st, s, ts);
    } catch (const EStreamError& e) {
      c_.Log(llError, std::string("Failed to write the stream data: ") + e.what());
      c_.SetConnState(csFailed);
      ending = true;
      return;
    }
    // Data came over this variant: it is the task's from now on.
    if (t_.UsedProtocolVariant == 0) t_.UsedProtocolVariant = t_.ProtocolVariant.Load();
    Count(p, st, ts, live);
  }

  void RdtSmilText(const uint8_t* data, size_t len) override {
    for (size_t k = 0; k < len; ++k) {
      if (data[k] != '\n') {
        if (c_.SmilLine.size() < 65536) c_.SmilLine += char(data[k]);
        continue;
      }
      SmilLine(c_.SmilLine);
      c_.SmilLine.clear();
    }
  }

  // The clip addresses of one SMIL line: src=\"...\", src="..." and src='...', only RealMedia ones.
  void SmilLine(const std::string& line) {
    const std::string lower = LowerCase(line);
    struct TOpener {
      const char* text;
      char quote;
      bool escaped;
    } const openers[] = {{"src=\\\"", '"', true}, {"src=\"", '"', false}, {"src='", '\'', false}};
    for (const auto& o : openers) {
      const size_t len = std::strlen(o.text);
      for (size_t p = lower.find(o.text); p != std::string::npos; p = lower.find(o.text, p + len)) {
        const size_t b = p + len, e = line.find(o.quote, b);
        if (e == std::string::npos) break;
        std::string a = Trim(line.substr(b, e - b));
        if (o.escaped && !a.empty() && a.back() == '\\') a.pop_back();
        const std::string la = LowerCase(a);
        if (la.find(".ra") == std::string::npos && la.find(".rm") == std::string::npos && la.find(".rp") == std::string::npos)
          continue;
        if (!StartsText("rtsp://", a) && !StartsText("pnm://", a)) {
          const size_t slash = t_.URL.rfind('/');
          a = (slash == std::string::npos ? std::string() : t_.URL.substr(0, slash + 1)) + a;
        }
        if (std::find(c_.SmilClips.begin(), c_.SmilClips.end(), a) == c_.SmilClips.end()) {
          if (c_.SmilClips.empty()) c_.SmilEscaped = o.escaped;
          c_.SmilClips.push_back(a);
        }
      }
    }
  }

  void RdtServerRequest(int cseq) override {
    SendRealText(c_, BuildRtspServerReply(cseq, FormatDateTime("hh:nn:ss", Now())));
  }

  // The end of the connection's range or stream: done, or failed when it fell short.
  void Finish(const std::string& line) {
    ending = true;
    c_.SetConnState(csDone);
    if (TRangeInfo* r = c_.Range()) {
      r->RangeState = 2;
      r->RangeOwner = 0;
    }
    c_.Log(llSuccess, line);
  }

  void EndPacket() {
    ending = true;
    if (c_.MediaKind == 1) {
      if (!c_.SmilLine.empty()) SmilLine(c_.SmilLine);
      c_.SmilLine.clear();
      Finish("The presentation names " + std::to_string(c_.SmilClips.size()) + " clip(s)");
      return;
    }
    if (t_.LiveStream == 1) {
      // The broadcast ended: what was recorded is complete. A live-broadcast task reports it
      // as a failed attempt so that its manager goes on with the broadcast.
      if (!t_.CategoryText.empty() && t_.CategoryText[0] == '!') c_.SetConnState(csFailed);
      else Finish("The live stream ended");
      return;
    }
    const TRangeInfo* r = c_.Range();
    const int64_t end = r ? r->RangeEnd : t_.TimeLength - 1;
    const int64_t reached = r ? r->RangeStart + r->RangeReceived : t_.StreamPosition.Load();
    const double ratio = t_.TimeLength - 1 == end ? StreamMediaFinishRate / 100.0 : 1.0;
    if (reached >= int64_t(double(end) * ratio) || end - reached <= 5000 || t_.StreamRetries > 20) {
      Finish("The stream is complete");
      return;
    }
    ++t_.StreamRetries;
    c_.Log(llError, "The stream ended before the range was complete");
    c_.SetConnState(csFailed);
  }

 private:
  void Write(const TRdtPacket& p, TRtspStreamInfo& st, int s, int64_t ts) {
    TRealPart& part = c_.Part;
    if (!part.File) return;
    const int64_t at = part.File->Seek(0, soEnd);
    if (!part.HeaderPart) {
      part.File->WriteBuffer(p.Frame, int64_t(p.FrameLength));
      if (part.Segment >= 0 && part.Segment < int(t_.PacketSegments.size())) ++t_.PacketSegments[size_t(part.Segment)].PartPacketCount;
      return;
    }
    ++st.StreamPacketCount;
    const int64_t n = st.StreamPacketCount;
    const int interval = std::max(1, st.IndexInterval);
    const bool key = (n - 1 + c_.Rdt.LostPackets()) % interval == 0;
    if ((n - 1) % interval == 0) {
      ++st.IndexRecordCount;
      if (st.IndexFile) {
        int64_t packets = n;
        if (t_.RtspStreams.size() > 1) packets = t_.RtspStreams[0].StreamPacketCount + t_.RtspStreams[1].StreamPacketCount;
        uint8_t rec[kRmIndexRecordSize];
        MakeRmIndexRecord(rec, uint32_t(ts), uint32_t(at), uint32_t(packets));
        st.IndexFile->WriteBuffer(rec, sizeof rec);
      }
    }
    uint8_t head[kRmPacketHeaderSize];
    MakeRmPacketHeader(head, p.PayloadLength, uint16_t(s), uint32_t(ts), key);
    part.File->WriteBuffer(head, sizeof head);
    part.File->WriteBuffer(p.Payload, int64_t(p.PayloadLength));
    t_.RmPacketSizes.push_back(int32_t(p.PayloadLength + kRmPacketHeaderSize));
    t_.RmPacketSizeCount = int32_t(t_.RmPacketSizes.size());
    if (part.Segment >= 0 && part.Segment < int(t_.PacketSegments.size())) ++t_.PacketSegments[size_t(part.Segment)].PartPacketCount;
  }

  void Count(const TRdtPacket& p, TRtspStreamInfo& st, int64_t ts, bool live) {
    const int64_t bytes = int64_t(p.FrameLength) - 2;
    if (!c_.Part.HeaderPart) ++st.StreamPacketCount;
    st.StreamByteCount += int32_t(bytes);
    st.StreamDuration = std::max<int32_t>(st.StreamDuration, int32_t(ts));
    t_.DownloadedSize = t_.DownloadedSize + bytes;
    if (live || t_.FileSize < t_.DownloadedSize) t_.FileSize = t_.DownloadedSize.Load();
    ++t_.RtspPacketCount;
    t_.ReceivedBytes += int32_t(bytes);
    if (size_t(p.Stream) < c_.LastTs.size()) c_.LastTs[size_t(p.Stream)] = std::max(c_.LastTs[size_t(p.Stream)], ts);
    if (TRangeInfo* r = c_.Range()) {
      const int64_t reached = r->RangeStart + r->RangeReceived;
      if (ts > reached && ts <= r->RangeEnd) {
        t_.StreamPosition = t_.StreamPosition + (ts - reached);
        r->RangeReceived = ts - r->RangeStart;
      }
    }
    if (live && ts > t_.TimeLength) {
      t_.TimeLength = ts;
      t_.StreamPosition = ts;
    }
    int64_t pct = 0;
    if (t_.SaveClip && t_.ClipEndMs - t_.ClipStartMs > 0) pct = t_.StreamPosition * 100 / (t_.ClipEndMs - t_.ClipStartMs);
    else if (t_.TimeLength > 0) pct = t_.StreamPosition * 100 / t_.TimeLength;
    if (!live) t_.Percent = int32_t(std::clamp<int64_t>(pct, 0, 99));
  }

  TRealConnection& c_;
  DownTaskInfo& t_;
};

}  // namespace

void RealDataStep(TRealConnection& c, const uint8_t* data, size_t len) {
  if (c.ConnState() != csRunning) return;
  DownTaskInfo& t = c.Task();
  TWriter w(c);
  TRdtResult res;
  {
    TLockGuard g(EngineLock);
    if (SavePellDownLog* r = c.Conn()) r->LastTick = GetTickCount64();
    res = c.Rdt.Feed(data, len, w);
  }
  // Keep-alive for sessions with a time-out: an OPTIONS request of the presentation.
  if (c.SessionId.find(';') != std::string::npos && RetryClock().Ticks() - uint64_t(c.KeepAliveTick) > 50000) {
    c.KeepAliveTick = int64_t(RetryClock().Ticks());
    TRealRequestContext k;
    k.Url = c.RequestUrl;
    k.CSeq = ++c.KeepAliveCSeq;
    k.SessionId = c.SessionId;
    k.MediaKind = c.MediaKind;
    SendRealText(c, BuildRealOptionsPing(k));
  }
  switch (res) {
    case TRdtResult::kMore: break;
    case TRdtResult::kStreamEnd: {
      TLockGuard g(EngineLock);
      if (!w.ending) w.EndPacket();
      break;
    }
    case TRdtResult::kGap:
      c.Log(llError, "Packets are missing from the stream");
      c.SetConnState(csFailed);
      break;
    case TRdtResult::kBadText:
    case TRdtResult::kTooLong:
      c.Log(llError, "The server sent data that is no stream data");
      c.SetConnState(csFailed);
      break;
  }
  (void)t;
  if (c.ConnState() != csRunning) c.QuitStep();
}
