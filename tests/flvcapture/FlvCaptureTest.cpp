// The HTTP-FLV capture library through its entry points: captures replayed from pcap files
// through the real capture loop (RTMP streams recorded and built into FLV files, FLV requests
// fetched again), and fetches from nginx on loopback.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "libs/flvbuild/ZQFlv.h"
#include "libs/flvcapture/CaptureLibrary.h"
#include "tests/support/CaptureFrames.h"
#include "tests/support/MediaTools.h"
#include "tests/support/NginxServer.h"
#include "tests/support/NoticeWindow.h"
#include "tests/support/RtmpChunks.h"
#include "tests/support/ScriptServer.h"
#include "tests/support/TestSupport.h"

using testsupport::FlvTagCopies;
using testsupport::ReadWholeFile;
using testsupport::TNotice;
using testsupport::TNoticeWindow;
using zqrec::Library;

namespace {

const uint8_t kLocal[4] = {127, 0, 0, 1};
const uint8_t kOther[4] = {10, 9, 8, 7};

uint32_t Address(const uint8_t a[4]) {
  uint32_t v;
  std::memcpy(&v, a, 4);
  return v;
}

const TZQItemNotice& Item(const TNotice& n) { return *reinterpret_cast<const TZQItemNotice*>(n.LParam); }

class CaptureLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Library().SetWndHandle(win.Handle());
    Library().SetLocalAddresses({Address(kLocal)});
  }
  void TearDown() override { Library().Halt(); }
  // Replays frames through the capture loop and waits until the file is read.
  void Replay(const std::vector<std::string>& frames, int capacity = 3) {
    const std::string pcap = dir / ("replay" + std::to_string(++replays_) + ".pcap");
    ASSERT_TRUE(testsupport::WritePcap(pcap, frames));
    ASSERT_EQ(Library().Startup(dir.path().c_str(), ("file:" + pcap).c_str(), 0xffffff00, 2, "N/A", capacity), 1);
    ASSERT_TRUE(win.PumpUntil([] { return !Library().CaptureRunning(); }, 10000));
    Library().Halt();
  }
  // Handles notices until one of msg/code has come (bounded).
  bool WaitFor(UINT msg, WPARAM code, int ms = 10000) {
    const bool got = win.PumpUntil([&] { return !win.Of(msg, code).empty(); }, ms);
    if (!got) {
      std::string seen;
      for (const TNotice& n : win.Notices()) seen += " " + std::to_string(n.Msg) + "/" + std::to_string(n.WParam);
      ADD_FAILURE() << "no " << msg << "/" << code << "; seen:" << seen;
    }
    return got;
  }
  // Sets the capacity without a capture: an adapter that cannot be opened ends the capture at once.
  void Capacity(int n) {
    ASSERT_EQ(Library().Startup(dir.path().c_str(), "file:/nonexistent.pcap", 0, 2, "N/A", n), 1);
    Library().Halt();
  }
  testsupport::TempDir dir;
  TNoticeWindow win;
  int replays_ = 0;
};

TEST(CaptureLibraryParts, FilterTexts) {
  EXPECT_EQ(zqrec::TCaptureLibrary::FilterText("N/A", 2), "tcp");
  EXPECT_EQ(zqrec::TCaptureLibrary::FilterText("N/A", 5), "udp");
  EXPECT_EQ(zqrec::TCaptureLibrary::FilterText("10.0.0.1", 1), "host 10.0.0.1 and tcp or udp");
  EXPECT_EQ(zqrec::TCaptureLibrary::FilterText("N/A", 0), "");
  EXPECT_EQ(zqrec::TCaptureLibrary::FilterText("N/A", 8), "");
}

TEST_F(CaptureLibraryTest, RefusedStartupsAndTheLastError) {
  EXPECT_EQ(Library().Startup(dir.path().c_str(), "lo", 0, 8, "N/A", 3), -2);
  EXPECT_EQ(Library().Startup(dir.path().c_str(), "lo", 0, 0, "N/A", 3), -2);
  char buf[64];
  std::memset(buf, 'z', sizeof buf);
  EXPECT_EQ(Library().GetLastError(buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "Unsupport packet type!");
  std::memset(buf, 'z', sizeof buf);
  Library().GetLastError(buf, 4);
  EXPECT_EQ(std::string(buf, 5), "Unsuz") << "four bytes, no terminator";
  EXPECT_EQ(Library().Halt(), 1) << "no capture runs";

  EXPECT_EQ(Library().Startup(dir.path().c_str(), "file:/nonexistent.pcap", 0, 2, "N/A", 3), 1);
  ASSERT_TRUE(WaitFor(WM_RECORDER_NOTIFY, 1));
  EXPECT_EQ(win.Of(WM_RECORDER_NOTIFY, 1)[0].LParam, 0);
  Library().GetLastError(buf, sizeof buf);
  EXPECT_STREQ(buf, "Unable to open the adapter: file:/nonexistent.pcap");
}

TEST_F(CaptureLibraryTest, SlotsFromTheCallerAreChecked) {
  for (int kind : {0, 1})
    for (int slot : {-1, 0, 8, 9, 100000}) {
      EXPECT_EQ(Library().EndRecord(kind, slot, false), 1);
      EXPECT_EQ(Library().EndRecord(kind, slot, true), 1);
    }
  Library().DeleteWaitting(nullptr);
  EXPECT_EQ(Library().GetFlvOverHttp(nullptr, 1), 0);
}

// The payload bytes of a record file's records (flag, LE16 length, data); -1 when the records do
// not end exactly at the file's end.
int64_t RecordedPayloadBytes(const std::string& file) {
  int64_t sum = 0;
  size_t p = 0;
  while (p + 3 <= file.size()) {
    const size_t n = uint8_t(file[p + 1]) | (size_t(uint8_t(file[p + 2])) << 8);
    p += 3 + n;
    sum += int64_t(n);
  }
  return p == file.size() ? sum : -1;
}

// The server's side of an RTMP play of clip: its stream, then the play-stop status.
std::string PlayedStream(const std::string& clip) {
  const std::string stop = testsupport::Amf0String("onStatus") + testsupport::Amf0Number(0) + std::string(1, '\x05') +
                           testsupport::Amf0Object({{"level", "status"}, {"code", "NetStream.Play.Stop"}});
  return testsupport::ServerStreamFromFlv(clip, "live/cam1") + testsupport::RtmpMessageChunks(5, 20, 0, 1, stop);
}

std::vector<std::string> ServerFrames(const std::string& stream, uint32_t serverIsn) {
  testsupport::TTcpConversation c(kLocal, 51000, kLocal, 1935, 0x1000, serverIsn);
  c.Client(std::string("\x03", 1) + std::string(1536, 'c'));  // the player's side is not recorded
  c.Server(stream);
  return c.Frames();
}

class RtmpReplayTest : public CaptureLibraryTest {
 protected:
  void SetUp() override {
    if (!testsupport::HaveProgram("ffmpeg") || !testsupport::HaveProgram("ffprobe"))
      GTEST_SKIP() << "ffmpeg or ffprobe is missing (scripts/install-deps.sh installs them)";
    CaptureLibraryTest::SetUp();
    ASSERT_TRUE(testsupport::MakeFlvClip(dir / "clip.flv", 2, "libmp3lame"));
    clip = ReadWholeFile(dir / "clip.flv");
    ZQFlv_InitDll(win.Handle());
  }
  // Replays the frames, waits for the recording's end and builds its record file.
  std::string RecordAndBuild(const std::vector<std::string>& frames, WPARAM endCode, bool endByHand = false) {
    Replay(frames);
    EXPECT_TRUE(WaitFor(WM_RECORDER_NOTIFY, 10));
    if (win.Of(WM_RECORDER_NOTIFY, 10).empty()) return "";
    const TZQItemNotice& started = Item(win.Of(WM_RECORDER_NOTIFY, 10)[0]);
    EXPECT_EQ(std::string(started.FileName), dir / "flash.@@@");
    if (endByHand) Library().EndRecord(0, started.Index, false);
    EXPECT_TRUE(WaitFor(WM_RECORDER_NOTIFY, endCode));
    // The end is sent before the slot is cleared, so that the entry is read first.
    EXPECT_TRUE(win.PumpUntil([] { return Library().InUse() == 0; }, 5000)) << "the slot is cleared";
    const std::string record = started.FileName;
    const int item = ZQFlv_Start(record.c_str(), (dir / "flash.flv").c_str());
    EXPECT_GE(item, 0);
    EXPECT_TRUE(win.PumpUntil([&] { return ZQFlv_IsBuildFinish(item) == 1; }, 20000));
    char name[260] = {};
    ZQFlv_GetNewFileName(item, name);
    ZQFlv_InitItem(item);
    return name[0] ? name : dir / "flash.flv";
  }
  std::string clip;
};

TEST_F(RtmpReplayTest, PlayedStreamIsRecordedAndBuiltIntoTheClip) {
  struct {
    const char* Name;
    uint32_t ServerIsn;
    bool Shuffle;
  } cases[] = {{"in order", 0x9000, false}, {"across the 2^32 wrap, reordered and duplicated", 0xffff0000u, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> frames = ServerFrames(PlayedStream(clip), c.ServerIsn);
    if (c.Shuffle) {
      for (size_t i = 6; i + 3 < frames.size(); i += 7) std::swap(frames[i], frames[i + 2]);
      frames.insert(frames.begin() + 20, frames[12]);   // a retransmission
      frames.insert(frames.begin() + 31, frames[33]);   // a segment seen twice in a row
    }
    const std::string built = RecordAndBuild(frames, 11);
    EXPECT_EQ(built, dir / "cam1.flv");
    const auto want = FlvTagCopies(clip), got = FlvTagCopies(ReadWholeFile(built));
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_TRUE(got[i] == want[i]) << "tag " << i;
    EXPECT_EQ(testsupport::FrameCounts(built), testsupport::FrameCounts(dir / "clip.flv"));
    ::unlink(built.c_str());
    win.Clear();
  }
}

TEST_F(RtmpReplayTest, MissingSegmentIsAGapTheBuilderResynchronisesAt) {
  std::vector<std::string> frames = ServerFrames(PlayedStream(clip), 0x9000);
  ASSERT_GT(frames.size(), 40u);
  frames.erase(frames.begin() + 25);
  // The play-stop never comes first while the gap waits: the user ends the recording.
  const std::string built = RecordAndBuild(frames, 11, true);
  const std::string record = ReadWholeFile(dir / "flash.@@@");
  EXPECT_TRUE(record.empty()) << "the builder deletes its source";
  const auto want = FlvTagCopies(clip), got = FlvTagCopies(ReadWholeFile(built));
  size_t whole = 0;
  for (const auto& g : got)
    for (const auto& w : want)
      if (g == w) {
        ++whole;
        break;
      }
  EXPECT_LT(whole, want.size()) << "the lost segment's bytes are missing";
  EXPECT_GT(whole + 10, want.size()) << "only the messages of the lost segment are damaged";
  EXPECT_FALSE(testsupport::FrameCounts(built).empty());
}

TEST_F(RtmpReplayTest, NewStreamWhileUrlsWaitIsNotRecorded) {
  Capacity(1);
  // The first address's server holds the request until the second address has been asked for,
  // so that the first fetch still has the slot then.
  testsupport::ScriptServer holding;
  holding.Hold().Close();
  holding.Start();
  const std::string first = "http://127.0.0.1:" + std::to_string(holding.port()) + "/a.flv";
  EXPECT_EQ(Library().GetFlvOverHttp(first.c_str(), 1), 0);                // takes the one slot
  EXPECT_EQ(Library().GetFlvOverHttp("http://127.0.0.1:9/b.flv", 1), 2);   // waits
  holding.Release();
  ASSERT_TRUE(WaitFor(WM_FLV_FETCH_NOTIFY, 14));                           // closed unanswered: slot free again
  Replay(ServerFrames(PlayedStream(clip), 0x9000), 1);
  ASSERT_TRUE(WaitFor(WM_RECORDER_NOTIFY, 14));
  EXPECT_EQ(win.Of(WM_RECORDER_NOTIFY, 14)[0].LParam, 1);
  EXPECT_TRUE(win.Of(WM_RECORDER_NOTIFY, 10).empty());
}

TEST_F(RtmpReplayTest, RecordingsEndByRequestByDeletionAndWhenQuiet) {
  // A stream without its play-stop: it ends at the user's request (11), after a deletion (12), or
  // once no packet came for the idle time (11).
  const std::string stream = testsupport::ServerStreamFromFlv(clip, "live/cam1");
  struct {
    const char* Name;
    int Action;  // 0 end, 1 delete, 2 quiet
    WPARAM Code;
  } cases[] = {{"end", 0, 11}, {"delete", 1, 12}, {"quiet", 2, 11}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    win.Clear();
    zqrec::TStreamRecorder::IdleSeconds = c.Action == 2 ? 0 : 65;
    Replay(ServerFrames(stream, 0x9000));
    ASSERT_TRUE(WaitFor(WM_RECORDER_NOTIFY, 10));
    const TZQItemNotice& rec = Item(win.Of(WM_RECORDER_NOTIFY, 10)[0]);
    if (c.Action < 2) EXPECT_EQ(Library().EndRecord(0, rec.Index, c.Action == 1), 1);
    ASSERT_TRUE(WaitFor(WM_RECORDER_NOTIFY, c.Code));
    EXPECT_TRUE(win.Of(WM_RECORDER_NOTIFY, c.Code == 11 ? 12 : 11).empty());
    EXPECT_EQ(Item(win.Of(WM_RECORDER_NOTIFY, c.Code)[0]).Index, rec.Index);
    EXPECT_TRUE(win.PumpUntil([] { return Library().InUse() == 0; }, 5000));
    EXPECT_GT(rec.Bytes.load(), 0u);
    // The record file stays for the FLV builder; the library neither builds nor deletes it.
    EXPECT_EQ(RecordedPayloadBytes(ReadWholeFile(rec.FileName)), int64_t(rec.Bytes.load()));
    ::unlink(rec.FileName);
  }
  zqrec::TStreamRecorder::IdleSeconds = 65;
}

TEST_F(RtmpReplayTest, ArrayFullBeforeTheFirstBytesIsPacketLoss) {
  // The play-start, then 120 small segments that never join up: the reorder array fills while
  // fewer than 3072 bytes are written.
  testsupport::TFrameSpec s;
  s.SourcePort = 1935;
  s.DestinationPort = 51000;
  s.Sequence = 5000;
  const std::string start = testsupport::RtmpMessageChunks(5, 20, 0, 1, testsupport::PlayStartStatus("live/x"));
  std::vector<std::string> frames = {testsupport::BuildTcpFrame(s, start)};
  for (uint32_t i = 1; i <= 120; ++i) {
    s.Sequence = 5000 + uint32_t(start.size()) + i * 100;
    frames.push_back(testsupport::BuildTcpFrame(s, std::string(10, char(i))));
  }
  Replay(frames);
  ASSERT_TRUE(WaitFor(WM_RECORDER_NOTIFY, 13));
  char buf[64] = {};
  Library().GetLastError(buf, sizeof buf);
  EXPECT_STREQ(buf, "Packets loss!");
}

TEST_F(CaptureLibraryTest, FrameClaimingMoreThanWasCapturedIsReadOnlyAsFarAsCaptured) {
  Capacity(3);
  const std::string start = testsupport::RtmpMessageChunks(5, 20, 0, 1, testsupport::PlayStartStatus("live/x"));
  testsupport::TFrameSpec s;
  s.SourcePort = 1935;
  s.DestinationPort = 51000;
  std::string frame = testsupport::BuildTcpFrame(s, start + std::string(100, 'p'));
  frame[16] = char(0xea);  // IPv4 total length 60000: far past the captured bytes
  frame[17] = char(0x60);
  Library().Dispatch(reinterpret_cast<const uint8_t*>(frame.data()), frame.size(), frame.size());
  ASSERT_TRUE(WaitFor(WM_RECORDER_NOTIFY, 10));
  const TZQItemNotice& rec = Item(win.Of(WM_RECORDER_NOTIFY, 10)[0]);
  EXPECT_EQ(Library().EndRecord(0, rec.Index, false), 1);
  ASSERT_TRUE(WaitFor(WM_RECORDER_NOTIFY, 11));
  EXPECT_EQ(rec.Bytes.load(), start.size() + 100) << "only the captured payload is recorded";
  // A frame cut by the snapshot (captured shorter than on the wire) is not read at all.
  win.Clear();
  Library().Dispatch(reinterpret_cast<const uint8_t*>(frame.data()), frame.size(), frame.size() + 1);
  Library().Dispatch(reinterpret_cast<const uint8_t*>(frame.data()), 53, 53);
  EXPECT_FALSE(win.PumpUntil([&] { return !win.Of(WM_RECORDER_NOTIFY, 10).empty(); }, 200));
}

// --- HTTP fetches ---------------------------------------------------------------------------------

class FetchTest : public CaptureLibraryTest {
 protected:
  void SetUp() override {
    if (!testsupport::NginxServer::Available()) GTEST_SKIP() << testsupport::NginxServer::kMissingText;
    CaptureLibraryTest::SetUp();
    std::string flv = std::string("FLV\x01\x05\x00\x00\x00\x09", 9) + std::string(4, '\0');
    for (int i = 0; i < 3000; ++i) flv += std::string(1, char(i));
    body = flv;
    ng.WriteText("videos/Clip.FLV", body);
    ng.WriteText("get", body);
    ng.WriteText("get.flv", body);
    ng.WriteText("page.flv", "<html>not a video</html>");
    ng.WriteText("big.flv", flv.substr(0, 13) + std::string(4 << 20, 'x'));
    ng.SlowRate = 64 << 10;
    ng.Start();
  }
  std::string Url(const std::string& path) { return ng.Url(path); }
  testsupport::NginxServer ng;
  std::string body;
};

TEST_F(FetchTest, FetchedFileIsWrittenUnderItsUrlName) {
  Capacity(3);
  ASSERT_EQ(Library().GetFlvOverHttp(Url("/videos/Clip.FLV?x=1").c_str(), 1), 0);
  ASSERT_TRUE(WaitFor(WM_FLV_FETCH_NOTIFY, 13));
  ASSERT_EQ(win.Of(WM_FLV_FETCH_NOTIFY, 10).size(), 1u);
  ASSERT_EQ(win.Of(WM_FLV_FETCH_NOTIFY, 12).size(), 1u);
  const TZQItemNotice& done = Item(win.Of(WM_FLV_FETCH_NOTIFY, 13)[0]);
  EXPECT_EQ(std::string(done.FileName), dir / "clip.flv");
  EXPECT_EQ(done.Bytes.load(), body.size());
  EXPECT_TRUE(ReadWholeFile(dir / "clip.flv") == body);
  EXPECT_EQ(Library().InUse(), 0);
  // The same name again: clip[1].flv; a URL without ".flv" in its path: flash.flv.
  ASSERT_EQ(Library().GetFlvOverHttp(Url("/videos/Clip.FLV").c_str(), 1), 0);
  ASSERT_EQ(Library().GetFlvOverHttp(Url("/get?id=7").c_str(), 1), 0);
  ASSERT_TRUE(win.PumpUntil([&] { return win.Of(WM_FLV_FETCH_NOTIFY, 13).size() == 3; }, 10000));
  EXPECT_TRUE(ReadWholeFile(dir / "clip[1].flv") == body);
  EXPECT_TRUE(ReadWholeFile(dir / "flash.flv") == body);
}

TEST_F(FetchTest, RefusedAndNonFlvAnswers) {
  Capacity(3);
  const std::string missing = Url("/missing.flv");
  ASSERT_EQ(Library().GetFlvOverHttp(missing.c_str(), 1), 0);
  ASSERT_TRUE(WaitFor(WM_FLV_FETCH_NOTIFY, 14));
  EXPECT_TRUE(win.Of(WM_FLV_FETCH_NOTIFY, 12).empty()) << "no file for a 404";
  EXPECT_EQ(Library().GetFlvOverHttp(missing.c_str(), 1), 4) << "a refused URL stays refused";
  ASSERT_EQ(Library().GetFlvOverHttp(Url("/page.flv").c_str(), 1), 0);
  ASSERT_TRUE(WaitFor(WM_FLV_FETCH_NOTIFY, 16));
  EXPECT_EQ(ReadWholeFile(dir / "page.flv"), "") << "the file keeps nothing of a body that is no FLV";
  EXPECT_EQ(Library().GetFlvOverHttp(("http://127.0.0.1/" + std::string(1100, 'u') + ".flv").c_str(), 1), 4)
      << "a URL longer than its field is never fetched";
}

TEST_F(FetchTest, RunningFetchesWaitingUrlsAndDeletion) {
  Capacity(1);
  const std::string slow = Url("/slow/big.flv");
  ASSERT_EQ(Library().GetFlvOverHttp(slow.c_str(), 1), 0);
  EXPECT_EQ(Library().GetFlvOverHttp(slow.c_str(), 1), 3) << "the same URL runs";
  const std::string next = Url("/videos/Clip.FLV");
  EXPECT_EQ(Library().GetFlvOverHttp(next.c_str(), 1), 2);
  ASSERT_TRUE(WaitFor(WM_FLV_FETCH_NOTIFY, 11));
  EXPECT_STREQ(reinterpret_cast<const char*>(win.Of(WM_FLV_FETCH_NOTIFY, 11)[0].LParam), next.c_str());
  EXPECT_EQ(Library().GetFlvOverHttp(next.c_str(), 1), 0) << "already waiting";
  EXPECT_EQ(Library().GetFlvOverHttp(next.c_str(), 0), 0) << "no free slot for a waiting URL";
  ASSERT_TRUE(WaitFor(WM_FLV_FETCH_NOTIFY, 12));
  const TZQItemNotice& running = Item(win.Of(WM_FLV_FETCH_NOTIFY, 12)[0]);
  const std::string file = running.FileName;
  EXPECT_EQ(file, dir / "big.@@@");
  EXPECT_EQ(Library().EndRecord(1, running.Index, true), 1);
  EXPECT_NE(::access(file.c_str(), F_OK), 0) << "a deleted fetch leaves no file";
  EXPECT_NE(::access((dir / "big.flv").c_str(), F_OK), 0);
  ASSERT_TRUE(WaitFor(WM_FLV_FETCH_NOTIFY, 14));
  EXPECT_EQ(Library().EndRecord(1, running.Index, true), 1) << "the slot of an ended fetch is free";
  // The waiting URL now gets the slot.
  EXPECT_EQ(Library().GetFlvOverHttp(next.c_str(), 0), 0);
  ASSERT_TRUE(WaitFor(WM_FLV_FETCH_NOTIFY, 15));
  ASSERT_TRUE(WaitFor(WM_FLV_FETCH_NOTIFY, 13));
  EXPECT_TRUE(ReadWholeFile(dir / "clip.flv") == body);
}

TEST_F(FetchTest, OnlyThisMachinesRequestsAreFetchedAgain) {
  Capacity(3);
  // Requests to port 80 as the capture sees them; the Host line names nginx's port.
  const std::string host = "127.0.0.1:" + std::to_string(ng.port());
  auto get = [&](const uint8_t from[4], const std::string& path, uint16_t port = 40000) {
    testsupport::TFrameSpec s;
    std::memcpy(s.Source, from, 4);
    s.SourcePort = port;
    s.DestinationPort = 80;
    return testsupport::BuildTcpFrame(s, "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nAccept: */*\r\n\r\n");
  };
  // Port 41000 stands for a connection of the library's own fetch.
  Library().NoteOwnPort(41000);
  Replay({get(kOther, "/get.flv?other=1"), get(kLocal, "/get.flv?local=1"), get(kLocal, "/index.html"),
          get(kLocal, "/get.flv?own=1", 41000)});
  ASSERT_TRUE(WaitFor(WM_FLV_FETCH_NOTIFY, 13));
  ASSERT_EQ(win.Of(WM_FLV_FETCH_NOTIFY, 10).size(), 1u) << "one request came from this machine";
  EXPECT_TRUE(win.Of(WM_FLV_FETCH_NOTIFY, 13).size() == 1u);
  const std::string log = ng.AccessLog();
  EXPECT_NE(log.find("GET /get.flv?local=1"), std::string::npos) << log;
  EXPECT_EQ(log.find("other=1"), std::string::npos) << "another machine's URL was fetched: " << log;
  EXPECT_EQ(log.find("own=1"), std::string::npos) << "the library's own request was fetched again: " << log;
}

TEST(ZQRecorderExports, LibraryAnswersByName) {
  void* lib = dlopen(STREVANT_BIN_DIR "/libZQRecorder.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  for (const char* name : {"ZQRecorder_SetWndHandle", "ZQRecorder_Startup", "ZQRecorder_Halt", "ZQRecorder_GetInfo",
                           "ZQRecorder_EndRecord", "ZQRecorder_DeleteRecord", "ZQRecorder_DeleteWaitting",
                           "ZQRecorder_GetLastError", "ZQRecorder_GetFlvOverHttp"})
    EXPECT_NE(dlsym(lib, name), nullptr) << name;
  auto startup = reinterpret_cast<int32_t (*)(const char*, const char*, uint32_t, int32_t, const char*, int32_t)>(
      dlsym(lib, "ZQRecorder_Startup"));
  auto lastError = reinterpret_cast<int32_t (*)(char*, int32_t)>(dlsym(lib, "ZQRecorder_GetLastError"));
  auto info = reinterpret_cast<int32_t (*)()>(dlsym(lib, "ZQRecorder_GetInfo"));
  ASSERT_TRUE(startup && lastError && info);
  EXPECT_EQ(startup("/tmp", "lo", 0, 8, "N/A", 1), -2);
  char buf[100] = {};
  lastError(buf, sizeof buf);
  EXPECT_STREQ(buf, "Unsupport packet type!");
  EXPECT_EQ(info(), 1);
  dlclose(lib);
}

}  // namespace
