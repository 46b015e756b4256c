/*
 * Runs TFtpClient against FTP servers on loopback and feeds its reply, PASV and SIZE parsers
 * directly with text. RunDownloadSequence is the shared path: it takes one session from Open to a
 * resumed RestGet, for the scripted fixture as well as for vsftpd. The inputs of a request are
 * fields of the client, so a test sets HostFileName, LocalStream or ResumeAt before the call that
 * uses them, and afterwards reads StatusCode, LastResponse and RequestDoneError. Events hooks the
 * client's callbacks to log what happened in between. The failure tests separate a refusal or a
 * broken transfer, after which the session goes on, from a time-out, a lost control connection or
 * an abort, which end it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/FtpCli.h"
#include "platform/Messages.h"
#include "platform/Streams.h"
#include "tests/platform_net/NetTestUtil.h"
#include "tests/support/FtpFixture.h"
#include "tests/support/SocksFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VsftpdServer.h"

using testsupport::FtpFixture;
using testsupport::SocksFixture;
using testsupport::TempDir;
using testsupport::VsftpdServer;

namespace {

using testsupport::ReadWholeFile;

// Byte i is the low eight bits of i * 7 + i / 251. The second term keeps neighbouring blocks of
// 256 from being equal: byte 0 is 0, but byte 256 is 1792 + 1 = 1793, which is 1 modulo 256. Data
// that lands a block too early or too late therefore fails the comparison. The sequence repeats
// after 251 * 256 = 64256 bytes.
std::string Pattern(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>(i * 7 + i / 251);
  return s;
}

// Points a client at a server on loopback with an anonymous login.
void Aim(TFtpClient& c, const testsupport::LoopbackServer& server, bool passive = true) {
  c.HostName = "127.0.0.1";
  c.Port = std::to_string(server.port());
  c.UserName = "anonymous";
  c.PassWord = "x";
  c.Passive = passive;
}

// Records what a client reports.
struct Events {
  // Holds commands as "> ..." and replies as "< ...", in the order the client reported them.
  std::vector<std::string> display;
  std::vector<TFtpRequest> done;
  // Sum of the new bytes of each progress event. For 300000 bytes resumed at 1000 it has to end at
  // 299000, so the skipped part must not be counted.
  int64_t progressBytes = 0;
  int progressEvents = 0;

  // The handlers capture this, so the object must stay at its address and alive while requests
  // run. A test that later assigns one of these callbacks replaces the recorder for it, and the
  // other two go on logging.
  void Bind(TFtpClient& c) {
    c.OnDisplay = [this](TFtpClient*, std::string& msg) { display.push_back(msg); };
    c.OnRequestDone = [this](TFtpClient*, TFtpRequest rq, WORD) { done.push_back(rq); };
    c.OnProgress = [this](TFtpClient* sender, int, bool&) {
      ++progressEvents;
      progressBytes += sender->ByteCount;
      sender->ByteCount = 0;  // as the download's handler does: each event sees the new bytes
    };
  }
  // Compares whole lines, so a line with anything before or after the expected text does not
  // count.
  bool Shown(const std::string& line) const {
    for (auto& d : display)
      if (d == line) return true;
    return false;
  }
};

// Login, TYPE, LIST into a file, SIZE and a resumed RETR into a stream: the requests of an FTP
// download, in its order, against any server that offers dir/a.bin with the given content.
void RunDownloadSequence(TFtpClient& c, Events& ev, const std::string& dir, const std::string& content,
                         const std::string& listFile, TStringStream& out) {
  // A failed ASSERT leaves only this helper, not the test that called it. A caller that must not
  // go on after a failure has to ask HasFatalFailure itself.
  ASSERT_TRUE(c.Open()) << c.LastResponse();
  EXPECT_EQ(c.StatusCode(), 220);
  ASSERT_TRUE(c.User()) << c.LastResponse();
  EXPECT_EQ(c.StatusCode(), 331);
  ASSERT_TRUE(c.Pass()) << c.LastResponse();
  EXPECT_EQ(c.StatusCode(), 230);
  // Setting Binary sends nothing by itself; TypeSet carries it to the server. The listing is
  // fetched as text and the file as binary, which is why TypeSet is called twice.
  c.Binary = false;
  ASSERT_TRUE(c.TypeSet()) << c.LastResponse();
  EXPECT_EQ(c.StatusCode(), 200);
  // HostFileName serves as the argument of whichever request comes next: the folder for Dir here,
  // the file for Size and RestGet below.
  c.HostFileName = dir;
  c.LocalFileName = listFile;
  ASSERT_TRUE(c.Dir()) << c.LastResponse();
  EXPECT_EQ(c.StatusCode(), 226);
  c.Binary = true;
  ASSERT_TRUE(c.TypeSet());
  c.HostFileName = dir + "/a.bin";
  ASSERT_TRUE(c.Size()) << c.LastResponse();
  EXPECT_EQ(c.StatusCode(), 213);
  EXPECT_EQ(c.SizeResult(), static_cast<int64_t>(content.size()));
  const int64_t from = 1000;
  // Gives the stream 1000 bytes up front, so that the received part starts at offset 1000 and the
  // final size equals that of the whole file. The transfer does not fill those first bytes, hence
  // the comparison below starts at from.
  out.SetSize(from);
  // With this option the offset is the one set by hand in ResumeAt; the REST 1000 expected below
  // confirms that it reached the server.
  c.Options = ftpNoAutoResumeAt;
  c.ResumeAt = from;
  c.LocalStream = &out;
  ASSERT_TRUE(c.RestGet()) << c.LastResponse();
  EXPECT_EQ(c.StatusCode(), 226);
  // The stream belongs to the caller and the client holds only a pointer to it, so it is detached
  // once the transfer is over.
  c.LocalStream = nullptr;
  ASSERT_EQ(out.Size(), static_cast<int64_t>(content.size()));
  EXPECT_TRUE(out.DataString().substr(from) == content.substr(from));
  EXPECT_EQ(ev.progressBytes, static_cast<int64_t>(content.size()) - from);
  EXPECT_GT(ev.progressEvents, 0);
  // The blocking methods report the Async request codes too. Comparing the whole vector also
  // proves that each request was reported once and that nothing ran in between.
  EXPECT_EQ(ev.done, (std::vector<TFtpRequest>{ftpOpenAsync, ftpUserAsync, ftpPassAsync, ftpTypeSetAsync,
                                               ftpDirAsync, ftpTypeSetAsync, ftpSizeAsync, ftpRestGetAsync}));
  // Commands and replies are shown; the password never is.
  EXPECT_TRUE(ev.Shown("> PASS ********"));
  EXPECT_TRUE(ev.Shown("> REST 1000"));
  EXPECT_TRUE(ev.Shown("< 230 Login successful."));
  // Works only if the caller's password contains this text, as both callers' passwords do; with
  // another password the loop would pass without testing anything.
  for (auto& d : ev.display) EXPECT_EQ(d.find("s3cret"), std::string::npos) << d;
}

// One way of running the download: who opens the data connection, the format of the listing, and
// whether the final reply or the end of the data comes first.
struct ModeCase {
  bool passive;
  FtpFixture::ListStyle style;
  bool replyFirst;  // the server's 226 comes before the data connection closes
};

// Takes its combinations from the Modes list below.
class FtpClientFixture : public ::testing::TestWithParam<ModeCase> {};

TEST_P(FtpClientFixture, DownloadSequenceAgainstTheFixture) {
  const ModeCase& m = GetParam();
  const std::string content = Pattern(300000);
  FtpFixture ftp;
  ftp.AddUser("bob", "s3cret");
  ftp.AddFile("/pub/a.bin", content);
  ftp.AddFile("/pub/readme.txt", "hello");
  // The file in /pub/sub is what puts a directory row into the listing of /pub. The check for
  // drwxr-xr-x or <DIR> below depends on it.
  ftp.AddFile("/pub/sub/x.bin", "x");
  ftp.SetListStyle(m.style);
  ftp.ReplyBeforeDataClose(m.replyFirst);
  ftp.Start();
  TempDir tmp;
  TFtpClient c;
  Events ev;
  ev.Bind(c);
  Aim(c, ftp, m.passive);
  // Replaces the anonymous login that Aim has just set, so this has to come after it.
  c.UserName = "bob";
  c.PassWord = "s3cret";
  TStringStream out;
  RunDownloadSequence(c, ev, "/pub", content, tmp / "list", out);
  const std::string listing = ReadWholeFile(tmp / "list");
  EXPECT_EQ(listing, ftp.ListingOf("/pub"));
  EXPECT_NE(listing.find(m.style == FtpFixture::kUnix ? "drwxr-xr-x" : "<DIR>"), std::string::npos) << listing;
  auto cmds = ftp.Commands();
  // Nothing may be sent ahead of the login, so USER has to be the first command the server saw.
  EXPECT_EQ(cmds[0], "USER bob");
  EXPECT_NE(std::find(cmds.begin(), cmds.end(), "LIST /pub"), cmds.end());
  EXPECT_NE(std::find(cmds.begin(), cmds.end(), "RETR /pub/a.bin"), cmds.end());
  auto data = ftp.DataConnections();
  // LIST and RETR open one data connection each; TYPE and SIZE are answered on the control
  // connection alone.
  ASSERT_EQ(data.size(), 2u);
  for (auto& d : data) {
    EXPECT_EQ(d.mode, m.passive ? "PASV" : "PORT");
    EXPECT_EQ(d.peer, "127.0.0.1");
  }
}

// Four of the eight combinations, picked so that for any two fields each pair of values occurs
// once. Passive mode, for example, meets both listing styles and both reply orders.
INSTANTIATE_TEST_SUITE_P(Modes, FtpClientFixture,
                         ::testing::Values(ModeCase{true, FtpFixture::kUnix, false},
                                           ModeCase{false, FtpFixture::kDos, false},
                                           ModeCase{true, FtpFixture::kDos, true},
                                           ModeCase{false, FtpFixture::kUnix, true}));

// The parameter is the Passive setting: true for passive mode, false for active.
class FtpClientVsftpd : public ::testing::TestWithParam<bool> {};

TEST_P(FtpClientVsftpd, DownloadSequenceAgainstVsftpd) {
  // A missing server fails the test instead of skipping it, so a machine without vsftpd cannot
  // pass unnoticed.
  ASSERT_TRUE(VsftpdServer::Installed()) << "vsftpd is missing: scripts/install-deps.sh installs it";
  TempDir root;
  ASSERT_EQ(mkdir((root / "pub").c_str(), 0755), 0);
  const std::string content = Pattern(200000);
  {
    // The inner block closes the file, and so flushes it, before the server can read it. Binary
    // mode keeps the bytes as Pattern made them.
    std::ofstream f(root / "pub/a.bin", std::ios::binary);
    f << content;
  }
  {
    std::ofstream f(root / "pub/notes.txt");
    f << "notes\n";
  }
  VsftpdServer ftp(root.path());
  ftp.Start();
  TempDir tmp;
  TFtpClient c;
  Events ev;
  ev.Bind(c);
  Aim(c, ftp, GetParam());
  // Contains the text that RunDownloadSequence looks for in the displayed lines; the "x" from Aim
  // would leave that check without effect.
  c.PassWord = "s3cret@example.org";
  TStringStream out;
  // Without a change of root (it runs as the test's user), the server's paths are relative to
  // the folder it serves.
  RunDownloadSequence(c, ev, "pub", content, tmp / "list", out);
  // Stops here if the helper gave up early, since the checks below need its listing and its open
  // session. The server's own error output goes into the message.
  ASSERT_FALSE(HasFatalFailure()) << ftp.ErrorOutput();
  const std::string listing = ReadWholeFile(tmp / "list");
  // The name is the last column, so a blank before it and CRLF after it show that the row is
  // complete and that the line ends were kept.
  EXPECT_NE(listing.find(" a.bin\r\n"), std::string::npos) << listing << ftp.ErrorOutput();
  EXPECT_NE(listing.find(" notes.txt\r\n"), std::string::npos) << listing;
  // In a Unix-style listing a regular file's row starts with '-'. The first character being one
  // means that no summary line or directory row precedes the files.
  EXPECT_EQ(listing[0], '-');
  // A second resumed transfer on the same session, from another position.
  TStringStream tail;
  // Options, Binary and HostFileName still hold what the sequence left in them, so only the stream
  // and the offset change: 200000 - 10 = 199990, which leaves ten bytes to fetch.
  c.LocalStream = &tail;
  c.ResumeAt = static_cast<int64_t>(content.size()) - 10;
  tail.SetSize(c.ResumeAt);
  ASSERT_TRUE(c.RestGet()) << c.LastResponse();
  EXPECT_EQ(tail.DataString().substr(static_cast<size_t>(c.ResumeAt)), content.substr(content.size() - 10));
  // A file that is not there.
  c.HostFileName = "pub/none.bin";
  EXPECT_FALSE(c.Size());
  EXPECT_EQ(c.StatusCode(), 550);
}

INSTANTIATE_TEST_SUITE_P(PassiveAndActive, FtpClientVsftpd, ::testing::Values(true, false));

// --- Replies ------------------------------------------------------------------------------------

TEST(FtpReplyReader, ItemsDoNotDependOnHowTheBytesArrive) {
  // Mixes the awkward forms: a continuation without a code, a bare LF, a line with another code
  // inside a multi-line reply, a line outside any reply, a code with no text, and a code followed
  // by a single blank.
  const std::string stream =
      "220-Welcome\r\n"
      "  to the server\r\n"
      "220-second\n"
      "230 not the end: another code\r\n"
      "220 ready\r\n"
      "331 Password required\r\n"
      "stray line\r\n"
      "213\r\n"
      "150-Opening\r\n"
      "150 \r\n";
  // Sends all pieces through one reader, which has to keep an unfinished line from one call to the
  // next. Each item becomes a string, with the code added when it ends a reply: "220 ready" turns
  // into "220 ready =220", while "220-second" stays bare.
  auto feedAll = [](const std::vector<std::string>& pieces) {
    TFtpReplyReader r;
    std::vector<TFtpReplyReader::Item> items;
    for (auto& p : pieces) EXPECT_TRUE(r.Feed(p.data(), p.size(), items));
    std::vector<std::string> out;
    for (auto& i : items) out.push_back(i.line + (i.last ? " =" + std::to_string(i.code) : ""));
    return out;
  };
  const std::vector<std::string> whole = feedAll({stream});
  EXPECT_EQ(whole, (std::vector<std::string>{"220-Welcome", "  to the server", "220-second",
                                             "230 not the end: another code", "220 ready =220",
                                             "331 Password required =331", "stray line", "213 =213",
                                             "150-Opening", "150  =150"}));
  // Tries each split into two non-empty pieces, including the one between CR and LF, where a
  // reader could take one line end for two.
  for (size_t cut = 1; cut < stream.size(); ++cut)
    EXPECT_EQ(feedAll({stream.substr(0, cut), stream.substr(cut)}), whole) << "cut at " << cut;
  std::vector<std::string> bytes;
  for (char ch : stream) bytes.push_back(std::string(1, ch));
  EXPECT_EQ(feedAll(bytes), whole);
}

TEST(FtpReplyReader, OverlongLinesAndRepliesBreakTheProtocol) {
  TFtpReplyReader r;
  std::vector<TFtpReplyReader::Item> items;
  // One byte over the limit and no line end: the reader has to fail on the length alone, without
  // waiting for the line to finish.
  const std::string longLine(TFtpReplyReader::kMaxLine + 1, 'x');
  EXPECT_FALSE(r.Feed(longLine.data(), longLine.size(), items));
  EXPECT_FALSE(r.Feed("220 ok\r\n", 8, items));  // broken until reset
  r.Reset();
  EXPECT_TRUE(r.Feed("220 ok\r\n", 8, items));
  // The same vector went through the two failed calls, so a single entry also shows that those
  // calls added nothing.
  ASSERT_EQ(items.size(), 1u);
  // A multi-line reply that never ends within the limit.
  TFtpReplyReader m;
  std::string body = "220-start\r\n";
  while (body.size() <= TFtpReplyReader::kMaxReply) body += std::string(1000, 'y') + "\r\n";
  // Each added line is 1002 bytes with its CRLF, and the loop stops once the total passes the
  // limit. The closing "220 " line never comes.
  EXPECT_FALSE(m.Feed(body.data(), body.size(), items));
}

// The port is the fifth number times 256 plus the sixth: 195 * 256 + 80 = 50000. Parentheses are
// optional. A number above 255, fewer than six numbers and port 0 are all refused.
TEST(FtpPasvReply, ReadsTheSixNumbersOnly) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    int port;
  } cases[] = {
      {"227 Entering Passive Mode (127,0,0,1,195,80).", true, "127.0.0.1", 195 * 256 + 80},
      {"227 Entering Passive Mode 10,1,2,3,0,21", true, "10.1.2.3", 21},
      {"227 =127,0,0,1,4,1", true, "127.0.0.1", 1025},
      {"227 Entering Passive Mode (127,0,0,1,256,1).", false, "", 0},
      {"227 Entering Passive Mode (127,0,0,1,4).", false, "", 0},
      {"227 Entering Passive Mode (127,0,0,1,0,0).", false, "", 0},
      {"227 Entering Passive Mode (1277,0,0,1,4,1).", false, "", 0},
      {"227", false, "", 0},
  };
  for (const Case& c : cases) {
    std::string host;
    int port = 0;
    EXPECT_EQ(ParseFtpPasvReply(c.text, host, port), c.ok) << c.text;
    // After a refusal only the result is checked; what host and port then hold is left open.
    if (c.ok) {
      EXPECT_EQ(host, c.host) << c.text;
      EXPECT_EQ(port, c.port) << c.text;
    }
  }
}

// Zero stands for "no size". Text after the number is tolerated, a sign is not. The value
// 6442450944 needs more than 32 bits: cut to 32 it would come out as 2147483648.
TEST(FtpSizeReply, GivesTheWholeNumberOrNothing) {
  struct Case {
    const char* text;
    int64_t size;
  } cases[] = {
      {"213 1234", 1234},
      {"213    6442450944", 6442450944LL},             // above 4 GiB, after several blanks
      {"213 9223372036854775807", INT64_MAX},          // the largest size there is
      {"213 9223372036854775808", 0},                  // one more does not fit: no size
      {"213 99999999999999999999999", 0},              // never a cut-off prefix of the number
      {"213 512 bytes", 512},
      {"213 ", 0},
      {"213", 0},
      {"213 -5", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(FtpSizeFromReply(c.text), c.size) << c.text;
}

TEST(FtpClient, RepliesCutAtEveryByteGiveTheSameResult) {
  const std::string welcome = "220-Welcome\r\n220-to the loopback\r\n220 ready\r\n";
  FtpFixture ftp(20000);
  ftp.Start();
  std::string expected;
  // Round 0 sends the welcome uncut and provides the expected text; the other rounds have to match
  // it. Each round uses a new client against the same server.
  for (size_t cut = 0; cut < welcome.size(); ++cut) {
    ftp.SetWelcome(welcome, cut == 0 ? std::vector<size_t>{} : std::vector<size_t>{cut});
    FtpFixture::Action user;
    user.reply = "331-Password\r\n331 required\r\n";
    // The USER reply is 28 bytes long and the welcome 45, so the remainder goes through all
    // positions of the shorter reply: cut 30, for instance, splits it after byte 2.
    if (cut > 0) user.splitAt = {cut % user.reply.size()};
    ftp.Script("USER", user);
    TFtpClient c;
    Events ev;
    ev.Bind(c);
    c.HostName = "127.0.0.1";
    c.Port = std::to_string(ftp.port());
    c.UserName = "anonymous";
    ASSERT_TRUE(c.Open()) << cut << " " << c.LastResponse() << " " << c.RequestDoneError();
    if (cut == 0) expected = c.LastResponse();
    EXPECT_EQ(c.LastResponse(), expected) << "cut at " << cut;
    EXPECT_EQ(c.StatusCode(), 220);
    ASSERT_TRUE(c.User()) << cut;
    // LastResponse keeps the line ends between the lines of a reply but drops the final one.
    EXPECT_EQ(c.LastResponse(), "331-Password\r\n331 required") << cut;
    EXPECT_EQ(ev.done.size(), 2u);
  }
  EXPECT_EQ(expected, "220-Welcome\r\n220-to the loopback\r\n220 ready");
}

// --- Failures -----------------------------------------------------------------------------------

TEST(FtpClient, FailuresEndTheRequestWithACodeOfFailure) {
  // Each case scripts one command to fail and names the status and the connection state that must
  // follow.
  struct Case {
    const char* name;
    const char* verb;      // the scripted command
    FtpFixture::Action action;
    int status;
    bool connectedAfter;
  } cases[] = {
      {"welcome refused", "WELCOME", {"421 Too many users", {}, true, false}, 421, false},
      {"size refused", "SIZE", {"550 Could not get file size.", {}, false, false}, 550, true},
      {"control closed without reply", "PASS", {"", {}, true, false}, 421, false},
      {"user refused", "USER", {"530 This FTP server is anonymous only.", {}, false, false}, 530, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    FtpFixture ftp;
    ftp.AddFile("/a.bin", "abc");
    ftp.Script(k.verb, k.action);
    ftp.Start();
    TFtpClient c;
    Events ev;
    ev.Bind(c);
    Aim(c, ftp);
    c.HostFileName = "/a.bin";
    // Counts the requests made up to and including the failing one: 1 for the welcome, 2 for USER,
    // 3 for PASS and 4 for SIZE. The comma in the one-line ifs keeps the count and the call under
    // the same condition.
    size_t requests = 1;
    bool ok = c.Open();
    const std::string verb = k.verb;
    if (ok && verb != "WELCOME") {
      ++requests;
      ok = c.User();
      if (ok && verb != "USER") ++requests, ok = c.Pass();
      if (ok && verb != "PASS") ++requests, ok = c.Size();
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(ev.done.size(), requests);  // one OnRequestDone per request, failed ones too
    // When the control connection closes without a reply, no code arrives from the server; the
    // client then reports 421 itself.
    EXPECT_EQ(c.StatusCode(), k.status) << c.LastResponse();
    EXPECT_EQ(c.Connected(), k.connectedAfter);
    EXPECT_EQ(c.State(), k.connectedAfter ? ftpReady : ftpNotConnected);
  }
}

TEST(FtpClient, RefusedConnectAndFailedLookUpReportTheSocketError) {
  // Supplies a port on which connecting is refused.
  nettest::RefusingPort closed;
  {
    TFtpClient c;
    c.HostName = "127.0.0.1";
    c.Port = std::to_string(closed.port());
    EXPECT_FALSE(c.Open());
    EXPECT_EQ(c.StatusCode(), 421);
    EXPECT_EQ(c.RequestDoneError(), WSAECONNREFUSED);
    EXPECT_NE(c.LastResponse().find("Connection refused (Error #10061)"), std::string::npos) << c.LastResponse();
  }
  // Answers the look-up with a fixed error, so the result does not depend on a name server. The
  // object has to stay in scope until Open has run.
  nettest::ResolverOverride fail([](const std::string&, std::vector<std::string>&) { return WSAHOST_NOT_FOUND; });
  TFtpClient c;
  c.HostName = "ftp.nowhere.invalid";
  EXPECT_FALSE(c.Open());
  EXPECT_EQ(c.RequestDoneError(), WSAHOST_NOT_FOUND);
}

TEST(FtpClient, SilentServerTimesOut) {
  FtpFixture ftp;
  FtpFixture::Action silent;
  silent.stall = true;
  ftp.Script("USER", silent);
  ftp.Start();
  TFtpClient c;
  c.HostName = "127.0.0.1";
  c.Port = std::to_string(ftp.port());
  // In seconds, while the tick counts below are in milliseconds.
  c.Timeout = 1;
  ASSERT_TRUE(c.Open());
  const uint64_t start = GetTickCount64();
  EXPECT_FALSE(c.User());
  const uint64_t took = GetTickCount64() - start;
  // Slightly under the full second, because GetTickCount64 advances in coarse steps and the
  // difference may come out short.
  EXPECT_GE(took, 900u);
  // Far below anything but the one-second time-out, with room for a loaded machine.
  EXPECT_LT(took, 20000u);
  EXPECT_EQ(c.StatusCode(), 421);
  EXPECT_EQ(c.RequestDoneError(), WSAETIMEDOUT);
  // A time-out gives up the connection, unlike a refusal such as 550, after which the client stays
  // ready.
  EXPECT_FALSE(c.Connected());
}

TEST(FtpClient, BrokenTransferIsAFailureAndKeepsWhatArrived) {
  // The data connection is broken once by an orderly close and once by a reset. A close by itself
  // looks like the normal end of a file, so the client must not take it for success.
  for (bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "close");
    const std::string content = Pattern(5000);
    FtpFixture ftp;
    ftp.AddFile("/a.bin", content);
    ftp.BreakTransfersAfter(1234, reset);
    ftp.Start();
    TFtpClient c;
    Aim(c, ftp);
    c.HostFileName = "/a.bin";
    ASSERT_TRUE(c.Open() && c.User() && c.Pass());
    TStringStream out;
    c.LocalStream = &out;
    EXPECT_FALSE(c.RestGet());
    EXPECT_EQ(c.StatusCode(), 426);
    EXPECT_EQ(out.DataString(), content.substr(0, 1234));
    // The session goes on: the control connection is still there.
    EXPECT_TRUE(c.Connected());
    c.HostFileName = "/a.bin";
    // Succeeds only if the client reads the 213 as the answer to SIZE, so nothing from the broken
    // transfer may be left over on the control connection.
    EXPECT_TRUE(c.Size());
  }
}

TEST(FtpClient, PassiveModeConnectsToTheControlPeerWhateverTheReplyNames) {
  FtpFixture ftp;
  ftp.AddFile("/a.bin", "abc");
  ftp.SetPasvAddress("10,9,8,7");  // an address that must never be dialled
  ftp.Start();
  TFtpClient c;
  Aim(c, ftp);
  c.HostFileName = "/a.bin";
  ASSERT_TRUE(c.Open() && c.User() && c.Pass());
  TStringStream out;
  c.LocalStream = &out;
  EXPECT_TRUE(c.RestGet()) << c.LastResponse();
  EXPECT_EQ(out.DataString(), "abc");
}

TEST(FtpClient, ActiveModeTakesDataOnlyFromTheServer) {
  FtpFixture ftp;
  ftp.AddFile("/a.bin", Pattern(100));
  ftp.SetDataSource("127.0.0.2");  // a data connection from another host than the server's
  ftp.Start();
  TFtpClient c;
  Aim(c, ftp, false);
  // The foreign connection does not count as the server's, so the request may have to run into its
  // time-out; one second keeps that short.
  c.Timeout = 1;
  c.HostFileName = "/a.bin";
  ASSERT_TRUE(c.Open() && c.User() && c.Pass());
  TStringStream out;
  c.LocalStream = &out;
  EXPECT_FALSE(c.RestGet());
  EXPECT_EQ(out.Size(), 0);
}

// --- Abort --------------------------------------------------------------------------------------

TEST(FtpClient, AbortFromAnotherThreadEndsABlockedRequestPromptly) {
  // A request that gets no reply, and a transfer that stops sending. Each case has a server of
  // its own: an abort that comes before the USER line went out would leave the silent USER for
  // the next case.
  for (bool transfer : {false, true}) {
    SCOPED_TRACE(transfer ? "transfer" : "command");
    FtpFixture ftp;
    FtpFixture::Action silent;
    silent.stall = true;
    if (!transfer) ftp.Script("USER", silent);
    ftp.AddFile("/a.bin", Pattern(100000));
    // The server stops after 5000 of 100000 bytes with the connection still open, so the client
    // sees neither more data nor an end.
    ftp.StallTransfersAfter(5000);
    ftp.Start();
    TFtpClient c;
    Events ev;
    ev.Bind(c);
    std::thread other;
    // Handlers can fire many times, but only the first call starts the thread. Assigning to a
    // std::thread that is still joinable would terminate the process.
    auto abortSoon = [&] {
      if (!other.joinable()) other = std::thread([&c] { c.Abort(); });
    };
    Aim(c, ftp);
    c.Timeout = 60;
    c.HostFileName = "/a.bin";
    ASSERT_TRUE(c.Open());
    const uint64_t start = GetTickCount64();
    bool ok;
    if (!transfer) {
      // Replaces the display recorder that Bind set; ev.done is still filled and is checked at the
      // end.
      c.OnDisplay = [&](TFtpClient*, std::string& msg) {
        if (msg.rfind("> USER", 0) == 0) abortSoon();
      };
      ok = c.User();
    } else {
      ASSERT_TRUE(c.User() && c.Pass());
      c.OnProgress = [&](TFtpClient*, int, bool&) { abortSoon(); };
      TStringStream out;
      c.LocalStream = &out;
      ok = c.RestGet();
      EXPECT_GT(out.Size(), 0);
    }
    // The thread uses c, so it has to finish before c is destroyed, and a std::thread destroyed
    // while joinable terminates the process.
    if (other.joinable()) other.join();
    EXPECT_FALSE(ok);
    // Far below the client's 60-second time-out, with room for a loaded machine.
    EXPECT_LT(GetTickCount64() - start, 20000u);
    EXPECT_EQ(c.StatusCode(), 426);
    // Tells the abort from a time-out, which would give WSAETIMEDOUT. A broken transfer shares the
    // 426 status but keeps the session, whereas an abort closes it.
    EXPECT_EQ(c.RequestDoneError(), WSAEINTR);
    EXPECT_FALSE(c.Connected());
    EXPECT_EQ(ev.done.back(), transfer ? ftpRestGetAsync : ftpUserAsync);
  }
}

// --- SOCKS --------------------------------------------------------------------------------------

struct SocksCase {
  TFtpConnectionType type;
  bool login;
};

class FtpClientSocks : public ::testing::TestWithParam<SocksCase> {};

TEST_P(FtpClientSocks, ControlAndDataGoThroughTheProxy) {
  const SocksCase& k = GetParam();
  const std::string content = Pattern(70000);
  FtpFixture ftp;
  ftp.AddFile("/pub/a.bin", content);
  ftp.Start();
  SocksFixture proxy;
  if (k.login) proxy.RequireLogin("alice", "pw1");
  proxy.Start();
  TFtpClient c;
  Aim(c, ftp);
  c.ConnectionType = k.type;
  c.Passive = false;  // behind a proxy the client uses passive mode all the same
  // The data connection is dialled on a socket of its own, so both sockets need the proxy
  // settings. With only the control socket set, the proxy would not see the second request checked
  // below.
  for (TWSocket* s : {&c.ControlSocket(), &c.DataSocket()}) {
    s->SocksServer = "127.0.0.1";
    s->SocksPort = std::to_string(proxy.port());
    if (k.login) {
      s->SocksAuthentication = socksAuthenticateUsercode;
      s->SocksUsercode = "alice";
      s->SocksPassword = "pw1";
    }
  }
  ASSERT_TRUE(c.Open()) << c.LastResponse();
  ASSERT_TRUE(c.User() && c.Pass()) << c.LastResponse();
  c.HostFileName = "/pub/a.bin";
  TStringStream out;
  c.LocalStream = &out;
  ASSERT_TRUE(c.RestGet()) << c.LastResponse();
  EXPECT_TRUE(out.DataString() == content);
  auto reqs = proxy.Requests();
  ASSERT_EQ(reqs.size(), 2u);  // the control connection and one data connection
  for (auto& r : reqs) {
    EXPECT_EQ(r.version, k.type == ftpSocks5 ? 5 : 4);
    EXPECT_EQ(r.host, "127.0.0.1");
    EXPECT_EQ(r.authenticated, k.login);
    EXPECT_TRUE(r.granted);
  }
  // Only the control connection has a port known in advance; the data port is the one the server
  // names in its PASV reply.
  EXPECT_EQ(reqs[0].port, ftp.port());
  auto data = ftp.DataConnections();
  ASSERT_EQ(data.size(), 1u);
  EXPECT_EQ(data[0].mode, "PASV");
}

INSTANTIATE_TEST_SUITE_P(Proxies, FtpClientSocks,
                         ::testing::Values(SocksCase{ftpSocks5, false}, SocksCase{ftpSocks5, true},
                                           SocksCase{ftpSocks4, false}));

TEST(FtpClient, RequestsFromAnotherThreadOrWhileBusyRaise) {
  TFtpClient c;
  // The exception has to be caught inside the thread function, because one that leaves it
  // terminates the process.
  std::thread t([&] { EXPECT_THROW(c.User(), EFtpException); });
  t.join();
  FtpFixture ftp;
  ftp.Start();
  c.HostName = "127.0.0.1";
  c.Port = std::to_string(ftp.port());
  bool raised = false;
  // Runs while Open is still waiting for its reply, so Size is a request inside a request. The
  // handler catches the exception itself, and the outer Open must still succeed.
  c.OnDisplay = [&](TFtpClient* sender, std::string&) {
    try {
      sender->Size();
    } catch (const EFtpException&) {
      raised = true;
    }
  };
  ASSERT_TRUE(c.Open());
  EXPECT_TRUE(raised);
  EXPECT_THROW(c.Open(), EFtpException);  // already connected
}

}  // namespace
