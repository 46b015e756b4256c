#include "tests/engine_finish/FinishFixture.h"

#include <cstdlib>

#include "app/core/TaskOps.h"
#include "app/engine/DelvorThread.h"
#include "platform/Process.h"
#include "platform/Sync.h"

TAsfSource LoadAsfSource(int packetSize, int seconds) {
  TAsfSource s;
  std::string error;
  s.Bytes = testsupport::FfmpegAsf(seconds, packetSize, &error);
  EXPECT_FALSE(s.Bytes.empty()) << error;
  if (s.Bytes.empty()) return s;
  s.Info = ReadAsfHeader(reinterpret_cast<const uint8_t*>(s.Bytes.data()), s.Bytes.size());
  EXPECT_EQ(s.Info.Status, arOk) << s.Info.Error;
  EXPECT_TRUE(s.Info.HasDataObject);
  s.HeaderLength = static_cast<size_t>(s.Info.HeaderLength);
  s.PacketSize = static_cast<int32_t>(s.Info.MinPacketSize);
  s.Packets = static_cast<int64_t>(s.Info.DataPacketCount);
  EXPECT_EQ(s.PacketSize, packetSize);
  EXPECT_GE(s.Packets, 12);
  if (s.Packets < 12) s.Packets = 0;
  EXPECT_LE(s.HeaderLength + static_cast<size_t>(s.Packets * s.PacketSize), s.Bytes.size());
  return s;
}

int FinishTest::AddAsfTask(const TAsfSource& src, const std::vector<TPartSpec>& parts) {
  const int i = AddPlain(false, "mms://127.0.0.1:9/clip.wmv", skWindowsMedia);
  EXPECT_GT(i, 0);
  DownTaskInfo& t = Task(i);
  TLockGuard g(EngineLock);
  t.SaveDir = dir();
  t.SaveName = "clip.wmv";
  t.LocalFile = dir() + "clip.wmv";
  t.UsedProtocolVariant = 1;
  // The stream fields come from the header reader, as a download's first connection sets them.
  t.ConnLogs.assign(1, SavePellDownLog{});
  TDelvorThread th;
  th.TaskIndex = i;
  th.ConnectionNo = 1;
  th.StartMode = 1;
  EXPECT_EQ(ParseAsfHeader(th, reinterpret_cast<const uint8_t*>(src.Bytes.data()),
                           static_cast<int32_t>(src.HeaderLength), 1),
            arOk);
  EXPECT_EQ(t.AsfDataPacketSize, src.PacketSize);
  EXPECT_EQ(t.AsfHeaderLength, static_cast<int32_t>(src.HeaderLength));
  EXPECT_EQ(t.AsfFileId.size(), 32u);
  EXPECT_EQ(t.AsfVideoStreamCount, 1);
  t.PacketSegments.clear();
  for (const TPartSpec& p : parts) {
    TPartFileInfo f;
    f.PartNo = p.No;
    f.PartStart = static_cast<int32_t>(p.First);
    f.PartEnd = static_cast<int32_t>(p.End - 1);
    f.PartPacketCount = static_cast<int32_t>(p.End - p.First);
    t.PacketSegments.push_back(f);
    std::string bytes = p.Bytes;
    if (bytes.empty()) bytes = (p.First == 0 ? src.Header() : std::string()) + src.PacketRun(p.First, p.End);
    testsupport::WriteWholeFile(t.LocalFile + ".sv@" + std::to_string(p.No), bytes);
  }
  t.PacketSegmentCount = static_cast<int32_t>(t.PacketSegments.size());
  return i;
}

int RunTool(const std::string& program, const std::vector<std::string>& args, std::string& output) {
  TProcessOptions o;
  o.Output = TProcessOutput::Capture;
  o.Wait = true;
  o.WaitTimeoutMs = 30000;
  const TProcessResult r = StartProcess(program, args, o);
  output = r.Output + r.Error;
  return r.Finished ? r.ExitCode : -1;
}

double FfprobeDuration(const std::string& path) {
  std::string out;
  if (RunTool("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path}, out) != 0)
    return -1;
  return atof(out.c_str());
}
