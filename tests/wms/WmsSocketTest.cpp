// The Windows Media session socket: local ports, the proxy log, connect and look-up outcomes,
// the close rules and the packet-offset table.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/core/Settings.h"
#include "app/engine/DelvorThread.h"
#include "app/engine/LocalPorts.h"
#include "app/core/TaskStore.h"
#include "app/protocols/wms/MmstSession.h"
#include "app/protocols/wms/WmsConnection.h"
#include "app/protocols/wms/WmsSocket.h"
#include "platform/Messages.h"
#include "platform/WSocket.h"
#include "tests/core/CoreFixture.h"
#include "tests/support/LoopbackServer.h"

using namespace testsupport;

namespace {

TEST(WmsLocalPorts, CounterWrapsToTheBase) {
  const int32_t oldBase = LocalPortBase;
  LocalPortBase = 5000;
  ResetLocalPortCounter();
  EXPECT_EQ(TakeNextLocalPort(), 5001);
  EXPECT_EQ(TakeNextLocalPort(), 5002);
  int32_t p = 0;
  while ((p = TakeNextLocalPort()) != 29999) ASSERT_LT(p, 29999);
  EXPECT_EQ(TakeNextLocalPort(), 5000);
  EXPECT_EQ(TakeNextLocalPort(), 5001);
  LocalPortBase = oldBase;
  ResetLocalPortCounter();
}

TEST(WmsProxyLog, UserButNeverThePassword) {
  EXPECT_EQ(WmsProxyLogLine({true, "proxy.lan", "8080", ""}), "Connecting proxy server(proxy.lan:8080)");
  EXPECT_EQ(WmsProxyLogLine({true, "proxy.lan", "1755", "ann"}),
            "Connecting proxy server(proxy.lan:1755) - (ann: ******)");
}

// Accepts connections and records the peer's port.
class PeerPortServer : public LoopbackServer {
 public:
  ~PeerPortServer() override { Stop(); }
  std::atomic<int> peerPort{0};

 protected:
  void Serve(FixtureConn& c, int) override {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    if (getpeername(c.fd(), reinterpret_cast<sockaddr*>(&a), &n) == 0) peerPort = ntohs(a.sin_port);
    c.WaitPeerClose();
  }
};

class WmsSocketTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    oldBase = LocalPortBase;
    // A base of our own inside the counter's range, apart from other test processes.
    LocalPortBase = 6000 + static_cast<int32_t>(getpid() % 20000);
    ResetLocalPortCounter();
    ti = AddPlain("mms://127.0.0.1/clip.asf");
    DownTaskInfo& t = Task(ti);
    t.ConnLogs.assign(1, SavePellDownLog{});
    t.ConnLogs[0].ConnState = csRunning;
    t.ProtocolVariant = 2;
    th.TaskIndex = ti;
    th.ConnectionNo = 1;
    th.UrlHost = "127.0.0.1";
  }
  void TearDown() override {
    conn.Socket.reset();
    SetNameResolver({});
    LocalPortBase = oldBase;
    ResetLocalPortCounter();
    CoreTest::TearDown();
  }
  bool Logged(const std::string& text) {
    for (const auto& l : ConnLogLines(ti, 1))
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  int32_t oldBase = 0;
  int ti = 0;
  TDelvorThread th;
  TWmsConnection conn{th};
};

TEST_F(WmsSocketTest, ConnectsFromTheCountersPort) {
  PeerPortServer server;
  server.Start();
  th.UrlPort = std::to_string(server.port());
  EXPECT_TRUE(RunMmsSocket(conn, {}));
  EXPECT_EQ(conn.ReplyOk, 1);
  EXPECT_EQ(conn.SessionState, "00");
  EXPECT_EQ(Task(ti).ConnLogs[0].ConnState, csRunning);
  EXPECT_TRUE(Logged("Start connecting host(127.0.0.1:" + th.UrlPort + ")"));
  EXPECT_EQ(th.SocketWindow, conn.Socket->Handle());
  conn.Socket->Close();
  // The server has noted the client's port once it has seen the connection end.
  ASSERT_TRUE(server.WaitServed(1, 10000)) << "the server did not see the connection end";
  EXPECT_EQ(server.peerPort, LocalPortBase + 1);
}

// A server that closes the running MMS-over-TCP session: the attempt failed and the step ends.
class ClosingServer : public LoopbackServer {
 public:
  ~ClosingServer() override { Stop(); }

 protected:
  void Serve(FixtureConn& c, int) override { c.Close(); }
};

TEST_F(WmsSocketTest, ServerCloseEndsTheStep) {
  ClosingServer server;
  server.Start();
  th.UrlPort = std::to_string(server.port());
  ASSERT_TRUE(RunMmsSocket(conn, {}));
  conn.SessionState = "01";
  conn.Socket->MessageLoop();  // ends through the close event
  EXPECT_EQ(Task(ti).ConnLogs[0].ConnState, csFailed);
}

// A server that sends a few bytes and closes.
class SendingServer : public LoopbackServer {
 public:
  ~SendingServer() override { Stop(); }

 protected:
  void Serve(FixtureConn& c, int) override {
    c.Write("abcdef");
    c.Close();
  }
};

// A data event that comes once the connection's step is over, or while the program exits, reads
// nothing: the bytes wait in the socket for the next reader.
TEST_F(WmsSocketTest, DataEventOfAnEndedStepLeavesTheBytes) {
  for (const bool exiting : {false, true}) {
    SCOPED_TRACE(exiting ? "the program exits" : "the step is over");
    SendingServer server;
    server.Start();
    th.UrlPort = std::to_string(server.port());
    Task(ti).ConnLogs[0].ConnState = csRunning;
    TMmstState s;
    std::string got;
    int events = 0;
    ASSERT_TRUE(RunMmsSocket(conn, [&](TWmsConnection& c) {
      if (++events == 1) {
        if (exiting) ProgramExiting = true;
        else c.SetConnState(csStopped);
        c.SessionState = "01";
        OnWmsTcpDataAvailable(c, s);
        ProgramExiting = false;
        c.SetConnState(csRunning);
        return;
      }
      char buf[64];
      const int n = c.Socket->Receive(buf, sizeof buf);
      if (n > 0) got.append(buf, static_cast<size_t>(n));
      c.QuitStep();
    }));
    if (got.empty()) conn.Socket->MessageLoop();  // ends with the bytes read, or with the close
    EXPECT_EQ(got, "abcdef");
    conn.Socket.reset();
  }
}

// The RTSP data phase's keep-alive goes out from a data event, inside the step's loop, and no
// reply is waited for. When the server has reset the connection meanwhile (the bytes before its
// reset still waiting to be read), the send fails: the attempt has failed, and the step must end
// with it. Left running, the connection would wait for ever: its state is no longer "running",
// so its data events read nothing, the reset's close event ends nothing, and the watchdog looks
// only at running connections. The peer is accepted, sends and resets on this thread before the
// loop runs, so the reset is there when the data event comes.
TEST_F(WmsSocketTest, KeepAliveThatCannotBeSentEndsTheDataPhase) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n), 0);
  th.UrlPort = std::to_string(ntohs(a.sin_port));
  Task(ti).ProtocolVariant = 3;
  TMmstState s;
  ASSERT_TRUE(RunMmsSocket(conn, [&](TWmsConnection& c) { OnWmsRtspDataAvailable(c, s); }));
  const int peer = accept(listener, nullptr, nullptr);
  close(listener);
  ASSERT_GE(peer, 0);
  // An RTCP frame (channel 1), skipped by its length, then the reset.
  const char frame[] = {'$', 1, 0, 4, 'r', 't', 'c', 'p'};
  ASSERT_EQ(send(peer, frame, sizeof frame, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof frame));
  const linger reset{1, 0};
  setsockopt(peer, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  close(peer);
  // In the data phase, the last request sent a session time-out ago: the keep-alive is due at the
  // first event.
  conn.SessionState = "30";
  conn.LastRequestTime = static_cast<int64_t>(GetTickCount64()) - s.SessionTimeoutMs;
  bool timedOut = false;
  const HWND guard = AllocateHWnd([&](HWND h, UINT msg, WPARAM id, LPARAM) -> LRESULT {
    if (msg != WM_TIMER) return 0;
    KillTimer(h, id);
    timedOut = true;
    PostQuitMessage(0);
    return 0;
  });
  SetTimer(guard, 1, 3000);
  conn.Socket->MessageLoop();
  KillTimer(guard, 1);
  DeallocateHWnd(guard);
  EXPECT_FALSE(timedOut) << "the step did not end after the keep-alive could not be sent";
  EXPECT_EQ(Task(ti).ConnLogs[0].ConnState, csFailed);
  EXPECT_TRUE(Logged("Error, wait"));
}

TEST_F(WmsSocketTest, RefusedAndUnknownHost) {
  // A port nobody listens on: a server started and stopped again.
  uint16_t closed = 0;
  {
    PeerPortServer s;
    s.Start();
    closed = s.port();
  }
  th.UrlPort = std::to_string(closed);
  EXPECT_FALSE(RunMmsSocket(conn, {}));
  EXPECT_EQ(Task(ti).ConnLogs[0].ConnState, csFailed);
  EXPECT_TRUE(Logged("Socket Error #10061, Connection refused by server"));

  Task(ti).ConnLogs[0].ConnState = csRunning;
  SetNameResolver([](const std::string&, std::vector<std::string>&) { return WSAHOST_NOT_FOUND; });
  th.UrlHost = "no.such.host";
  EXPECT_FALSE(RunMmsSocket(conn, {}));
  EXPECT_EQ(Task(ti).ConnLogs[0].ConnState, csFailed);
  EXPECT_TRUE(Logged("DNS failure. Error #11001"));
}

TEST_F(WmsSocketTest, CloseRules) {
  struct Case {
    const char* name;
    uint8_t httpStreaming, live;
    int32_t closeCheck, abortFlag, stateBefore;
    int64_t fileSize, downloaded;
    int error;
    int32_t stateAfter;
    uint8_t streamClosed;
    bool quit;
  };
  const Case cases[] = {
      {"http running, no close check", 1, 0, 0, 0, csRunning, 100, 100, 0, csFailed, 1, true},
      {"http running, whole file", 1, 0, 1, 0, csRunning, 100, 100, 0, csDone, 0, true},
      {"http running, one byte short", 1, 0, 1, 0, csRunning, 100, 99, 0, csFailed, 1, true},
      {"http finished", 1, 0, 1, 0, csDone, 100, 100, 0, csDone, 0, true},
      {"http failed", 1, 0, 1, 0, csFailed, 100, 10, 0, csFailed, 1, false},
      {"tcp running, socket already closed", 0, 0, 0, 0, csRunning, 100, 10, 0, csFailed, 0, false},
      {"tcp finished", 0, 0, 0, 0, csDone, 100, 10, 0, csDone, 0, false},
      {"reset 10054 changes nothing", 0, 0, 0, 0, csRunning, 100, 10, 10054, csRunning, 0, false},
      {"abort 10053, size known", 0, 0, 0, 0, csRunning, 100, 10, 10053, csDone, 0, true},
      {"abort 10053, no size", 0, 0, 0, 0, csRunning, 0, 10, 10053, csFailed, 0, true},
      {"abort 10053 counted as failure", 0, 0, 0, 1, csRunning, 100, 10, 10053, csFailed, 0, true},
      {"abort 10053 of a live stream", 0, 1, 0, 1, csRunning, 100, 10, 10053, csDone, 0, true},
  };
  const HWND sock = AllocateHWnd([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
  th.SocketWindow = sock;
  conn.Socket = std::make_unique<TWSocket>();  // in state wsClosed
  for (const auto& c : cases) {
    DownTaskInfo& t = Task(ti);
    t.HttpStreaming = c.httpStreaming;
    t.LiveStream = c.live;
    t.HttpCloseCheck = c.closeCheck;
    t.CloseAbortFlag = c.abortFlag;
    t.FileSize = c.fileSize;
    t.DownloadedSize = c.downloaded;
    t.HttpStreamClosed = 0;
    t.ConnLogs[0].ConnState = c.stateBefore;
    OnWmsSessionClosed(conn, c.error);
    EXPECT_EQ(t.ConnLogs[0].ConnState, c.stateAfter) << c.name;
    EXPECT_EQ(t.HttpStreamClosed, c.streamClosed) << c.name;
    MSG m;
    bool quit = false;
    while (PeekMessage(m)) quit |= m.message == WM_QUIT;
    EXPECT_EQ(quit, c.quit) << c.name;
  }
  EXPECT_TRUE(Logged("Socket closed, Error #10054"));
  DeallocateHWnd(sock);
}

TEST_F(WmsSocketTest, PacketOffsetTable) {
  EXPECT_EQ(FindOrAddPacketOffset(conn, 7, 1000), -1);
  EXPECT_EQ(FindOrAddPacketOffset(conn, 7, 5000), 1000);
  EXPECT_EQ(FindOrAddPacketOffset(conn, 9, 0x80000000LL), -1);
  EXPECT_EQ(FindOrAddPacketOffset(conn, 9, 1), 0x80000000LL);
  EXPECT_EQ(Task(ti).PacketOffsetCount, 2);
  ASSERT_EQ(Task(ti).PacketOffsets.size(), 2u);
  EXPECT_EQ(Task(ti).PacketOffsets[0].Value, 1000);
}

}  // namespace

#include "app/core/WindowMessages.h"
#include "app/protocols/wms/WmErrorText.h"

namespace {

TEST(WmErrorText, KnownAndUnknownCodes) {
  EXPECT_EQ(WmErrorTextOf("80070005"), "Access is denied");
  EXPECT_EQ(WmErrorTextOf("80070002"), "The system cannot find the file specified");
  EXPECT_EQ(WmErrorTextOf("C00D1234"), "unknown error(C00D1234)");
}

// Access denied asks the main window to make a child task anew; a task without a parent not.
TEST_F(WmsSocketTest, AccessDeniedRecreatesAChildTask) {
  EXPECT_EQ(WmErrorText(conn, "80070005"), "Access is denied");
  Task(ti).ParentId = 7;
  WmErrorText(conn, "80070005");
  WmErrorText(conn, "80070002");
  int recreates = 0;
  for (const auto& m : Posted())
    if (m.msg == WM_RECREATE_TASK) {
      ++recreates;
      EXPECT_EQ(m.wParam, static_cast<WPARAM>(ti));
    }
  EXPECT_EQ(recreates, 1);
}

}  // namespace
