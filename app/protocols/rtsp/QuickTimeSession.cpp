#include "app/protocols/rtsp/QuickTimeSession.h"

#include <memory>
#include <set>

#include "app/core/Settings.h"
#include "app/core/TaskStore.h"
#include "app/engine/DelvorThread.h"
#include "app/engine/FileUtils.h"
#include "app/engine/TaskDriver.h"
#include "app/engine/UrlKinds.h"
#include "app/core/TaskTypes.h"
#include "app/protocols/rtsp/QuickTimeRequests.h"
#include "app/protocols/rtsp/QuickTimeStream.h"
#include "app/protocols/rtsp/RealReplies.h"
#include "app/protocols/rtsp/RealSession.h"
#include "platform/Files.h"
#include "platform/Streams.h"
#include "platform/Strings.h"
#include "platform/Sync.h"
#include "platform/WSocket.h"

namespace {

// One attempt of the session: the connection (socket, loop, request state) and what the
// QuickTime replies said.
struct TQtSession : IQtStreamSink {
  explicit TQtSession(TDelvorThread& th) : C(th) {}

  TRealConnection C;
  std::string Url;                      // the presentation URL as requests send it
  std::string ControlBase;              // the base of the tracks' relative controls
  std::string HdrPath, DataPath;
  std::vector<std::string> ReplyLines;  // the lines of the reply being read
  TQtDescription Sdp;
  bool SkipFirstSetupReply = true;
  std::string SessionId;                // the Session value as received
  int Setups = 0;
  std::set<int> RtcpChannels;           // from the SETUP replies' "interleaved=a-b"
  std::set<int> ByeChannels;
  std::unique_ptr<TFileStream> Data;
  TQtStreamReader Reader;
  int64_t DataBytes = 0;
  bool DataEnded = false;               // every track said BYE, or the server closed behind PLAY
  bool Connected = false;               // the connect step succeeded

  void QtFrame(const uint8_t* f, size_t n) override {
    if (Data) Data->WriteBuffer(f, int64_t(n));
    // The end of the presentation: an RTCP BYE on the control channel of every track.
    if (RtcpChannels.count(f[1]) && RtcpHasBye(f + 4, n - 4)) {
      ByeChannels.insert(f[1]);
      if (ByeChannels.size() >= RtcpChannels.size()) DataEnded = true;
    }
  }
  void QtServerRequest(int cseq) override {
    SendRealText(C, QtSetParameterAnswer(C.Task().URL, cseq, StreamBandWidth, SessionId));
  }
};

void Fail(TQtSession& s, const std::string& why) {
  if (!why.empty()) s.C.Log(llError, why);
  if (s.C.ConnState() == csRunning) s.C.SetConnState(csFailed);
  s.C.QuitStep();
}

void DataStep(TQtSession& s) {
  TRealConnection& c = s.C;
  const std::string bytes = std::move(c.Carry);
  c.Carry.clear();
  if (bytes.empty()) return;
  DownTaskInfo& t = c.Task();
  {
    TLockGuard g(EngineLock);
    const int64_t n = int64_t(bytes.size());
    TotalBytesReceived += n;
    if (SavePellDownLog* r = c.Conn()) r->LastTick = GetTickCount64();
    t.FileSize = t.FileSize + n;
    t.DownloadedSize = t.DownloadedSize + n;
    // Only the finished session makes 100.
    t.Percent = t.FileSize > 0 ? int32_t(std::min<int64_t>(99, t.DownloadedSize * 100 / t.FileSize)) : 0;
  }
  s.DataBytes += int64_t(bytes.size());
  TQtFeed r;
  try {
    r = s.Reader.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), s);
  } catch (const EStreamError& e) {
    Fail(s, std::string("Failed to write the local file: ") + e.what());
    return;
  }
  if (r == TQtFeed::kBadData) {
    s.DataEnded = true;
    c.Log(llError, "The server sent data that is no interleaved frame");
    c.QuitStep();
  } else if (r == TQtFeed::kTooLong) {
    Fail(s, "The server's message in the stream is too long");
  } else if (s.DataEnded) {
    c.Log(llSuccess, "The server ended the presentation");
    c.QuitStep();
  }
}

// The reply road of the three requests, then the data road.
void ReplyRoad(TQtSession& s) {
  TRealConnection& c = s.C;
  if (c.State == "88") {
    DataStep(s);
    return;
  }
  const TQtReply r = ReadQtReply(c.Carry, c.State, s.Url);
  if (r.State == TQtReplyState::kIncomplete) return;
  if (r.State == TQtReplyState::kTooLong) {
    Fail(s, "The server's reply is too long");
    return;
  }
  std::string rest = c.Carry.substr(r.Used);
  c.Carry.clear();
  c.Log(llReply, r.StatusLine);
  s.ReplyLines = r.Lines;
  if (r.State == TQtReplyState::kRefused) {
    Fail(s, r.StatusLine);
    return;
  }
  if (c.State == "40") {
    s.Sdp = r.Sdp;
    s.ControlBase = r.ControlBase;
    DownTaskInfo& t = c.Task();
    TLockGuard g(EngineLock);
    if (s.Sdp.Live) {
      t.LiveStream = 1;
      s.SkipFirstSetupReply = false;
    }
    if (s.Sdp.StreamIdControls) s.SkipFirstSetupReply = false;
    if (s.Sdp.LengthSeen) t.TimeLength = s.Sdp.TimeLengthMs;
    else if (s.Sdp.Live) t.TimeLength = 0;
    ForceDirectories(ExtractFilePath(t.LocalFile));
  } else if (c.State == "41") {
    if (!r.Session.empty()) s.SessionId = r.Session;
    s.RtcpChannels.insert(r.RtcpChannels.begin(), r.RtcpChannels.end());
  } else if (c.State == "42") {
    c.ReplyDone = 1;
    c.State = "88";
    try {
      s.Data = std::make_unique<TFileStream>(s.DataPath, fmCreate);
    } catch (const EStreamError& e) {
      Fail(s, std::string("Failed to create local file: ") + e.what());
      return;
    }
    // The frames that came with the reply are the start of the recording.
    c.Carry = std::move(rest);
    DataStep(s);
    return;
  }
  c.ReplyDone = 1;
  if (!rest.empty()) c.Carry = std::move(rest);
  c.QuitStep();
}

void ClosedRoad(TQtSession& s) {
  TRealConnection& c = s.C;
  if (c.State == "88") {
    // The server closed behind the data: the recording is over.
    s.DataEnded = true;
  } else if (c.ConnState() == csRunning) {
    c.Log(llError, "Error: Disconnect");
    c.SetConnState(csFailed);
  }
  c.QuitStep();
}

// Records, sends and waits for one request; the reply block goes to the dialogue when accepted
// (and when writeReply allows it).
bool QtRequest(TQtSession& s, const std::string& state, const std::string& name,
               const std::vector<std::string>& lines, bool writeReply) {
  s.ReplyLines.clear();
  AppendHdrBlock(s.HdrPath, name == "DESCRIBE", name, lines);
  for (size_t k = 1; k < lines.size(); ++k)
    if (lines[k] != "Accept-Language: en-US" || name != "DESCRIBE") s.C.Log(llCommand, lines[k]);
  const bool ok = SendRealRequest(s.C, QtRequestText(lines), state);
  if (s.C.ReplyDone == 1 && writeReply) AppendHdrBlock(s.HdrPath, false, name + "_R", s.ReplyLines);
  return ok;
}

std::string PresentationUrl(const DownTaskInfo& t) {
  std::string doubly, escaped;
  EncodeUrlForCodePage(t.URL, "gb2312", doubly, escaped);
  return escaped;
}

// DESCRIBE, the SETUPs and PLAY with its data phase; the connection's state says how it went.
void Attempt(TQtSession& s) {
  TRealConnection& c = s.C;
  DownTaskInfo& t = c.Task();
  c.ReplyRoad = [&s](TRealConnection&) { ReplyRoad(s); };
  c.ClosedRoad = [&s](TRealConnection&) { ClosedRoad(s); };
  {
    TLockGuard g(EngineLock);
    s.Url = PresentationUrl(t);
    s.HdrPath = t.LocalFile + ".hdr";
    s.DataPath = t.LocalFile + ".sv@";
    t.Cookie.clear();
  }
  if (!RunRealSocket(c)) return;
  s.Connected = true;
  if (!QtRequest(s, "40", "DESCRIBE", QtDescribeLines(s.Url, ++c.CSeq, StreamBandWidth), true)) return;
  {
    TLockGuard g(EngineLock);
    if (t.TimeLength <= 0) {
      c.Log(llProgress, "This is Live Broadcast");
      t.LiveStream = 1;
      s.SkipFirstSetupReply = false;
    }
  }
  if (s.Sdp.Controls.empty()) {
    Fail(s, "The presentation names no track");
    return;
  }
  // At most three tracks are set up.
  const int tracks = std::min<int>(3, int(s.Sdp.Controls.size()));
  for (int n = 1; n <= tracks; ++n) {
    const auto lines =
        QtSetupLines(QtTrackUrl(s.ControlBase, s.Sdp.Controls[size_t(n - 1)]), ++c.CSeq, n, s.SessionId);
    if (!QtRequest(s, "41", "SETUP", lines, n > 1 || !s.SkipFirstSetupReply)) return;
    ++s.Setups;
  }
  const bool live = t.LiveStream == 1;
  const auto play = QtPlayLines(s.Url, ++c.CSeq, s.SessionId, live, t.TimeLength);
  const bool played = QtRequest(s, "42", "PLAY", play, true);
  if (c.Socket) c.Socket->Close();
  if (s.Data) {
    try {
      s.Data.reset();
    } catch (const EStreamError&) {
    }
  }
  if (live && c.ReplyDone == 1 && c.State == "88" && s.DataBytes > 0 && c.ConnState() == csStopped) {
    // A live recording goes on until the user stops it: what it recorded becomes the movie.
    c.SetConnState(csDone);
    c.Log(llSuccess, "The live recording was stopped: its movie is built");
    return;
  }
  if (!played || c.ConnState() != csRunning) return;
  if (s.DataBytes == 0) {
    Fail(s, "The server sent no data");
    return;
  }
  c.SetConnState(csDone);
  c.Log(llSuccess, "Download complete");
}

}  // namespace

void QtRtspSessionRun(TDelvorThread& th) {
  const int i = th.TaskIndex;
  DownTaskInfo& t = Task(i);
  SplitTaskUrl(th, i);
  ForceDirectories(ExtractFilePath(t.LocalFile));
  for (int attempts = 1;; ++attempts) {
    {
      TLockGuard g(EngineLock);
      t.DownloadedSize = 0;
      t.LastDownloadedSize = 0;
      t.FileSize = 0;
      if (SavePellDownLog* r = ConnectionRecord(t, th.ConnectionNo)) {
        r->ConnAttempts = r->ConnAttempts + 1;
        if (t.StopRequested == 0) r->ConnState = csRunning;
        r->LastTick = GetTickCount64();
      }
    }
    TQtSession s(th);
    if (s.C.ConnState() == csRunning) Attempt(s);
    if (s.C.Socket) {
      // The attempt is over: its socket's close must not end the next wait.
      s.C.Socket->OnSessionClosed = nullptr;
      s.C.Socket->OnDataAvailable = nullptr;
      s.C.Socket->Abort();
    }
    th.ConnKind = ckNone;
    th.SocketWindow = 0;
    const int32_t state = s.C.ConnState();
    if (state == csDone) return;
    if (state == csStopped || t.StopRequested != 0) {
      s.C.Log(llProgress, "Download canceled");
      return;
    }
    // The wait is announced only when another attempt follows it.
    const bool retry = RetryAllowed(attempts);
    if (retry)
      s.C.Log(s.Connected ? llError : llProgress,
              std::string(s.Connected ? "Options command failed" : "Failed to connect host") + ", wait " +
                  std::to_string(RetryWaitTime) + " seconds, reconnect");
    if (!retry || !WaitBeforeRetry(th, attempts)) {
      if (retry && (s.C.ConnState() == csStopped || t.StopRequested != 0)) {
        s.C.Log(llProgress, "Download canceled");
        return;
      }
      s.C.Log(llError, kMaximumErrorsText);
      if (SavePellDownLog* r = ConnectionRecord(t, th.ConnectionNo))
        if (r->ConnState != csStopped) r->ConnState = csFailed;
      return;
    }
  }
}

void DownloadQuickTime(TDelvorThread& th) {
  const int i = th.TaskIndex;
  DownTaskInfo& t = Task(i);
  // A movie on a web server is an HTTP download; the RTSP session serves everything else.
  const bool web = ProtocolOfUrl(Trim(t.URL)) == pkHttp;
  int variant = th.StartMode == 1 ? (web ? 1 : NextProtocolVariant(i)) : t.UsedProtocolVariant.Load();
  if (variant != 1) variant = 3;
  {
    TLockGuard g(EngineLock);
    t.ProtocolVariant = uint8_t(variant);
    t.UsedProtocolVariant = uint8_t(variant);
  }
  if (variant == 1) {
    AddThreadLogLine(th, i - 1, th.ConnectionNo - 1, llProgress, "Use HTTP protocol to download");
    t.StreamViaHttp = 1;
    const TDriverHooks h = DriverHooks();
    if (h.HttpDownloadRun) h.HttpDownloadRun(th);
    return;
  }
  AddThreadLogLine(th, i - 1, th.ConnectionNo - 1, llProgress, "Use RTSP protocol to download");
  t.StreamViaHttp = 0;
  QtRtspSessionRun(th);
}

void InstallQuickTimeDownload() {
  TDriverHooks h = DriverHooks();
  h.DownloadQuickTime = [](TDelvorThread& th) { DownloadQuickTime(th); };
  InstallDriverHooks(h);
}
