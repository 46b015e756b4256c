#include "app/protocols/wms/MmstSession.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "app/core/Settings.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/core/TaskView.h"
#include "app/engine/AsfFormat.h"
#include "app/engine/DelvorThread.h"
#include "app/engine/RangePlanning.h"
#include "app/engine/TaskDriver.h"
#include "app/protocols/wms/AsfDataStep.h"
#include "app/protocols/wms/MmsCommands.h"
#include "app/protocols/wms/MmshSession.h"
#include "app/protocols/wms/WmErrorText.h"
#include "app/protocols/wms/WmsConnection.h"
#include "app/protocols/wms/WmsHttpHandler.h"
#include "app/protocols/wms/WmsRtspRequests.h"
#include "app/protocols/wms/WmsSocket.h"
#include "platform/Files.h"
#include "platform/Streams.h"
#include "platform/Strings.h"
#include "platform/Sync.h"
#include "platform/WSocket.h"

namespace {

constexpr size_t kReceiveSize = 512000;

void Touch(TWmsConnection& c) { c.Touch(); }

void EndStep(TWmsConnection& c, int32_t state, const std::string& why = std::string()) { c.EndStep(state, why); }

void Ok(TWmsConnection& c) {
  c.ReplyOk = 1;
  c.QuitStep();
}

std::string ResultCode(uint32_t result) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", result);
  return text;
}

// An error result of a reply: its text is logged and the attempt fails.
void ErrorResult(TWmsConnection& c, uint32_t result) {
  EndStep(c, csFailed, "The server refused the command: " + WmErrorText(c, ResultCode(result)));
}

int RangeIndex(TWmsConnection& c) { return c.RangeIndex(); }

// The server is about to send the stream: the task keeps this transport. Before the ranges are
// planned: the connections started for the other ranges take the transport from the task, and
// one that found none would fail at once and clear the task's transport for all.
void NoteWorkingTransport(TWmsConnection& c) {
  DownTaskInfo& t = c.Task();
  TLockGuard g(EngineLock);
  if (c.Thread.StartMode == 1 || t.UsedProtocolVariant == 0) t.UsedProtocolVariant = t.ProtocolVariant;
}

class TReplyReader : public TMmsUnitSink {
 public:
  TReplyReader(TWmsConnection& c, TMmstState& s) : c_(c), s_(s) {}
  bool OnUnit(const TMmsUnit& u) override;

 private:
  bool Command(const TMmsUnit& u);
  bool HeaderPacket(const TMmsUnit& u);
  bool NextHeaderPacket(const TMmsUnit& u);
  bool DataPacket(const TMmsUnit& u);
  bool StreamChange();
  void EndOfStream();
  TWmsConnection& c_;
  TMmstState& s_;
};

bool TReplyReader::OnUnit(const TMmsUnit& u) {
  if (c_.ConnState() != csRunning) return false;
  Touch(c_);
  if (u.Kind == TMmsUnitKind::kCommand) return Command(u);
  if (c_.SessionState == "15") return HeaderPacket(u);
  if (c_.SessionState == "97") return NextHeaderPacket(u);
  if (c_.SessionState == "99") return DataPacket(u);
  return true;  // a data packet outside the steps that expect one
}

bool TReplyReader::Command(const TMmsUnit& u) {
  const std::string& st = c_.SessionState;
  const uint16_t cmd = u.Command;
  const uint32_t res = u.Result;
  if (cmd == 0x1B) {
    // The server's ping, in any step: the pong keeps the session.
    SendMmsPong(c_);
    return true;
  }
  if (st == "01") {
    if (cmd != 0x01) return true;
    if (res != 0) return ErrorResult(c_, res), false;
    c_.AuthKind = MmsConnectReplyAuthKind(u.Bytes, u.Length, c_.AuthKind);
    Ok(c_);
  } else if (st == "18") {
    if (cmd != 0x15) return true;
    if (res != 0) return ErrorResult(c_, res), false;
    Ok(c_);
  } else if (st == "02") {
    if (cmd == 0x02 && res == 0) Ok(c_);
    else if (cmd == 0x02 || cmd == 0x03) return ErrorResult(c_, res), false;
    else c_.QuitStep();
  } else if (st == "05") {
    if (cmd == 0x1A && (res == 0 || res == 1)) {
      c_.AuthRequested = 1;
      Ok(c_);
    } else if (cmd == 0x06) {
      if (res != 0) return ErrorResult(c_, res), false;
      if (MmsOpenFileReplyIsBroadcast(u.Bytes, u.Length)) {
        DownTaskInfo& t = c_.Task();
        c_.IsBroadcast = 1;
        t.LiveStream = 1;
      }
      Ok(c_);
    }
  } else if (st == "1A") {
    if (c_.AuthKind == 1 && cmd == 0x06 && res == 0) Ok(c_);
    else if (c_.AuthKind == 2 && c_.NtlmStep == 1 && cmd == 0x1A) res == 1 ? Ok(c_) : c_.QuitStep();
    else if (c_.AuthKind == 2 && c_.NtlmStep == 2 && cmd == 0x06) res == 0 ? Ok(c_) : c_.QuitStep();
    else if (cmd == 0x06 && res != 0) return ErrorResult(c_, res), false;  // refused login
  } else if (st == "15") {
    if (cmd != 0x11) return true;
    if (res != 0) return ErrorResult(c_, res), false;
    s_.HeaderReplySeen = true;
  } else if (st == "33") {
    if (cmd == 0x21) Ok(c_);
  } else if (st == "07") {
    if (cmd == 0x05) {
      if (res != 0) return ErrorResult(c_, res), false;
      // The data phase follows on the same step: the start command's loop lasts through it.
      c_.ReplyOk = 1;
      c_.SessionState = "99";
      // The server plays: the connections of the other ranges start now.
      std::vector<int> others;
      others.swap(s_.PendingStarts);
      for (int o : others) RequestAddedConnection(c_.Thread, o);
    }
  } else if (st == "99") {
    if (cmd == 0x1E && res == 1) {
      // The end of this entry of the server's playlist: the change into the next stream follows.
      c_.SessionState = "98";
    } else if (cmd == 0x1E || cmd == 0x20) {
      // The end of the stream (0x20 alone: a change the server did not announce by the entry's
      // end, which is recorded no further).
      if (cmd == 0x20) c_.Log(llProgress, "The server changed to the next stream: the recording ends here");
      EndOfStream();
      return false;
    }
  } else if (st == "98") {
    if (cmd == 0x20) return StreamChange();
    if (cmd == 0x1E) {
      EndOfStream();
      return false;
    }
  }
  return c_.ConnState() == csRunning;
}

// Where the connection's range stands when the server ends its stream: whole, or the stream's
// last range (the second stream set has only one), and the packets of the set recorded so far.
struct TStreamEnd {
  bool Whole = false, Last = false;
  int64_t Got = 0, Want = 0;
};

TStreamEnd StreamEndOf(TWmsConnection& c) {
  DownTaskInfo& t = c.Task();
  const bool second = c.StreamSetNo == 2;
  TStreamEnd e;
  TLockGuard g(EngineLock);
  if (second) {
    e.Got = t.ReceivedPacketCount2;
    e.Want = t.AsfPacketCount2;
  } else {
    for (const TPartFileInfo& p : t.PacketSegments)
      if (p.PartSkip == 0) e.Got += p.PartPacketCount;
    e.Want = t.AsfPacketCount;
  }
  const std::vector<TRangeInfo>& table = second ? t.Ranges2 : t.Ranges;
  const int r = RangeIndex(c);
  if (r >= 0 && r < RangeTableCount(table, second ? t.RangeCount2 : t.RangeCount)) {
    const TRangeInfo& range = table[static_cast<size_t>(r)];
    e.Whole = range.RangeStart + range.RangePackets > range.RangeEnd;
    e.Last = second || range.RangeEnd >= e.Want - 1;
  }
  return e;
}

// A range that is not whole counts as done at the end of the stream when it is the stream's last
// and the set's packets passed the finish rate (strictly for the first set, at the rate for the
// second).
bool FinishesShort(const TStreamEnd& e, bool second) {
  if (!e.Last || e.Want <= 0) return false;
  const int64_t got = e.Got * 100, need = e.Want * StreamMediaFinishRate;
  return second ? got >= need : got > need;
}

std::string PacketsText(const TStreamEnd& e) { return IntToStr(e.Got) + " of " + IntToStr(e.Want) + " packets"; }

// The server has nothing after this: a broadcast is complete; a recorded range is complete when
// it has all its packets, or when it is the stream's last range and the set's packets passed
// the finish rate; else the attempt failed and the next one goes on from where it stopped (a
// second stream set is not resumed: the server plays its first stream again to a new session).
// The counters stay as they are: a partial finish is logged, never filled in.
void TReplyReader::EndOfStream() {
  DownTaskInfo& t = c_.Task();
  if (t.LiveStream != 0) {
    FinishAtEndOfStream(c_);
    return;
  }
  const bool second = c_.StreamSetNo == 2;
  const TStreamEnd e = StreamEndOf(c_);
  if (e.Whole) {
    FinishAtEndOfStream(c_);
    return;
  }
  if (FinishesShort(e, second)) {
    c_.Log(llProgress, "The server ended the stream after " + PacketsText(e));
    FinishAtEndOfStream(c_);
    return;
  }
  if (second) c_.AbandonSession = 1;
  EndStep(c_, csFailed, "The server ended the stream after " + PacketsText(e));
}

// The server ended this entry of its playlist and changes into the next stream on this
// connection: the first stream set is booked as it stands, the task's other connections (whose
// requests were of the stream that ended) are stopped, and the next stream's header, which the
// server sends next, opens the second stream set with its own file, "2_" + the task's name. A
// further change ends the recording with the second set.
bool TReplyReader::StreamChange() {
  DownTaskInfo& t = c_.Task();
  if (c_.StreamSetNo == 2) {
    c_.Log(llProgress, "The server changed into a further stream: the recording ends with the second one");
    EndOfStream();
    return false;
  }
  const int me = c_.Thread.ConnectionNo;
  if (t.LiveStream != 0) {
    // The broadcast's first file holds what was recorded up to here.
    TLockGuard g(EngineLock);
    t.AsfPacketCount = t.ReceivedPacketCount;
    t.FileSize = static_cast<int64_t>(t.AsfDataPacketSize) * t.AsfPacketCount + t.AsfHeaderLength;
  } else {
    const TStreamEnd e = StreamEndOf(c_);
    if (!e.Whole) c_.Log(llProgress, "The server changed into the next stream after " + PacketsText(e));
    if (e.Whole || FinishesShort(e, false)) {
      TLockGuard g(EngineLock);
      const int r = RangeIndex(c_);
      if (r >= 0 && r < RangeTableCount(t.Ranges, t.RangeCount)) t.Ranges[static_cast<size_t>(r)].RangeState = 2;
    }
  }
  c_.FlushPackets();
  BookMmshAttempt(t, me, false, true, 1);
  std::string name;
  {
    TLockGuard g(EngineLock);
    if (t.StreamSwitchStage != 2) {
      t.StreamSwitchStage = 2;
      t.SaveName2 = "2_" + t.SaveName;
      t.LocalFile2 = ExtractFilePath(t.LocalFile) + t.SaveName2;
    }
    name = t.SaveName2;
    for (int k = 1; k <= static_cast<int>(t.ConnLogs.size()); ++k) {
      const int32_t state = t.ConnLogs[static_cast<size_t>(k - 1)].ConnState;
      if (k != me && (state == csRunning || state == csConnecting)) StopTaskConnection(t, k);
    }
    if (SavePellDownLog* rec = c_.Conn()) rec->RangeNo = 0;
  }
  c_.Thread.AsfHeaderSeen = 0;  // the first set is booked
  c_.Log(llProgress, "The server changed into the next stream: it is recorded into " + name);
  s_.Header.Reset();
  c_.SessionState = "97";
  return true;
}

// State "97": the next stream's header packets, then its file and its one range.
bool TReplyReader::NextHeaderPacket(const TMmsUnit& u) {
  DownTaskInfo& t = c_.Task();
  TDelvorThread& th = c_.Thread;
  auto fail = [&](const std::string& why) {
    c_.AbandonSession = 1;
    EndStep(c_, csFailed, why);
    return false;
  };
  const TBodyHeaderStatus st = s_.Header.Add(u.Payload, u.PayloadLength);
  if (st == TBodyHeaderStatus::kMalformed) return fail("The next stream's header is malformed");
  if (st == TBodyHeaderStatus::kIncomplete) return true;
  const std::vector<uint8_t> header = s_.Header.Header();
  if (ParseAsfHeader(th, header.data(), static_cast<int32_t>(header.size()), 2) != arOk)
    return fail("The next stream's ASF header cannot be read");
  const bool live = t.LiveStream != 0;
  if (!live && t.AsfPacketCount2 <= 0) return fail("The next stream has no data packets");
  std::unique_ptr<TFileStream> f;
  try {
    const std::string folder = ExtractFileDir(t.LocalFile2);
    if (!folder.empty()) ForceDirectories(folder);
    f = std::make_unique<TFileStream>(t.LocalFile2 + ".sv@", fmCreate);
    f->WriteBuffer(header.data(), static_cast<int64_t>(header.size()));
  } catch (const std::exception& e) {
    return fail(std::string("Failed to create local file: ") + e.what());
  }
  {
    TLockGuard g(EngineLock);
    const int64_t h = static_cast<int64_t>(header.size());
    t.StreamSet = 2;
    c_.StreamSetNo = 2;
    t.FileSize2 = live ? h : static_cast<int64_t>(t.AsfPacketCount2) * t.AsfDataPacketSize2 + h;
    t.AllocatedSize2 = t.FileSize2.Load();
    t.DownloadedSize2 = 0;
    t.ReceivedPacketCount2 = 0;
    t.RangeCount2 = 0;
    const int k = AppendRange(t.Ranges2, t.RangeCount2);
    TRangeInfo& r = t.Ranges2[static_cast<size_t>(k - 1)];
    r.RangeStart = 0;
    r.RangeEnd = live ? INT64_MAX : static_cast<int64_t>(t.AsfPacketCount2) - 1;
    r.RangeOwner = th.ConnectionNo;
    if (live) {
      delete t.LocalStream;
      t.LocalStream = f.release();
    } else {
      r.PartStream = f.release();
    }
    if (SavePellDownLog* rec = c_.Conn()) rec->RangeNo = k;
    SavePending = 1;
  }
  RefreshTaskInList(th.TaskIndex);
  s_.Packet.assign(std::max<size_t>(static_cast<size_t>(std::max<int32_t>(t.AsfDataPacketSize2, 0)), 1), 0);
  c_.SessionState = "99";
  return true;
}

bool TReplyReader::HeaderPacket(const TMmsUnit& u) {
  if (!s_.HeaderReplySeen) return true;
  DownTaskInfo& t = c_.Task();
  const TBodyHeaderStatus st = s_.Header.Add(u.Payload, u.PayloadLength);
  if (st == TBodyHeaderStatus::kMalformed) return EndStep(c_, csFailed, "The server's stream header is malformed"), false;
  if (st == TBodyHeaderStatus::kIncomplete) return true;
  std::vector<uint8_t> header = s_.Header.Header();
  t.StreamSet = 1;
  if (!ReadWmsStreamHeader(c_, header)) return false;
  if (t.LiveStream == 0 && t.AsfPacketCount == 0) {
    c_.WaitText = "the base info of object is unknown, cannot download,";
    c_.WaitLastWord = "retry";
    return EndStep(c_, csFailed, "The stream has no data packets"), false;
  }
  if (t.CheckMode == 2) return EndStep(c_, csStopped), false;
  NoteWorkingTransport(c_);
  if (!SetUpWmsPlayFiles(c_, header, TWmsPlayRanges{true, true, &s_.PendingStarts})) return false;
  s_.Packet.assign(std::max<size_t>(static_cast<size_t>(std::max<int32_t>(t.AsfDataPacketSize, 0)), 1), 0);
  Ok(c_);
  return false;
}

bool TReplyReader::DataPacket(const TMmsUnit& u) {
  const int r = RangeIndex(c_);
  if (r < 0 && c_.Task().LiveStream == 0) return true;
  const size_t d = std::min(u.PayloadLength, s_.Packet.size());
  std::memcpy(s_.Packet.data(), u.Payload, d);
  TLockGuard g(EngineLock);
  return HandleAsfDataPacket(c_, r, s_.Packet.data(), s_.Packet.size(), d, c_.StreamSetNo) == asContinue;
}


// --- RTSP ---------------------------------------------------------------------------------------------

class TRtspReader : public TRtspDataSink {
 public:
  TRtspReader(TWmsConnection& c, TMmstState& s) : c_(c), s_(s) {}
  bool OnFrame(const uint8_t* rtp, size_t n) override;
  bool OnMessage(const TRtspMessage& m) override;

 private:
  bool Describe(const TRtspMessage& m);
  bool Play(const TRtspMessage& m);
  void EndOfStream(TRtspEndNotice where);
  TWmsConnection& c_;
  TMmstState& s_;
};

bool TRtspReader::OnMessage(const TRtspMessage& m) {
  const std::string& st = c_.SessionState;
  Touch(c_);
  if (st == "30") {
    if (m.EndOfStream) {
      EndOfStream(!m.Request            ? TRtspEndNotice::kReply
                  : m.EndOfStreamEarly ? TRtspEndNotice::kRequestLine
                                       : TRtspEndNotice::kRequestLastLine);
      return false;
    }
    return true;  // keep-alive replies and other notices
  }
  if (m.Request) return true;  // a request of the server before the data: nothing to answer
  if (m.Status >= 400) {
    // A refused DESCRIBE is the server's answer for this address: asking again changes nothing.
    if (st == "20") return c_.Refuse("The server refused the request: status " + IntToStr(m.Status)), false;
    return EndStep(c_, csFailed, "The server refused the request: status " + IntToStr(m.Status)), false;
  }
  if (m.Status >= 300 && m.Status <= 399 && !m.Location.empty()) {
    // Moved: the next attempt asks there.
    c_.Task().CurrentURL = m.Location;
    return EndStep(c_, csFailed, "The stream moved to " + m.Location), false;
  }
  if (m.Status != 200) return true;
  if (!m.PlaylistGenId.empty()) c_.PlaylistGenId = m.PlaylistGenId;
  if (st == "20") return Describe(m);
  if (st == "22") {
    c_.RtspSessionId = m.SessionId;
    if (m.SessionTimeout > 0) s_.SessionTimeoutMs = m.SessionTimeout * 1000;
  }
  if (st == "23") return Play(m);
  Ok(c_);
  return true;
}

bool TRtspReader::Describe(const TRtspMessage& m) {
  DownTaskInfo& t = c_.Task();
  const TWmsSdp sdp = ParseWmsSdp(m.Body);
  const int mode = c_.Thread.StartMode;
  if (!sdp.HeaderSeen || sdp.AsfHeader.empty()) return EndStep(c_, csFailed, "The server's SDP holds no ASF header"), false;
  if (mode == 1 || mode == 2) {
    TLockGuard g(EngineLock);
    t.WmsControlUrl = sdp.ControlUrl;
    t.WmsStreamCount = static_cast<int32_t>(sdp.Streams.size());
    t.WmsStreamControls.clear();
    t.WmsStreamMedia.clear();
    t.WmsStreamAsBandwidth.clear();
    t.WmsStreamXavBandwidth.clear();
    for (const TWmsSdpStream& x : sdp.Streams) {
      t.WmsStreamControls.push_back(x.Control);
      t.WmsStreamMedia.push_back(x.Media);
      t.WmsStreamAsBandwidth.push_back(static_cast<int32_t>(std::min<int64_t>(x.AsBandwidth, INT32_MAX)));
      t.WmsStreamXavBandwidth.push_back(static_cast<int32_t>(std::min<int64_t>(x.XavBandwidth, INT32_MAX)));
    }
  }
  if (mode == 1) {
    if (sdp.Broadcast || m.Broadcast) {
      c_.IsBroadcast = 1;
      t.LiveStream = 1;
    }
    if (sdp.HasRangeEnd) t.TimeLength = sdp.RangeEndMs;
  }
  s_.AsfHeader = sdp.AsfHeader;
  if (!ReadWmsStreamHeader(c_, s_.AsfHeader)) return false;
  if (t.LiveStream == 0 && t.AsfPacketCount == 0) return EndStep(c_, csFailed, "The stream has no data packets"), false;
  if (t.CheckMode == 2) return EndStep(c_, csStopped), false;
  Ok(c_);
  return true;
}

bool TRtspReader::Play(const TRtspMessage& m) {
  DownTaskInfo& t = c_.Task();
  if (m.SessionTimeout > 0) s_.SessionTimeoutMs = m.SessionTimeout * 1000;
  NoteWorkingTransport(c_);
  if (!SetUpWmsPlayFiles(c_, s_.AsfHeader, TWmsPlayRanges{true})) return false;
  s_.Packet.assign(std::max<size_t>(static_cast<size_t>(std::max<int32_t>(t.AsfDataPacketSize, 0)), 1), 0);
  c_.ReplyOk = 1;
  c_.SessionState = "30";
  c_.LastRequestTime = static_cast<int64_t>(GetTickCount64());
  return true;
}

}  // namespace

bool RtspEndCompletes(TRtspEndNotice where, const TRtspEndFacts& f) {
  if (where == TRtspEndNotice::kReply) return static_cast<double>(f.Downloaded) >= f.FileSize * 0.9;
  if (where == TRtspEndNotice::kRequestLastLine) return static_cast<double>(f.Downloaded) >= f.FileSize * 0.95;
  double rate = 1.0;
  int64_t end = f.EndPos;
  if (f.EndPos >= f.TimeLength - 1) {
    rate = std::max(0.5, f.FinishRate / 100.0 - f.RetryCount * 0.02);
    end = std::max<int64_t>(0, f.EndPos - std::max<int64_t>(0, f.Preroll));
  }
  return static_cast<double>(f.CurPos) >= end * rate || end - f.CurPos <= 5000;
}

namespace {

// The server's end-of-stream notice: a broadcast is complete; a recorded range or download is
// complete by the rule of where the notice came (RtspEndCompletes), and then takes the length
// it reached; else the attempt failed, and a range found short lowers its next finish rate.
void TRtspReader::EndOfStream(TRtspEndNotice where) {
  DownTaskInfo& t = c_.Task();
  if (t.LiveStream != 0) {
    FinishAtEndOfStream(c_);
    return;
  }
  bool done = false;
  TRtspEndFacts f;
  {
    TLockGuard g(EngineLock);
    const int r = RangeIndex(c_);
    SavePellDownLog* rec = c_.Conn();
    if (r >= 0 && r < RangeTableCount(t.Ranges, t.RangeCount) && rec) {
      TRangeInfo& range = t.Ranges[static_cast<size_t>(r)];
      f.CurPos = range.RangeStart + range.RangeReceived;
      f.EndPos = range.RangeEnd;
      f.TimeLength = t.TimeLength;
      f.Preroll = t.AsfPreroll;
      f.RetryCount = rec->RetryCount;
      f.Downloaded = t.DownloadedSize;
      f.FileSize = t.FileSize;
      f.FinishRate = StreamMediaFinishRate;
      done = f.CurPos >= f.EndPos || RtspEndCompletes(where, f);
      if (done && f.CurPos < f.EndPos) {
        if (where == TRtspEndNotice::kRequestLine) {
          // The stream ends where this range reached.
          range.RangeEnd = f.CurPos;
          t.TimeLength = f.CurPos + 1;
        } else if (where == TRtspEndNotice::kRequestLastLine) {
          t.FileSize = t.DownloadedSize.Load();
          t.TimeLength = f.CurPos + 1;
        } else {
          t.DownloadedSize = t.FileSize.Load();
          const int64_t fs = t.FileSize;
          t.Percent = fs <= 0 ? 0 : 100;
        }
      } else if (!done && where == TRtspEndNotice::kRequestLine) {
        rec->RetryCount = rec->RetryCount + 1;
      }
    }
  }
  const std::string at = "The server ended the stream at " + IntToStr(f.CurPos) + " of " + IntToStr(f.EndPos) + " ms";
  if (done) {
    if (f.CurPos < f.EndPos) c_.Log(llProgress, at);
    FinishAtEndOfStream(c_);
    return;
  }
  EndStep(c_, csFailed, at);
}

bool TRtspReader::OnFrame(const uint8_t* rtp, size_t n) {
  if (c_.SessionState != "30") return true;
  // Data keeps the connection alive for the watchdog, as a reply does.
  Touch(c_);
  uint32_t ts = 0;
  size_t at = 0;
  if (!RtpAsfPacket(rtp, n, ts, at)) return true;  // no ASF packet in it
  const int r = RangeIndex(c_);
  if (r < 0 && c_.Task().LiveStream == 0) return true;
  if (!AsfPacketFromRtpForm(rtp + at, n - at, s_.Packet.size(), s_.Packed))
    return EndStep(c_, csFailed, "The server sent an ASF packet that does not fit the stream's packet size"), false;
  TLockGuard g(EngineLock);
  return HandleAsfDataPacket(c_, r, s_.Packed.data(), s_.Packed.size(), s_.Packed.size()) == asContinue;
}

class TMmstSession {
 public:
  explicit TMmstSession(TDelvorThread& th) : th_(th), c_(th) {}
  TRefusal Run();

 private:
  DownTaskInfo& T() { return Task(th_.TaskIndex); }
  bool Dialogue();
  void ResetAttempt();
  // How far the connection got: its range's booked start (a broadcast: the packets recorded).
  // A try made progress when its booking moved the same range on.
  struct TTryPosition {
    int Set = 1, Range = 0;
    int64_t At = 0;
    bool After(const TTryPosition& o) const { return Set == o.Set && Range == o.Range && At > o.At; }
  };
  TTryPosition Position() {
    TLockGuard g(EngineLock);
    const DownTaskInfo& t = T();
    if (t.LiveStream != 0) return {1, 0, int64_t{t.ReceivedPacketCount} + t.ReceivedPacketCount2};
    const int set = c_.StreamSetNo == 2 ? 2 : 1;
    const std::vector<TRangeInfo>& table = set == 2 ? t.Ranges2 : t.Ranges;
    const int r = std::max(c_.RangeIndex(), 0);
    if (r >= RangeTableCount(table, set == 2 ? t.RangeCount2 : t.RangeCount)) return {set, r, 0};
    return {set, r, table[static_cast<size_t>(r)].RangeStart};
  }
  void Release(bool keepOwner) {
    c_.FlushPackets();
    if (th_.AsfHeaderSeen) BookMmshAttempt(T(), th_.ConnectionNo, keepOwner, c_.PacketRanges != 0, c_.StreamSetNo);
    if (keepOwner) return;
    c_.ReleaseRangeOwnership();
  }

  TDelvorThread& th_;
  TWmsConnection c_;
  TMmstState s_;
};

void TMmstSession::ResetAttempt() {
  {
    TLockGuard g(EngineLock);
    T().PacketOffsetCount = 0;
  }
  c_.ResetTimeBases();
  c_.AbandonSession = 0;
  c_.ResetReplies();
  c_.WaitText.clear();
  c_.WaitLastWord.clear();
  c_.AuthRequested = 0;
  c_.NtlmStep = 0;
  th_.AsfHeaderSeen = 0;
  s_.ResetForAttempt();
  c_.SetConnState(csRunning);
  Touch(c_);
}

// The commands in their order; false when a step did not succeed (the connection's state says
// why: failed, stopped, or a reply that never came).
bool TMmstSession::Dialogue() {
  auto step = [&](bool ok) { return ok && c_.ConnState() == csRunning && c_.ReplyOk == 1; };
  if (T().WmsRtspMode != 0) {
    if (!step(SendWmsRtspDescribe(c_)) || !step(SendWmsRtspGetParameter(c_))) return false;
    int audio = -1, video = -1;
    {
      TWmsSdp streams;
      TLockGuard g(EngineLock);
      const DownTaskInfo& t = T();
      for (int32_t k = 0; k < t.WmsStreamCount && k < static_cast<int32_t>(t.WmsStreamMedia.size()); ++k) {
        TWmsSdpStream x;
        x.Media = t.WmsStreamMedia[static_cast<size_t>(k)];
        x.AsBandwidth = t.WmsStreamAsBandwidth[static_cast<size_t>(k)];
        x.XavBandwidth = t.WmsStreamXavBandwidth[static_cast<size_t>(k)];
        streams.Streams.push_back(x);
      }
      ChooseWmsSdpStreams(streams, t.OptimalImageQuality != 0, audio, video);
    }
    if (audio >= 0 && !step(SendWmsRtspSetup(c_, audio))) return false;
    if (video >= 0 && !step(SendWmsRtspSetup(c_, video))) return false;
    // A resumed connection takes its range before PLAY asks from its start.
    if (th_.StartMode == 2 && T().LiveStream == 0 && !PlanWmsPlayRanges(c_, TWmsPlayRanges{true})) {
      c_.EndStep(csDone);
      return false;
    }
    // The data phase runs inside PLAY's loop.
    SendWmsRtspPlay(c_);
    return true;
  }
  // A failed command is named in the wait line of its retry.
  auto command = [&](bool ok, const char* code) {
    if (step(ok)) return true;
    if (c_.WaitText.empty()) {
      c_.WaitText = std::string(code) + " command failed, wait";
      c_.WaitLastWord = "retry";
    }
    return false;
  };
  if (!command(SendMmsConnect(c_), "01") || !command(SendMmsFunnelInfo(c_), "18") ||
      !command(SendMmsConnectFunnel(c_), "02") || !command(SendMmsOpenFile(c_), "05"))
    return false;
  if (c_.AuthRequested) {
    if (!command(SendMmsSecurityResponse(c_), "1A")) return false;
    if (c_.AuthKind == 2 && !command(SendMmsSecurityResponse(c_), "1A")) return false;
  }
  if (!command(SendMmsReadBlock(c_), "15")) return false;
  if (!command(SendMmsStreamSwitch(c_), "33")) return false;
  // The data phase runs inside the start command's loop. A recorded range goes on at its first
  // packet not yet recorded.
  int64_t from = 0;
  {
    TLockGuard g(EngineLock);
    const DownTaskInfo& t = T();
    const int r = RangeIndex(c_);
    if (t.LiveStream == 0 && r >= 0 && r < RangeTableCount(t.Ranges, t.RangeCount))
      from = t.Ranges[static_cast<size_t>(r)].RangeStart;
  }
  SendMmsStartPlaying(c_, from);
  // Refused before the data phase began.
  if (c_.ConnState() == csFailed && c_.SessionState == "07" && c_.WaitText.empty()) {
    c_.WaitText = "07 command failed, wait";
    c_.WaitLastWord = "retry";
  }
  return true;
}

TRefusal TMmstSession::Run() {
  DownTaskInfo& t = T();
  if (th_.StartMode == 1) {
    TakeWindowsMediaName(th_.TaskIndex);
    RefreshTaskInList(th_.TaskIndex);
  }
  const bool rtsp = t.WmsRtspMode != 0;
  c_.PacketRanges = rtsp ? 0 : 1;
  const TWmsDataHandler handler = [this, rtsp](TWmsConnection& c) {
    if (rtsp) OnWmsRtspDataAvailable(c, s_);
    else OnWmsTcpDataAvailable(c, s_);
  };
  int tries = 0;
  for (;;) {
    SplitTaskUrl(th_, th_.TaskIndex);
    ResetAttempt();
    c_.Socket.reset();
    const bool connected = RunMmsSocket(c_, handler);
    if (c_.ConnState() == csStopped) break;
    int32_t state = csFailed;
    const TTryPosition before = Position();
    if (connected) {
      Dialogue();
      // The other ranges' connections start with the server's play reply; an attempt that ended
      // before it has them start all the same, as their ranges are theirs now.
      for (int o : s_.PendingStarts) RequestAddedConnection(th_, o);
      s_.PendingStarts.clear();
      if (c_.ConnState() == csRunning && c_.SessionState == "99" && !rtsp) SendMmsEndMessage(c_);
      if (c_.Socket) c_.Socket->Close();
      state = c_.ConnState();
    }
    Release(true);
    // An attempt that failed in its data phase after it recorded packets was served a moment ago:
    // the dialogue starts again at once, without a wait, and its tries are counted anew.
    if (connected && Position().After(before) && (state == csFailed || state == csRunning) && !c_.AbandonSession) {
      c_.Log(llError, "Error, wait " + IntToStr(RetryWaitTime) + " seconds, retry");
      tries = 0;
      c_.SetConnState(csRunning);
      continue;
    }
    if (!c_.SettleAttempt(state, tries)) break;
  }
  Release(false);
  c_.Socket.reset();
  ContinueLiveBroadcast(c_);
  return c_.RefusedTransport();
}

}  // namespace

void TMmstState::ResetForAttempt() {
  Reader.Reset();
  Rtsp.Reset();
  AsfHeader.clear();
  SessionTimeoutMs = 60000;
  Header.Reset();
  HeaderReplySeen = false;
  PendingStarts.clear();
  Packet.clear();
  if (Recv.size() != kReceiveSize) Recv.assign(kReceiveSize, 0);
}

namespace {

// What a data event received (0 when there is nothing to read). While the program exits, or
// once the connection's step is over, nothing is read: the bytes stay in the socket.
int ReceiveEvent(TWmsConnection& c, TMmstState& s) {
  if (!c.Socket || ProgramExiting || c.ConnState() != csRunning) return 0;
  if (s.Recv.size() != kReceiveSize) s.Recv.assign(kReceiveSize, 0);
  const int n = c.Socket->Receive(s.Recv.data(), static_cast<int>(s.Recv.size()));
  if (n > 0) c.NoteReply();
  return n > 0 ? n : 0;
}

}  // namespace

void OnWmsTcpDataAvailable(TWmsConnection& c, TMmstState& s) {
  const TFlushFullBlock flush{c};
  const int n = ReceiveEvent(c, s);
  if (n > 0) HandleWmsTcpBytes(c, s, s.Recv.data(), static_cast<size_t>(n));
}

void HandleWmsTcpBytes(TWmsConnection& c, TMmstState& s, const uint8_t* data, size_t n) {
  // The reply to the first command begins as every command packet does; anything else (an HTTP
  // or RTSP reply) comes from a server of another protocol.
  static const uint8_t kCommandStart[] = {0x01, 0x00, 0x00, 0x00, 0xCE, 0xFA, 0x0B, 0xB0};
  if (c.SessionState == "01" && s.Reader.Carried() == 0 &&
      std::memcmp(data, kCommandStart, std::min(n, sizeof kCommandStart)) != 0) {
    c.Refuse("The server's reply is not MMS: it does not speak this protocol");
    return;
  }
  try {
    TReplyReader reader(c, s);
    // The lock is taken per data packet: the header's set-up refreshes the task list.
    const TMmshFeed f = s.Reader.Feed(data, n, reader);
    if (f == TMmshFeed::kBadData) {
      c.AbandonSession = c.SessionState == "99" ? 0 : 1;
      EndStep(c, csFailed, "The server sent data that is neither an MMS command nor a data packet");
    }
  } catch (const std::exception& e) {
    EndStep(c, csFailed, std::string("Error: ") + e.what());
  }
}

void OnWmsRtspDataAvailable(TWmsConnection& c, TMmstState& s) {
  const TFlushFullBlock flush{c};
  const int n = ReceiveEvent(c, s);
  if (n <= 0 || !HandleWmsRtspBytes(c, s, s.Recv.data(), static_cast<size_t>(n))) return;
  try {
    // The keep-alive of a long data phase: well before the session's time-out ends it.
    if (c.SessionState == "30" && c.ConnState() == csRunning &&
        static_cast<int64_t>(GetTickCount64()) - c.LastRequestTime > s.SessionTimeoutMs / 2)
      SendWmsRtspGetParameter(c);
  } catch (const std::exception& e) {
    EndStep(c, csFailed, std::string("Error: ") + e.what());
  }
}

bool HandleWmsRtspBytes(TWmsConnection& c, TMmstState& s, const uint8_t* data, size_t n) {
  try {
    TRtspReader reader(c, s);
    const TMmshFeed f = s.Rtsp.Feed(data, n, reader);
    if (f == TMmshFeed::kBadData) {
      if (c.SessionState == "20") c.Refuse("The server's reply is not RTSP: it does not speak this protocol");
      c.AbandonSession = 1;
      EndStep(c, csFailed, "The server sent data that is neither an RTSP message nor an interleaved frame");
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    EndStep(c, csFailed, std::string("Error: ") + e.what());
    return false;
  }
}

TRefusal MmsSessionRun(TDelvorThread& th) {
  TMmstSession s(th);
  return s.Run();
}
