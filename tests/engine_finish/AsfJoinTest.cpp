// The ASF part join over parts cut from a real ffmpeg-made file: the joined file must hold the
// original header and every data packet once and in order, then the index objects, and ffmpeg
// must read and decode it; a join that cannot be completed must leave every part as it was.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "app/core/EventLog.h"
#include "app/engine/AsfJoin.h"
#include "app/engine/DelvorThread.h"
#include "app/engine/FinishDownload.h"
#include "platform/Files.h"
#include "platform/Streams.h"
#include "tests/engine_finish/FinishFixture.h"

namespace {

using testsupport::ReadWholeFile;

// The index objects the join appends: one 62-byte Simple Index Object per video stream.
std::string ExpectedIndexes(const TAsfSource& src) {
  std::string one(reinterpret_cast<const char*>(kAsfSimpleIndexObjectGuid.data()), 16);
  testsupport::PutLe64(one, 62);
  one.append(reinterpret_cast<const char*>(src.Info.FileId.data()), 16);
  testsupport::PutLe64(one, 10000);
  testsupport::PutLe32(one, 1);
  testsupport::PutLe32(one, 1);
  testsupport::PutLe32(one, 0);
  testsupport::PutLe16(one, 1);
  std::string all;
  for (int k = 0; k < src.Info.VideoStreamCount; ++k) all += one;
  return all;
}

std::string BlankPackets(const TAsfSource& src, int64_t n) {
  std::string blank(static_cast<size_t>(src.PacketSize), '\0');
  blank[0] = '\x82';
  std::string out;
  for (int64_t k = 0; k < n; ++k) out += blank;
  return out;
}

struct TJoinCase {
  const char* Name;
  // The parts in the order of the task's table, from the packet count n.
  std::function<std::vector<TPartSpec>(int64_t n)> Parts;
  int64_t Missing;  // packets at the end of the stream that no part holds
};

const std::vector<TJoinCase>& JoinCases() {
  static const std::vector<TJoinCase> cases = {
      {"adjacent parts in order", [](int64_t n) {
         return std::vector<TPartSpec>{{1, 0, n / 3}, {2, n / 3, 2 * n / 3}, {3, 2 * n / 3, n}};
       }, 0},
      {"overlapping parts", [](int64_t n) {
         return std::vector<TPartSpec>{{1, 0, n / 2 + 6}, {2, n / 2 - 3, n}};
       }, 0},
      {"a part that repeats another", [](int64_t n) {
         return std::vector<TPartSpec>{{1, 0, n / 2}, {2, n / 2, n}, {3, n / 2, n}};
       }, 0},
      {"a part inside the first one", [](int64_t n) {
         return std::vector<TPartSpec>{{1, 0, n / 2}, {2, 2, 5}, {3, n / 2, n}};
       }, 0},
      {"parts listed out of order", [](int64_t n) {
         return std::vector<TPartSpec>{{7, 2 * n / 3, n}, {3, 0, n / 3}, {5, n / 3, 2 * n / 3 + 2}};
       }, 0},
      {"a stream that ended nearly complete", [](int64_t n) {
         return std::vector<TPartSpec>{{1, 0, n / 2}, {2, n / 2, n - 4}};
       }, 4},
  };
  return cases;
}

using AsfJoin = FinishTest;

void ExpectDecodes(const std::string& file) {
  std::string out;
  EXPECT_EQ(RunTool("ffmpeg", {"-nostdin", "-v", "error", "-i", file, "-f", "null", "-"}, out), 0) << out;
  EXPECT_EQ(out, "") << "ffmpeg reported errors while decoding " << file;
}

TEST_F(AsfJoin, PartsCutFromARealFileJoinBackIntoIt) {
  const TAsfSource src = LoadAsfSource(3200);
  ASSERT_GT(src.Packets, 0);
  const std::string original = dir() + "original.asf";
  testsupport::WriteWholeFile(original, src.Bytes);
  const int originalPackets = testsupport::FfprobePacketCount(original);
  ASSERT_GT(originalPackets, 0);
  const double originalDuration = FfprobeDuration(original);
  for (const TJoinCase& c : JoinCases()) {
    SCOPED_TRACE(c.Name);
    const std::vector<TPartSpec> parts = c.Parts(src.Packets);
    const int i = AddAsfTask(src, parts);
    std::vector<std::string> lines;
    std::string error;
    ASSERT_TRUE(AssembleAsfFile(i, [&](int, const std::string& s) { lines.push_back(s); }, error)) << error;
    const std::string file = Task(i).LocalFile;
    EXPECT_EQ(file, dir() + "clip.wmv");
    const std::string joined = ReadWholeFile(file);
    const std::string expected = src.Header() + src.PacketRun(0, src.Packets - c.Missing) +
                                 BlankPackets(src, c.Missing) + ExpectedIndexes(src);
    ASSERT_EQ(joined.size(), expected.size());
    EXPECT_TRUE(joined == expected) << "the joined bytes differ from the original stream";
    for (const TPartSpec& p : parts) EXPECT_FALSE(FileExists(PartPath(i, p.No))) << p.No;
    EXPECT_EQ(Task(i).JoinedPartCount, static_cast<int>(parts.size()));
    const bool padded = c.Missing > 0;
    EXPECT_EQ(std::any_of(lines.begin(), lines.end(),
                          [](const std::string& s) { return s.find("blank packets fill the rest") != std::string::npos; }),
              padded);
    const int packets = testsupport::FfprobePacketCount(file);
    if (!padded) {
      EXPECT_EQ(packets, originalPackets);
      EXPECT_NEAR(FfprobeDuration(file), originalDuration, 0.001);
      ExpectDecodes(file);
    } else {
      EXPECT_GT(packets, originalPackets / 2);
      EXPECT_LT(packets, originalPackets);
    }
    DeleteFile(file);
  }
}

TEST_F(AsfJoin, PacketsLargerThanTheOldCopyBufferJoinWhole) {
  const TAsfSource src = LoadAsfSource(40000, 40);
  ASSERT_GT(src.Packets, 0);
  ASSERT_GT(src.PacketSize, 28672);
  const int64_t n = src.Packets;
  const int i = AddAsfTask(src, {{2, n / 2 - 2, n}, {1, 0, n / 2 + 1}});
  std::string error;
  ASSERT_TRUE(AssembleAsfFile(i, nullptr, error)) << error;
  const std::string joined = ReadWholeFile(Task(i).LocalFile);
  EXPECT_TRUE(joined == src.Stream() + ExpectedIndexes(src));
  ExpectDecodes(Task(i).LocalFile);
}

TEST_F(AsfJoin, ASingleAudioOnlyPartGetsNoIndexAndNoPadding) {
  const TAsfSource src = LoadAsfSource(3200);
  ASSERT_GT(src.Packets, 0);
  const int i = AddAsfTask(src, {{1, 0, src.Packets}});
  {
    TLockGuard g(EngineLock);
    Task(i).AsfVideoStreamCount = 0;
    Task(i).AsfPacketCount = 5;  // below the packets present
  }
  std::string error;
  ASSERT_TRUE(AssembleAsfFile(i, nullptr, error)) << error;
  EXPECT_TRUE(ReadWholeFile(Task(i).LocalFile) == src.Stream());
}

// A failed join leaves every part byte for byte as it was, and no file under the task's name.
class KeptParts {
 public:
  KeptParts(FinishTest& t, int task, const std::vector<TPartSpec>& parts) : task_(task) {
    for (const TPartSpec& p : parts) {
      const std::string path = Task(task).LocalFile + ".sv@" + std::to_string(p.No);
      if (FileExists(path)) files_.emplace_back(path, ReadWholeFile(path));
    }
    (void)t;
  }
  void ExpectUnchanged() const {
    EXPECT_FALSE(FileExists(Task(task_).LocalFile));
    EXPECT_EQ(Task(task_).LocalFile.find("["), std::string::npos) << "the task's name changed";
    for (const auto& [path, bytes] : files_) {
      EXPECT_TRUE(FileExists(path)) << path;
      EXPECT_TRUE(ReadWholeFile(path) == bytes) << path << " changed";
    }
  }

 private:
  int task_;
  std::vector<std::pair<std::string, std::string>> files_;
};

TEST_F(AsfJoin, AJoinThatCannotCompleteEndsInErrorAndKeepsTheParts) {
  const TAsfSource src = LoadAsfSource(3200);
  ASSERT_GT(src.Packets, 0);
  const int64_t n = src.Packets;
  struct TFailCase {
    const char* Name;
    std::vector<TPartSpec> Parts;
    std::function<void(FinishTest&, int)> Spoil;
    const char* LogText;
  };
  const std::string notPackets(static_cast<size_t>(src.PacketSize) * 3, 'x');
  const std::vector<TFailCase> cases = {
      {"a missing part", {{1, 0, n / 3}, {2, n / 3, 2 * n / 3}, {3, 2 * n / 3, n}},
       [](FinishTest& t, int i) { DeleteFile(Task(i).LocalFile + ".sv@3"); }, "can not find File "},
      {"a part that holds no data packets", {{1, 0, n / 2}, {2, n / 2, n / 2 + 3, notPackets}, {3, n / 2 + 3, n}},
       nullptr, "does not hold ASF data packets"},
      {"a part that cannot be read", {{1, 0, n / 2}, {2, n / 2, n}},
       [](FinishTest& t, int i) { chmod((Task(i).LocalFile + ".sv@2").c_str(), 0); },
       "Joining the stream parts failed"},
      {"a target name that cannot be taken", {{1, 0, n / 2}, {2, n / 2, n}},
       [](FinishTest& t, int i) {
         // A folder holds the task's file name: the joined file cannot be renamed to it.
         ForceDirectories(Task(i).LocalFile);
         testsupport::WriteWholeFile(Task(i).LocalFile + "/kept", "x");
       }, "Failed to rename filename"},
  };
  for (const TFailCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const int i = AddAsfTask(src, c.Parts);
    if (c.Spoil) c.Spoil(*this, i);
    // Root reads files whatever their modes: that case needs an ordinary user.
    if (geteuid() == 0 && std::string(c.Name) == "a part that cannot be read") continue;
    const KeptParts kept(*this, i, c.Parts);
    TDelvorThread th;
    th.TaskIndex = i;
    th.ConnectionNo = 1;
    const int logBefore = EventLogCount();
    FinishDownload(th, jmAsf);
    EXPECT_EQ(Task(i).State, tsError);
    EXPECT_EQ(Task(i).StateText, "Error.");
    EXPECT_EQ(EventLogCount(), logBefore + 1);
    bool logged = false;
    for (const std::string& line : ConnLogLines(i, 1)) logged = logged || line.find(c.LogText) != std::string::npos;
    EXPECT_TRUE(logged) << c.LogText;
    kept.ExpectUnchanged();
  }
}

TEST_F(AsfJoin, AFullDiskDuringTheJoinEndsInErrorAndKeepsTheParts) {
  const TAsfSource src = LoadAsfSource(3200);
  ASSERT_GT(src.Packets, 0);
  const int64_t n = src.Packets;
  const std::vector<TPartSpec> parts = {{1, 0, n / 3}, {2, n / 3, n}};
  const int i = AddAsfTask(src, parts);
  const KeptParts kept(*this, i, parts);
  const int64_t firstSize = GetFileSize(PartPath(i, 1));
  fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The disk is full a few packets into the join: files cannot grow past this size.
    signal(SIGXFSZ, SIG_IGN);
    const rlim_t limit = static_cast<rlim_t>(firstSize + 3 * src.PacketSize + 100);
    const rlimit r{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(3);
    std::string error;
    const bool joined = AssembleAsfFile(i, nullptr, error);
    _exit(joined ? 1 : (error.find("failed") != std::string::npos ? 0 : 2));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the join reported success, 2: another error, 3: no limit";
  kept.ExpectUnchanged();
  // The parts still join once there is room.
  std::string error;
  ASSERT_TRUE(AssembleAsfFile(i, nullptr, error)) << error;
  EXPECT_TRUE(ReadWholeFile(Task(i).LocalFile) == src.Stream() + ExpectedIndexes(src));
}

// The part reader on memory streams: what it drops and appends at the edges of the search.
TEST(AsfPartJoiner, TheSearchComparesOnlyPacketsAfterTheHeaderAndAtMost501) {
  const int32_t p = 64;
  // Packet id: bytes 30..33 hold id % 1000, byte 50 holds id / 1000 (ids 1005 and 5 share bytes
  // 30..43 and differ after them).
  auto packet = [&](int id) {
    std::string s(static_cast<size_t>(p), '\0');
    s[0] = '\x82';
    const int key = id % 1000;
    memcpy(&s[30], &key, sizeof key);
    s[50] = static_cast<char>(id / 1000);
    return s;
  };
  // The header holds bytes that look like the key of packet 7: they are never compared.
  std::string header(static_cast<size_t>(p), 'h');
  memcpy(&header[30], "\x07\0\0\0", 4);
  memset(&header[34], 0, 10);
  struct TCase {
    const char* Name;
    int OutPackets;            // ids 1..OutPackets behind the header
    std::vector<int> Part;     // ids of the part's packets
    int64_t Duplicates, Appended;
  };
  const std::vector<TCase> cases = {
      {"no output packets: nothing is a duplicate", 0, {7, 8}, 0, 2},
      {"the packet that ends the search is appended", 10, {9, 10, 11, 12}, 2, 2},
      {"every packet held: nothing appended", 10, {3, 4, 5}, 3, 0},
      {"only leading duplicates are dropped", 10, {11, 5, 12}, 0, 3},
      {"bytes 30..43 alike but a later byte not: no duplicate", 10, {1005, 11}, 0, 2},
      {"a packet deeper than 501 output packets is not found", 600, {50, 601}, 0, 2},
      {"the 501st packet from the end is found", 600, {100, 601}, 1, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMemoryStream out, part;
    out.WriteBuffer(header.data(), p);
    for (int k = 1; k <= c.OutPackets; ++k) out.WriteBuffer(packet(k).data(), p);
    for (int id : c.Part) part.WriteBuffer(packet(id).data(), p);
    TAsfJoinLayout layout;
    layout.PacketSize = p;
    layout.HeaderLength = p;
    TAsfPartJoiner joiner(layout);
    const int64_t before = out.Size();
    const auto r = joiner.AppendPart(out, part);
    EXPECT_TRUE(r.DataPackets);
    EXPECT_EQ(r.Duplicates, c.Duplicates);
    EXPECT_EQ(r.Appended, c.Appended);
    EXPECT_EQ(out.Size(), before + r.Appended * p);
    // The appended packets are the part's last ones, in order.
    std::string tail(static_cast<size_t>(r.Appended * p), '\0');
    out.Seek(before, soBeginning);
    out.ReadBuffer(tail.data(), static_cast<int64_t>(tail.size()));
    std::string want;
    for (size_t k = c.Part.size() - static_cast<size_t>(r.Appended); k < c.Part.size(); ++k) want += packet(c.Part[k]);
    EXPECT_TRUE(tail == want);
  }
}

}  // namespace
