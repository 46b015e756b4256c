// Finishing a stream download (the joins by mode, the RealMedia header repair, the task's end
// state) and removing a deleted task's files.
#include <set>

#include "app/core/EventLog.h"
#include "app/engine/DelvorThread.h"
#include "app/engine/FinishDownload.h"
#include "app/engine/TaskDriver.h"
#include "app/ui/main/TaskCommands.h"
#include "platform/Sync.h"
#include "platform/Files.h"
#include "tests/engine_finish/FinishFixture.h"

namespace {

using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

TEST(RealMediaHeaderRepair, ZeroesBytes8And9And13OnlyWhenOneIsSet) {
  testsupport::TempDir tmp;
  const std::string base = testsupport::PatternBytes(40, 7);
  struct TCase {
    const char* Name;
    std::vector<std::pair<size_t, char>> Set;  // bytes set before the repair
    bool Rewritten;
  };
  const std::vector<TCase> cases = {
      {"all three zero: left alone", {{8, 0}, {9, 0}, {13, 0}}, false},
      {"byte 9 is 1", {{8, 0}, {9, 1}, {13, 0}}, true},
      {"byte 13 alone", {{8, 0}, {9, 0}, {13, 5}}, true},
      {"all three set", {{8, 3}, {9, 4}, {13, 5}}, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string bytes = base;
    for (auto [at, v] : c.Set) bytes[at] = v;
    const std::string path = tmp / "a.rm";
    WriteWholeFile(path, bytes);
    ASSERT_TRUE(RepairRealMediaHeader(path));
    std::string want = bytes;
    if (c.Rewritten) want[8] = want[9] = want[13] = 0;
    EXPECT_TRUE(ReadWholeFile(path) == want);
  }
  WriteWholeFile(tmp / "short.rm", std::string(10, '\1'));
  EXPECT_FALSE(RepairRealMediaHeader(tmp / "short.rm"));
  EXPECT_EQ(ReadWholeFile(tmp / "short.rm"), std::string(10, '\1'));
  EXPECT_FALSE(RepairRealMediaHeader(tmp / "missing.rm"));
}

class FinishDownloadModes : public FinishTest {
 protected:
  void TearDown() override {
    SetRealMediaAssembler(nullptr);
    FinishTest::TearDown();
  }
  void Finish(int i, int mode) {
    TDelvorThread th;
    th.TaskIndex = i;
    th.ConnectionNo = 1;
    FinishDownload(th, mode);
  }
};

TEST_F(FinishDownloadModes, WindowsMediaPartsAreJoinedAndTheTaskFinishes) {
  const TAsfSource src = LoadAsfSource(3200);
  ASSERT_GT(src.Packets, 0);
  const int i = AddAsfTask(src, {{1, 0, src.Packets / 2}, {2, src.Packets / 2, src.Packets}});
  const int logBefore = EventLogCount();
  Finish(i, jmAsf);
  EXPECT_EQ(Task(i).State, tsFinished);
  EXPECT_EQ(Task(i).StateText, TaskStateText(i));
  EXPECT_EQ(EventLogCount(), logBefore);
  EXPECT_TRUE(ReadWholeFile(Task(i).LocalFile).compare(0, src.Stream().size(), src.Stream()) == 0);
}

TEST_F(FinishDownloadModes, RealMediaIsAssembledThenItsHeaderRepaired) {
  const int i = AddPlain(false, "rtsp://127.0.0.1:9/clip.rm", skRealMedia);
  Task(i).SaveDir = dir();
  Task(i).LocalFile = dir() + "clip.rm";
  std::string rm = testsupport::PatternBytes(64, 3);
  rm[8] = 0;
  rm[9] = 1;
  rm[13] = 0;
  int assembled = 0;
  SetRealMediaAssembler([&](int task, const auto&, std::string&) {
    ++assembled;
    WriteWholeFile(Task(task).LocalFile, rm);
    return true;
  });
  Finish(i, jmRealMedia);
  EXPECT_EQ(assembled, 1);
  EXPECT_EQ(Task(i).State, tsFinished);
  std::string want = rm;
  want[9] = 0;
  EXPECT_TRUE(ReadWholeFile(Task(i).LocalFile) == want);
}

TEST_F(FinishDownloadModes, ARealMediaJoinThatCannotRunEndsInErrorAndKeepsTheParts) {
  const int i = AddPlain(false, "rtsp://127.0.0.1:9/clip.rm", skRealMedia);
  Task(i).SaveDir = dir();
  Task(i).LocalFile = dir() + "clip.rm";
  WriteWholeFile(dir() + "clip.rm.sv@1", "part");
  WriteWholeFile(dir() + "clip.rm.ffi", "sizes");
  struct TCase {
    const char* Name;
    TRealMediaAssembler Assembler;
    const char* Reason;
  };
  const std::vector<TCase> cases = {
      {"no RealMedia joiner", nullptr, "no RealMedia joiner is installed"},
      {"the joiner fails", [](int, const auto&, std::string& e) {
         e = "a part is damaged";
         return false;
       }, "a part is damaged"},
      {"the joiner made no file", [](int, const auto&, std::string&) { return true; }, "cannot be opened"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    SetRealMediaAssembler(c.Assembler);
    Task(i).State = tsMerging;
    const int logBefore = EventLogCount();
    Finish(i, jmRealMedia);
    EXPECT_EQ(Task(i).State, tsError);
    ASSERT_EQ(EventLogCount(), logBefore + 1);
    EXPECT_NE(EventLogEntries().back().EventText.find(c.Reason), std::string::npos) << EventLogEntries().back().EventText;
    EXPECT_EQ(ReadWholeFile(dir() + "clip.rm.sv@1"), "part");
    EXPECT_EQ(ReadWholeFile(dir() + "clip.rm.ffi"), "sizes");
  }
}

TEST_F(FinishDownloadModes, ModeOneJoinsNothingAndFinishes) {
  const int i = AddPlain(false, "mms://127.0.0.1:9/clip.wmv", skWindowsMedia);
  Task(i).State = tsMerging;
  Finish(i, jmNone);
  EXPECT_EQ(Task(i).State, tsFinished);
}

// --- Deleting a task's files -------------------------------------------------------------------------

using DeleteTempFiles = FinishTest;

TEST_F(DeleteTempFiles, RemovesExactlyTheFilesOfItsKindAndNothingOutsideItsFolder) {
  testsupport::TempDir outside;
  struct TCase {
    const char* Name;
    uint8_t Kind, Variant;
    std::vector<int32_t> Segments;  // part numbers
    uint8_t Streams = 0;
    bool Split = false;
    std::vector<std::string> Files;    // made before (names in the folder; "@" = the outside folder)
    std::vector<std::string> Deleted;  // of these, the ones that must be gone afterwards
    const char* Second = "";           // the second stream's file name, when the stream changed
  };
  const std::vector<TCase> cases = {
      {"a finished file: the file only", skFile, 0, {}, 0, false, {"a.bin", "a.bin.sv@"}, {"a.bin"}},
      {"an unfinished file: its partial file", skFile, 0, {}, 0, false, {"a.bin.sv@", "a.bin.sv@1"}, {"a.bin.sv@"}},
      {"Windows Media over MMS without a final file: the partial file and the listed parts", skWindowsMedia, 2,
       {1, 2}, 0, false, {"a.bin.sv@", "a.bin.sv@1", "a.bin.sv@2", "a.bin.sv@3"}, {"a.bin.sv@", "a.bin.sv@1", "a.bin.sv@2"}},
      {"Windows Media over MMS after a stream change: the second stream's file too", skWindowsMedia, 2, {1}, 0, false,
       {"a.bin", "a.bin.sv@1", "2_a.bin.sv@", "2_other.bin"}, {"a.bin", "a.bin.sv@1", "2_a.bin.sv@"}, "2_a.bin"},
      {"Windows Media over HTTP: the file and the listed parts", skWindowsMedia, 1, {1, 3, 2}, 0, false,
       {"a.bin", "a.bin.sv@1", "a.bin.sv@2", "a.bin.sv@3", "a.bin.sv@4", "a.bin.sv@"},
       {"a.bin", "a.bin.sv@1", "a.bin.sv@2", "a.bin.sv@3"}},
      {"Windows Media over RTSP: the file and the listed parts", skWindowsMedia, 3, {5}, 0, false, {"a.bin.sv@5", "a.bin"},
       {"a.bin.sv@5", "a.bin"}},
      {"Windows Media of no variant: nothing", skWindowsMedia, 0, {1}, 0, false, {"a.bin", "a.bin.sv@1"}, {}},
      {"RealMedia over HTTP: as a file", skRealMedia, 1, {1}, 0, false, {"a.bin", "a.bin.sv@1"}, {"a.bin"}},
      {"RealMedia over RTSP with two streams and three parts", skRealMedia, 3, {1, 2, 3}, 2, false,
       {"a.bin", "a.bin.sv@1", "a.bin.sv@2", "a.bin.sv@3", "a.bin.strm0", "a.bin.strm1", "a.bin.strm2", "a.bin.ffi"},
       {"a.bin.sv@1", "a.bin.sv@2", "a.bin.sv@3", "a.bin.strm0", "a.bin.strm1", "a.bin.ffi"}},
      {"RealMedia over PNM: as over RTSP", skRealMedia, 4, {1}, 1, false, {"a.bin.sv@1", "a.bin.strm0", "a.bin.ffi"},
       {"a.bin.sv@1", "a.bin.strm0", "a.bin.ffi"}},
      {"QuickTime: nothing", skQuickTime, 3, {1}, 0, false, {"a.bin", "a.bin.sv@1"}, {}},
      {"a split SHOUTcast recording: its tracks, not outside the folder", skShoutcast, 1, {}, 0, true,
       {"a.bin", "t1.mp3", "t2.mp3", "@t3.mp3"}, {"t1.mp3", "t2.mp3"}},
      {"a SHOUTcast recording: the file", skShoutcast, 1, {}, 0, false, {"a.bin", "a.bin.sv@"}, {"a.bin"}},
      {"Flash video: nothing", skFlash, 1, {}, 0, false, {"a.bin", "a.bin.sv@"}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const int i = AddPlain(false);
    DownTaskInfo& t = Task(i);
    t.SaveDir = dir();
    t.LocalFile = dir() + "a.bin";
    t.StreamKind = c.Kind;
    t.UsedProtocolVariant = c.Variant;
    t.RtspStreamCount = c.Streams;
    t.LocalFile2 = *c.Second ? dir() + c.Second : "";
    for (int32_t no : c.Segments) {
      TPartFileInfo f;
      f.PartNo = no;
      t.PacketSegments.push_back(f);
    }
    t.PacketSegmentCount = static_cast<int32_t>(t.PacketSegments.size());
    t.SplitTagSongs = c.Split ? 1 : 0;
    if (c.Split) {
      for (const char* name : {"t1.mp3", "t2.mp3"}) {
        TMP3StreamingLocalInfo track;
        track.TrackFolder = dir();
        track.TrackFileName = name;
        t.Mp3Tracks.push_back(track);
      }
      TMP3StreamingLocalInfo away;
      away.TrackFolder = outside.path();
      away.TrackFileName = "t3.mp3";
      t.Mp3Tracks.push_back(away);
      t.Mp3TrackCount = 3;
    }
    auto pathOf = [&](const std::string& f) { return f[0] == '@' ? outside / f.substr(1) : dir() + f; };
    for (const std::string& f : c.Files) WriteWholeFile(pathOf(f), "x");
    WriteWholeFile(dir() + "other.bin.sv@1", "x");  // another task's part
    DeleteTaskTempFiles(i);
    const std::set<std::string> deleted(c.Deleted.begin(), c.Deleted.end());
    for (const std::string& f : c.Files) EXPECT_EQ(FileExists(pathOf(f)), deleted.count(f) == 0) << f;
    EXPECT_TRUE(FileExists(dir() + "other.bin.sv@1"));
    for (const std::string& f : c.Files) DeleteFile(pathOf(f));
  }
}

TEST_F(DeleteTempFiles, ATaskWhoseFileLiesOutsideItsFolderKeepsItAndIndexZeroDoesNothing) {
  testsupport::TempDir outside;
  const int i = AddPlain(false);
  Task(i).SaveDir = dir();
  Task(i).LocalFile = outside / "a.bin";
  WriteWholeFile(outside / "a.bin", "x");
  DeleteTaskTempFiles(i);
  EXPECT_TRUE(FileExists(outside / "a.bin"));
  DeleteTaskTempFiles(0);
}

TEST_F(DeleteTempFiles, DeletingATaskWithItsFilesRemovesItsParts) {
  const TAsfSource src = LoadAsfSource(3200);
  ASSERT_GT(src.Packets, 0);
  const int i = AddAsfTask(src, {{1, 0, src.Packets / 2}, {2, src.Packets / 2, src.Packets}});
  ASSERT_TRUE(FileExists(PartPath(i, 1)));
  ASSERT_TRUE(DeleteTask(i, true));
  ASSERT_TRUE(Idle());
  EXPECT_FALSE(FileExists(PartPath(i, 1)));
  EXPECT_FALSE(FileExists(PartPath(i, 2)));
}

}  // namespace

// --- The end of a download through the connection thread ------------------------------------------

// A Windows Media entry that finds every packet of its range already in the parts (the parts were
// written before the start), as a session does when its last packet arrived.
class StreamDownloadEnd : public FinishTest {
 protected:
  void SetUp() override {
    FinishTest::SetUp();
    TDriverHooks h = DriverHooks();
    h.DownloadWindowsMedia = [](TDelvorThread& th) {
      DownTaskInfo& t = Task(th.TaskIndex);
      TLockGuard g(EngineLock);
      t.ProtocolVariant = 2;
      t.UsedProtocolVariant = 2;
      TRangeInfo r;
      r.RangeStart = 0;
      r.RangeEnd = t.AsfPacketCount - 1;
      r.RangeOwner = th.ConnectionNo;
      r.RangeState = 2;
      t.Ranges.assign(1, r);
      t.RangeCount = 1;
      ConnectionRecord(t, th.ConnectionNo)->ConnState = csDone;
    };
    InstallDriverHooks(h);
  }
  void TearDown() override {
    FinishTest::TearDown();
    TDriverHooks h = DriverHooks();
    h.DownloadWindowsMedia = nullptr;
    InstallDriverHooks(h);
  }
  std::vector<std::string> EventTexts(int i) {
    std::vector<std::string> out;
    for (const auto& e : EventLogEntries())
      if (e.TaskIndex == i) out.push_back(e.EventText);
    return out;
  }
};

TEST_F(StreamDownloadEnd, AReceivedStreamIsJoinedAndTheTaskFinishes) {
  const TAsfSource src = LoadAsfSource(3200);
  ASSERT_GT(src.Packets, 0);
  const int i = AddAsfTask(src, {{1, 0, src.Packets / 2 + 2}, {2, src.Packets / 2, src.Packets}});
  StartTasksCommand({i});
  ASSERT_TRUE(host->RunUntil([&] { return Task(i).State == tsFinished || Task(i).State == tsError; }, kWaitMs));
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Task(i).State, tsFinished);
  EXPECT_TRUE(ReadWholeFile(Task(i).LocalFile).compare(0, src.Stream().size(), src.Stream()) == 0);
  EXPECT_FALSE(FileExists(PartPath(i, 2)));
  EXPECT_EQ(EventTexts(i), std::vector<std::string>{"Download Finished"});
  EXPECT_EQ(ProcessingTaskCount, 0);
}

TEST_F(StreamDownloadEnd, AStreamWhosePartIsMissingEndsInErrorWithItsPartsKept) {
  const TAsfSource src = LoadAsfSource(3200);
  ASSERT_GT(src.Packets, 0);
  const int i = AddAsfTask(src, {{1, 0, src.Packets / 2}, {2, src.Packets / 2, src.Packets}});
  DeleteFile(PartPath(i, 2));
  const std::string first = ReadWholeFile(PartPath(i, 1));
  StartTasksCommand({i});
  ASSERT_TRUE(host->RunUntil([&] { return Task(i).State == tsFinished || Task(i).State == tsError; }, kWaitMs));
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Task(i).State, tsError);
  EXPECT_EQ(Task(i).StateText, "Error.");
  EXPECT_TRUE(ReadWholeFile(PartPath(i, 1)) == first);
  EXPECT_FALSE(FileExists(Task(i).LocalFile));
  const std::vector<std::string> events = EventTexts(i);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_NE(events[0].find("is missing"), std::string::npos) << events[0];
  EXPECT_EQ(events[1], "Download Error");
}
