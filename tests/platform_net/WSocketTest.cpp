/*
 * Drives TWSocket against scripted loopback servers and a SOCKS proxy, and checks the events,
 * data, states and error numbers it reports. A typical test sets handlers and address fields,
 * starts Connect or DnsLookup, and then runs the message loop of its own thread, through which the
 * events arrive. A handler ends that loop with PostQuitMessage; if none does within 5000 ms,
 * RunLoop returns false, so a lost event fails the test instead of hanging it. Recorder supplies
 * default handlers that lead from lookup to connect to close, and tests replace the ones they need
 * to change.
 */
#include <gtest/gtest.h>

#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/Messages.h"
#include "platform/Sync.h"
#include "platform/WSocket.h"
#include "tests/platform_net/NetTestUtil.h"
#include "tests/support/ScriptServer.h"
#include "tests/support/SocksFixture.h"

using nettest::RunLoop;
using testsupport::ScriptServer;
using testsupport::SocksFixture;

namespace {

// Records the events of a socket in order, each with the thread it ran on.
struct Recorder {
  std::vector<std::string> events;
  std::string data;
  bool otherThread = false;
  // Taken when the Recorder is built, so build it on the thread that runs the socket's loop.
  ThreadId owner = GetCurrentThreadId();
  // Keeps this value when no close event came, which matches neither of the states the tests
  // expect.
  TSocketState stateAtClose = wsInvalidState;

  void Note(const std::string& e) {
    events.push_back(e);
    if (GetCurrentThreadId() != owner) otherThread = true;
  }
  // Installs handlers that capture this, so the Recorder must stay in place while events can
  // arrive. A test that assigns a handler after Bind replaces that one alone, and its handler must
  // then quit the loop wherever the default would have done so.
  void Bind(TWSocket& s, bool quitOnClose = true) {
    s.OnDnsLookupDone = [this](TWSocket* so, WORD err) {
      Note("lookup " + std::to_string(err));
      if (err == 0) {
        // The connect starts from the address the lookup found, so a lookup by name carries on
        // into a session without help from the test.
        so->Addr = so->DnsResult();
        so->Connect();
      } else {
        // After a failed lookup there is no session and so no close event; without this quit the
        // loop would run to its time limit.
        PostQuitMessage(0);
      }
    };
    s.OnSessionConnected = [this](TWSocket*, WORD err) {
      Note("connected " + std::to_string(err));
      // A failed connect is not followed by a close event either, so the loop has to end here.
      if (err != 0) PostQuitMessage(0);
    };
    s.OnDataAvailable = [this](TWSocket* so, WORD) {
      // At most 64 bytes are taken per event; longer data has to come with further events.
      char buf[64];
      int n = so->Receive(buf, sizeof buf);
      if (n > 0) data.append(buf, n);
      // Data events in a row count as one entry, because TCP may split the bytes anywhere: "wor"
      // and "ld" give a single "data" in events, while the data field still collects "world".
      if (events.empty() || events.back() != "data") Note("data");
    };
    s.OnSessionClosed = [this, quitOnClose](TWSocket* so, WORD err) {
      Note("closed " + std::to_string(err));
      // Read inside the event because it depends on who closed: wsConnected when the peer did,
      // wsClosed when this side asked for it. After the loop both cases look the same.
      stateAtClose = so->State();
      if (quitOnClose) PostQuitMessage(0);
    };
  }
};

TEST(WSocket, LookupConnectSendReceiveAndCloseRunInTheOwnerThread) {
  ScriptServer srv;
  srv.Expect("hello").Send("world").Close();
  srv.Start();
  TWSocket s;
  Recorder r;
  r.Bind(s);
  // Replaces the connect handler alone; the lookup handler from Bind still starts the connect, and
  // the close handler still ends the loop.
  s.OnSessionConnected = [&](TWSocket* so, WORD err) {
    r.Note("connected " + std::to_string(err));
    EXPECT_EQ(so->State(), wsConnected);
    EXPECT_EQ(so->SendStr("hello"), 5);
  };
  s.Port = std::to_string(srv.port());
  s.DnsLookup("localhost");
  ASSERT_TRUE(RunLoop(5000));
  EXPECT_EQ(s.DnsResult(), "127.0.0.1");
  EXPECT_EQ(r.events, (std::vector<std::string>{"lookup 0", "connected 0", "data", "closed 0"}));
  EXPECT_EQ(r.data, "world");
  EXPECT_FALSE(r.otherThread);
  // A close by the peer is reported while the socket still counts as connected.
  EXPECT_EQ(r.stateAtClose, wsConnected);
  EXPECT_EQ(s.State(), wsClosed);
  EXPECT_EQ(srv.Received(0), "hello");
}

TEST(WSocket, DataEventsRepeatWhileBytesRemainUnread) {
  const std::string payload(3000, 'x');
  ScriptServer srv;
  srv.Send(payload).Close();
  srv.Start();
  TWSocket s;
  // Switches off the socket's own receive loop, so that one event stands for one Receive call and
  // the count below means something.
  s.ComponentOptions = wsoNoReceiveLoop;
  std::string got;
  int events = 0;
  s.OnDataAvailable = [&](TWSocket* so, WORD) {
    ++events;
    char buf[10];  // far less than what waits: the event has to come back for the rest
    int n = so->Receive(buf, sizeof buf);
    if (n > 0) got.append(buf, n);
  };
  s.OnSessionClosed = [&](TWSocket*, WORD) { PostQuitMessage(0); };
  s.Addr = "127.0.0.1";
  s.Port = std::to_string(srv.port());
  s.Connect();
  ASSERT_TRUE(RunLoop(5000));
  // The server closes right after sending, so a close reported ahead of the unread bytes would
  // leave got short.
  EXPECT_EQ(got, payload);
  // 3000 bytes at no more than 10 per read need at least 300 events. More are allowed, since a
  // read may return less.
  EXPECT_GE(events, 300);
}

TEST(WSocket, ConnectRefusedGivesTheRefusalNumberAndText) {
  // Held for the whole test, so that no other program can start listening on the port before the
  // connect reaches it.
  nettest::RefusingPort closed;
  TWSocket s;
  Recorder r;
  r.Bind(s);
  s.Addr = "127.0.0.1";
  s.Port = std::to_string(closed.port());
  s.Connect();
  ASSERT_TRUE(RunLoop(5000));
  // A failed connect ends with the connect event alone; the socket is closed again.
  EXPECT_EQ(r.events, (std::vector<std::string>{"connected 10061"}));
  EXPECT_EQ(s.State(), wsClosed);
  EXPECT_EQ(WSocketErrorText(s.LastError()), "Socket Error #10061, Connection refused by server");
}

TEST(WSocket, FailingLookupGivesHostNotFound) {
  // The returned number is what the lookup event must carry; the address list stays empty.
  nettest::ResolverOverride fail([](const std::string&, std::vector<std::string>&) { return WSAHOST_NOT_FOUND; });
  TWSocket s;
  Recorder r;
  r.Bind(s);
  // The lookup does not need it, but the Connect further down does.
  s.Port = "80";
  s.DnsLookup("no.such.host");
  ASSERT_TRUE(RunLoop(5000));
  EXPECT_EQ(r.events, (std::vector<std::string>{"lookup 11001"}));
  EXPECT_EQ(WSocketErrorDesc(11001), "Host not found");
  // A host name given straight to Connect is looked up too, and its failure ends the connect.
  r.events.clear();
  // The same socket is used again, which also shows that a failed lookup does not block the next
  // request.
  s.Addr = "no.such.host";
  s.Connect();
  ASSERT_TRUE(RunLoop(5000));
  EXPECT_EQ(r.events, (std::vector<std::string>{"connected 11001"}));
}

TEST(WSocket, RequestsThatCannotStartRaise) {
  TWSocket s;
  EXPECT_THROW(s.DnsLookup(""), ESocketException);
  s.Addr = "127.0.0.1";
  s.Port = "notaport";
  EXPECT_THROW(s.Connect(), ESocketException);
  // Numeric this time, but above 65535, the highest TCP port.
  s.Port = "99999";
  EXPECT_THROW(s.Connect(), ESocketException);
  // The port is made valid again, so that Proto is the only possible cause of the next throw.
  s.Port = "80";
  s.Proto = "udp";
  EXPECT_THROW(s.Connect(), ESocketException);
  // A request that raised leaves no half-open session behind.
  EXPECT_EQ(s.State(), wsClosed);
}

TEST(WSocket, CancelledLookupReportsInterruptedAtOnceAndNothingLater) {
  // The resolver thread outlives the test: it shares the event.
  auto release = std::make_shared<TEvent>(true, false);
  nettest::ResolverOverride slow([release](const std::string&, std::vector<std::string>& out) {
    // Keeps the lookup running until the test has cancelled it; the limit ends the resolver thread
    // even if the test never gets to the release.
    release->WaitFor(5000);
    out.push_back("127.0.0.1");
    // The late answer is a success with an address, so if it were not dropped it would show up in
    // seen as an extra 0.
    return 0;
  });
  TWSocket s;
  std::vector<WORD> seen;
  s.OnDnsLookupDone = [&](TWSocket*, WORD err) { seen.push_back(err); };
  s.DnsLookup("slow.example");
  EXPECT_TRUE(s.DnsLookupRunning());
  s.CancelDnsLookup();
  // No message loop has run yet: CancelDnsLookup called the handler itself before it returned.
  EXPECT_EQ(seen, (std::vector<WORD>{WSAEINTR}));
  EXPECT_FALSE(s.DnsLookupRunning());
  // Released only after the cancel, so that the stale answer can arrive while the loop below is
  // running and has to be ignored there.
  release->SetEvent();
  // A later look-up completes normally and is the only event that follows.
  s.OnDnsLookupDone = [&](TWSocket*, WORD err) {
    seen.push_back(err);
    PostQuitMessage(0);
  };
  s.DnsLookup("127.0.0.1");
  ASSERT_TRUE(RunLoop(5000));
  EXPECT_EQ(seen, (std::vector<WORD>{WSAEINTR, 0}));
}

TEST(WSocket, AbortFromAnotherThreadEndsTheSessionInTheOwnerThread) {
  ScriptServer srv;
  srv.Stall();
  srv.Start();
  TWSocket s;
  Recorder r;
  r.Bind(s);
  // Declared outside the handler so that the thread can be joined once the loop has ended.
  std::thread other;
  s.OnSessionConnected = [&](TWSocket* so, WORD err) {
    r.Note("connected " + std::to_string(err));
    // The pointer is captured by value, because the handler's parameters are gone by the time the
    // thread runs.
    other = std::thread([so] { so->Abort(); });
  };
  s.Addr = "127.0.0.1";
  s.Port = std::to_string(srv.port());
  s.Connect();
  // The server never answers: only the abort ends the session within the loop's bound.
  const bool ended = RunLoop(5000);
  // Joined before the assertion: a failing ASSERT_TRUE returns from the test, and destroying a
  // thread that is still joinable ends the whole program.
  if (other.joinable()) other.join();
  ASSERT_TRUE(ended);
  EXPECT_EQ(r.events, (std::vector<std::string>{"connected 0", "closed 0"}));
  EXPECT_FALSE(r.otherThread);
  EXPECT_EQ(r.stateAtClose, wsClosed);  // closed on request: already closed during the event
  // The server sees the connection go away.
  EXPECT_TRUE(srv.WaitServed(1, 3000));
}

TEST(WSocket, CloseFromAnotherThreadIsCarriedOutByTheOwner) {
  ScriptServer srv;
  srv.Expect("bye").Close();
  srv.Start();
  TWSocket s;
  Recorder r;
  r.Bind(s);
  std::thread other;
  s.OnSessionConnected = [&](TWSocket* so, WORD) {
    so->SendStr("bye");
    // Started only after SendStr has returned, so the bytes are handed over before the close is
    // requested.
    other = std::thread([so] { so->Close(); });
  };
  s.Addr = "127.0.0.1";
  s.Port = std::to_string(srv.port());
  s.Connect();
  const bool ended = RunLoop(5000);
  if (other.joinable()) other.join();
  ASSERT_TRUE(ended);
  // The close handler from Bind ran in the loop, although the request came from the other thread.
  EXPECT_EQ(r.events.back(), "closed 0");
  EXPECT_FALSE(r.otherThread);
  ASSERT_TRUE(srv.WaitServed(1, 3000));
  EXPECT_EQ(srv.Received(0), "bye");  // bytes sent before the close still arrive
}

TEST(WSocket, ClosingInsideTheCloseEventGivesNoSecondEvent) {
  ScriptServer srv;
  srv.Send("bye").Close();
  srv.Start();
  TWSocket s;
  int closes = 0;
  s.OnDataAvailable = [&](TWSocket* so, WORD) { so->ReceiveStr(); };
  s.OnSessionClosed = [&](TWSocket* so, WORD) {
    ++closes;
    // Both calls run while the close event is still being handled; neither may raise it again from
    // within.
    so->Close();
    so->Abort();
    PostQuitMessage(0);
  };
  s.Addr = "127.0.0.1";
  s.Port = std::to_string(srv.port());
  s.Connect();
  ASSERT_TRUE(RunLoop(5000));
  // Gives a second close event that is still queued the chance to arrive before the count is
  // checked.
  for (int i = 0; i < 3; ++i) ProcessMessages();
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(s.State(), wsClosed);
  // The next session reports its own close again.
  ScriptServer srv2;
  srv2.Close();
  srv2.Start();
  // The handlers stay attached and closes is not reset, so the second session takes the count from
  // 1 to 2.
  s.Port = std::to_string(srv2.port());
  s.Connect();
  ASSERT_TRUE(RunLoop(5000));
  EXPECT_EQ(closes, 2);
}

TEST(WSocket, AHandlerThatRaisesInTheCloseEventStillLeavesTheSocketClosed) {
  ScriptServer srv;
  srv.Close();
  srv.Start();
  TWSocket s;
  int closes = 0;
  s.OnSessionClosed = [&](TWSocket*, WORD) {
    ++closes;
    // Leaves through the message loop, so the socket has to finish closing although its handler
    // never returned normally.
    throw std::runtime_error("handler failed");
  };
  s.Addr = "127.0.0.1";
  s.Port = std::to_string(srv.port());
  s.Connect();
  bool caught = false;
  // RunLoop would be left by the exception before it removed its timer and window, so this test
  // turns the loop itself, with its own time limit.
  const uint64_t until = GetTickCount64() + 5000;
  while (!caught && GetTickCount64() < until) {
    try {
      MsgWaitForEvent(nullptr, 100);
      ProcessMessages();
    } catch (const std::runtime_error&) {
      caught = true;
    }
  }
  ASSERT_TRUE(caught);
  EXPECT_EQ(s.State(), wsClosed);
  for (int i = 0; i < 3; ++i) ProcessMessages();
  // The failed handler must not be called a second time for the same close.
  EXPECT_EQ(closes, 1);
}

TEST(WSocket, ResetByPeerReportsConnectionReset) {
  ScriptServer srv;
  srv.Expect("x").Reset();
  srv.Start();
  TWSocket s;
  Recorder r;
  r.Bind(s);
  // The server resets only after it has read this byte, so the reset hits an established session
  // and not the connect.
  s.OnSessionConnected = [&](TWSocket* so, WORD) { so->SendStr("x"); };
  s.Addr = "127.0.0.1";
  s.Port = std::to_string(srv.port());
  s.Connect();
  ASSERT_TRUE(RunLoop(5000));
  EXPECT_EQ(r.events.back(), "closed 10054");
  // A number without wording of its own ends after the digits, unlike 10061, whose text goes on
  // after a comma.
  EXPECT_EQ(WSocketErrorText(10054), "Socket Error #10054");
}

TEST(WSocket, LocalPortIsBoundAndAPortInUseGivesAddressInUse) {
  ScriptServer srv;
  srv.Stall();
  srv.Start();
  nettest::RefusingPort held;  // a port of ours that nobody else can take meanwhile
  const std::string freePort = std::to_string(held.port());
  {
    // Reuse of the local port is allowed, as for sockets that connect from fixed ports.
    TWSocket s;
    // The held port was bound with the reuse option and never listens, so a second socket that
    // sets the option too can bind it.
    s.LocalAddr = "127.0.0.1";
    s.LocalPort = freePort;
    s.Addr = "127.0.0.1";
    s.Port = std::to_string(srv.port());
    std::string local;
    // Starts at a failure value, so that 0 can only come from the event. The second half does the
    // reverse and starts at 0, because it expects an error.
    WORD result = 1;
    s.OnSessionConnected = [&](TWSocket* so, WORD err) {
      result = err;
      local = so->GetXPort();
      PostQuitMessage(0);
    };
    s.Connect();
    ASSERT_TRUE(RunLoop(5000));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(local, freePort);
  }
  // The port of a listening socket cannot be taken, whatever the reuse option.
  TWSocket s;
  s.LocalAddr = "127.0.0.1";
  s.LocalPort = std::to_string(srv.port());
  s.Addr = "127.0.0.1";
  s.Port = std::to_string(srv.port());
  WORD result = 0;
  s.OnSessionConnected = [&](TWSocket*, WORD err) {
    result = err;
    PostQuitMessage(0);
  };
  s.Connect();
  ASSERT_TRUE(RunLoop(5000));
  // The bind failure comes through the connect event, not as an exception from Connect.
  EXPECT_EQ(result, WSAEADDRINUSE);
  EXPECT_EQ(WSocketErrorText(result), "Socket Error #10048, address in used");
}

TEST(WSocket, PausedSocketHoldsItsDataUntilResumed) {
  ScriptServer srv;
  srv.Send("abc").Expect("go").Send("def").Close();
  srv.Start();
  TWSocket s;
  Recorder r;
  r.Bind(s);
  s.OnSessionConnected = [&](TWSocket* so, WORD) {
    // Pausing inside the connect event comes before any data event, so even "abc", which the
    // server sends unasked, is held back.
    so->Pause();
    so->SendStr("go");
    // Ends the first loop with the session still open; the second loop is ended by the close
    // event.
    PostQuitMessage(0);
  };
  s.Addr = "127.0.0.1";
  s.Port = std::to_string(srv.port());
  s.Connect();
  ASSERT_TRUE(RunLoop(5000));
  ASSERT_TRUE(srv.WaitServed(1, 3000));  // everything is sent and the server has closed
  for (int i = 0; i < 5; ++i) ProcessMessages();
  EXPECT_TRUE(r.data.empty());
  // The server's close is held back as well; reporting it now would overtake the unread data.
  EXPECT_EQ(s.State(), wsConnected);
  s.Resume();
  ASSERT_TRUE(RunLoop(5000));
  EXPECT_EQ(r.data, "abcdef");
  EXPECT_EQ(r.events.back(), "closed 0");
}

TEST(WSocket, SendQueuesWhatTheSystemCannotTakeAndDeliversItInOrder) {
  std::string big;
  // Each run of 26 values starts one higher than the last, and the pattern repeats only after 26 *
  // 7 = 182 bytes: index 0 gives 'a', 26 gives 'b', 182 gives 'a' again. Lost or swapped pieces
  // therefore show up in the comparison.
  for (int i = 0; i < 4000000; ++i) big += static_cast<char>('a' + i % 26 + (i / 26) % 7);
  // The pattern contains no '<', so the server can find this marker only at the very end.
  big += "<end>";
  // Both ends get small fixed buffers, so the system cannot take the block whatever its own
  // buffer sizes and their growth, however busy the machine.
  constexpr int kBuffer = 16 * 1024;
  ScriptServer srv;
  srv.SetReceiveBuffer(kBuffer);
  // The server reads nothing until the whole block has been handed to Send.
  srv.Hold().Expect("<end>").Send("ok").Close();
  srv.Start();
  TWSocket s;
  Recorder r;
  r.Bind(s);
  size_t queued = 0;
  s.OnSessionConnected = [&](TWSocket* so, WORD) {
    // The search goes by peer port. The server's end of the connection has the client's port as
    // its peer, so it cannot be mistaken for the client's end.
    const int fd = nettest::SocketConnectedTo(srv.port());
    // An ASSERT in a handler leaves the handler only. Release is then not reached, and the loop's
    // time limit ends the test.
    ASSERT_GE(fd, 0);
    ASSERT_EQ(setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kBuffer, sizeof kBuffer), 0);
    // Send reports the whole block as taken, although a part of it only waits in the socket's own
    // queue.
    EXPECT_EQ(so->Send(big.data(), static_cast<int>(big.size())), static_cast<int>(big.size()));
    // Read before Release, while the server is still holding back and cannot have made room.
    queued = so->BufferedByteCount();
    srv.Release();
  };
  s.Addr = "127.0.0.1";
  s.Port = std::to_string(srv.port());
  s.Connect();
  ASSERT_TRUE(RunLoop(5000));
  EXPECT_EQ(r.data, "ok");
  ASSERT_TRUE(srv.WaitServed(1, 3000));
  const std::string got = srv.Received(0);
  EXPECT_EQ(got.size(), big.size());
  EXPECT_TRUE(got == big);  // (not printed: megabytes)
  EXPECT_GT(queued, 0u);  // the send did not fit the system's buffer at once
}

TEST(WSocket, WmQuitPostedToTheSocketWindowEndsItsMessageLoop) {
  TWSocket s;
  // A window of the same thread records what the loop hands it; its timer ends a loop that
  // missed the quit, so that the test fails instead of hanging.
  constexpr UINT kMark = WM_USER + 100;
  constexpr UINT_PTR kGuard = 1;
  std::vector<WPARAM> marks;
  bool guardFired = false;
  const HWND rec = AllocateHWnd([&](HWND h, UINT msg, WPARAM w, LPARAM) -> LRESULT {
    if (msg == kMark) marks.push_back(w);
    if (msg == WM_TIMER && w == kGuard) {
      guardFired = true;
      KillTimer(h, kGuard);
      PostQuitMessage(0);
    }
    return 0;
  });
  SetTimer(rec, kGuard, 10000);
  // The posts come from another thread that is joined before the loop starts, so all three
  // messages are already waiting in a known order: mark 1, quit, mark 2.
  std::thread([h = s.Handle(), rec] {
    PostMessage(rec, kMark, 1, 0);
    PostMessage(h, WM_QUIT, 0, 0);
    PostMessage(rec, kMark, 2, 0);
  }).join();
  // The socket's own loop is under test here, so RunLoop cannot stand in for it; the timer on rec
  // takes over the time limit.
  s.MessageLoop();
  KillTimer(rec, kGuard);
  EXPECT_FALSE(guardFired) << "the loop ended only by the guard";
  // The loop handled what came before the quit and stopped at it: what came after still waits.
  EXPECT_EQ(marks, (std::vector<WPARAM>{1}));
  MSG m;
  // Takes the next waiting message out of the queue, which has to be the second mark, with 2 in
  // wParam.
  ASSERT_TRUE(PeekMessage(m, true));
  EXPECT_EQ(m.hwnd, rec);
  EXPECT_EQ(m.message, kMark);
  EXPECT_EQ(m.wParam, 2u);
  DeallocateHWnd(rec);
}

TEST(WSocket, ErrnoValuesMapToWinsockNumbers) {
  // The mapping cannot be reversed: ECONNABORTED and EPIPE both give 10053.
  const std::pair<int, int> table[] = {
      {ECONNREFUSED, 10061}, {EADDRINUSE, 10048},  {ETIMEDOUT, 10060},   {ECONNABORTED, 10053},
      {EPIPE, 10053},        {ECONNRESET, 10054},  {ENETUNREACH, 10051}, {EHOSTUNREACH, 10065},
      {EADDRNOTAVAIL, 10049}, {ENOTCONN, 10057},   {EAGAIN, 10035},      {EINPROGRESS, 10036},
  };
  for (auto [err, code] : table) EXPECT_EQ(WSocketErrorFromErrno(err), code) << err;
  EXPECT_EQ(WSocketErrorFromGai(EAI_NONAME), 11001);
  EXPECT_EQ(WSocketErrorFromGai(EAI_AGAIN), 11002);
  EXPECT_EQ(WSocketErrorText(10060), "Socket Error #10060, connect timeout");
  // The bare description has its own wording: "Connection refused" here, but "Connection refused
  // by server" in the full text for the same number.
  EXPECT_EQ(WSocketErrorDesc(10061), "Connection refused");
  EXPECT_EQ(WSocketErrorDesc(10053), "Connection aborted");
}

// --- SOCKS ---------------------------------------------------------------------------------------

struct SocksCase {
  const char* level;
  bool login;
  const char* target;  // what the client names: numeric or "localhost"
  // The host the proxy must find in the request. Where it is "localhost", the client has passed
  // the name on instead of looking it up itself.
  const char* seenHost;
  // The version in the request, which is 4 for level "4A" too: 4A is a version 4 request that
  // carries a host name.
  int seenVersion;
};

class WSocketSocks : public ::testing::TestWithParam<SocksCase> {};

TEST_P(WSocketSocks, SessionGoesThroughTheProxy) {
  const SocksCase& c = GetParam();
  ScriptServer target;
  target.Expect("ping").Send("pong").Close();
  target.Start();
  SocksFixture proxy;
  if (c.login) proxy.RequireLogin("alice", "s3cret");
  proxy.Start();

  TWSocket s;
  Recorder r;
  r.Bind(s);
  // Bind sets no handler for this event. Noting it here proves that the proxy step is reported
  // before the session counts as connected.
  s.OnSocksConnected = [&](TWSocket*, WORD err) { r.Note("socks " + std::to_string(err)); };
  s.OnSessionConnected = [&](TWSocket* so, WORD err) {
    r.Note("connected " + std::to_string(err));
    if (err == 0) so->SendStr("ping");
    else PostQuitMessage(0);
  };
  s.SocksServer = "127.0.0.1";
  s.SocksPort = std::to_string(proxy.port());
  s.SocksLevel = c.level;
  if (c.login) {
    s.SocksAuthentication = socksAuthenticateUsercode;
    s.SocksUsercode = "alice";
    s.SocksPassword = "s3cret";
  }
  s.Addr = c.target;
  s.Port = std::to_string(target.port());
  s.Connect();
  ASSERT_TRUE(RunLoop(5000));
  EXPECT_EQ(r.events, (std::vector<std::string>{"socks 0", "connected 0", "data", "closed 0"}));
  EXPECT_EQ(r.data, "pong");
  auto reqs = proxy.Requests();
  // Exactly one request: a client that retried at another level or with another address form would
  // leave more.
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].version, c.seenVersion);
  EXPECT_EQ(reqs[0].host, c.seenHost);
  // The port of the target, although the client's TCP connection goes to the proxy's port.
  EXPECT_EQ(reqs[0].port, target.port());
  EXPECT_EQ(reqs[0].authenticated, c.login);
}

// The name "localhost" is paired with levels 5 and 4A, which can carry a host name; plain level 4
// has room for an IPv4 address only. The login is tried at level 5.
INSTANTIATE_TEST_SUITE_P(Levels, WSocketSocks,
                         ::testing::Values(SocksCase{"5", false, "127.0.0.1", "127.0.0.1", 5},
                                           SocksCase{"5", true, "127.0.0.1", "127.0.0.1", 5},
                                           SocksCase{"5", true, "localhost", "localhost", 5},
                                           SocksCase{"4", false, "127.0.0.1", "127.0.0.1", 4},
                                           SocksCase{"4A", false, "localhost", "localhost", 4}));

TEST(WSocketSocksErrors, WrongPasswordAndRefusedTargetAreSocksErrors) {
  SocksFixture proxy;
  proxy.RequireLogin("alice", "s3cret");
  proxy.Start();
  ScriptServer target;
  target.Stall();
  target.Start();
  struct Case {
    const char* password;
    const char* addr;
    int code;
  } cases[] = {{"wrong", "127.0.0.1", socksAuthenticationFailed},
               {"s3cret", "far.away.invalid", socksConnectionNotAllowed}};  // relayed to loopback only
  // The first case fails at the login. The second gets past it and is turned down for its target,
  // so the two codes come from different steps of the exchange.
  for (const Case& c : cases) {
    TWSocket s;
    std::vector<std::string> seen;
    s.OnSocksError = [&](TWSocket*, int err, const std::string& msg) {
      seen.push_back("socks error " + std::to_string(err));
      EXPECT_EQ(msg, WSocketErrorDesc(err));
    };
    s.OnSessionConnected = [&](TWSocket*, WORD err) {
      seen.push_back("connected " + std::to_string(err));
      PostQuitMessage(0);
    };
    // Present only to catch a wrong event: an entry "closed" would break the comparison below.
    s.OnSessionClosed = [&](TWSocket*, WORD) { seen.push_back("closed"); };
    s.SocksServer = "127.0.0.1";
    s.SocksPort = std::to_string(proxy.port());
    s.SocksAuthentication = socksAuthenticateUsercode;
    s.SocksUsercode = "alice";
    s.SocksPassword = c.password;
    s.Addr = c.addr;
    s.Port = std::to_string(target.port());
    s.Connect();
    ASSERT_TRUE(RunLoop(5000));
    // Both events carry the same number, the SOCKS error first and the failed connect second.
    EXPECT_EQ(seen, (std::vector<std::string>{"socks error " + std::to_string(c.code), "connected " + std::to_string(c.code)}));
    EXPECT_EQ(s.State(), wsClosed);
  }
}

TEST(WSocketSocksData, BytesThatComeWithTheProxyReplyAreData) {
  for (const char* level : {"4", "5"}) {
    SCOPED_TRACE(level);
    ScriptServer target;
    target.Send("220 welcome\r\n").Close();  // a server that speaks first
    target.Start();
    SocksFixture proxy;
    // The target's greeting arrives in the same block as the proxy's reply. A client that threw
    // away what it had read beyond the reply would lose it.
    proxy.JoinReplyWithFirstBytes(true);
    proxy.Start();
    TWSocket s;
    Recorder r;
    r.Bind(s);
    s.SocksServer = "127.0.0.1";
    s.SocksPort = std::to_string(proxy.port());
    s.SocksLevel = level;
    s.Addr = "127.0.0.1";
    s.Port = std::to_string(target.port());
    s.Connect();
    ASSERT_TRUE(RunLoop(5000));
    EXPECT_EQ(r.data, "220 welcome\r\n");
    EXPECT_EQ(r.events.back(), "closed 0");
  }
}

TEST(WSocketSocksErrors, ProxyThatIsNotThereRefuses) {
  nettest::RefusingPort closed;
  TWSocket s;
  WORD result = 0;
  s.OnSessionConnected = [&](TWSocket*, WORD err) {
    result = err;
    PostQuitMessage(0);
  };
  s.SocksServer = "127.0.0.1";
  s.SocksPort = std::to_string(closed.port());
  s.Addr = "127.0.0.1";
  // Never contacted, because the connection to the proxy already fails.
  s.Port = "21";
  s.Connect();
  ASSERT_TRUE(RunLoop(5000));
  // A missing proxy is reported with the ordinary socket error number, not with one of the SOCKS
  // codes.
  EXPECT_EQ(result, WSAECONNREFUSED);
}

}  // namespace
