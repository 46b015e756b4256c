// bench_asf_join [MIB] [PACKET_SIZE]
//
// Makes MIB mebibytes (default 1024) of ASF part files in a temporary folder, the way a
// Windows Media download over four connections leaves them (the first part with a header, each
// later part starting a few packets before the previous one ends, so that the join has
// duplicates to find), then prints one figure a line, "name: value unit":
//   cat_ms       a plain `cat` of the same parts into one file (the floor of the copy work)
//   join_ms      the join of the task's parts (AssembleAsfFile)
//   peak_memory  the process's peak resident size after the join
// Both timed steps start after a sync, so neither pays for writing back what came before it.
// The join's buffers do not grow with the size of the parts, so peak_memory stays the same for
// any MIB. Exits 0 when the join succeeded and the joined file has the expected size.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/core/TaskStore.h"
#include "app/engine/AsfJoin.h"
#include "app/headless/HeadlessHost.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/Streams.h"
#include "platform/Sync.h"

namespace {

constexpr int kParts = 4;
constexpr int64_t kOverlap = 8;      // packets each later part repeats from the one before
constexpr int64_t kHeaderLength = 5000;

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Writes packets first .. end - 1 (each numbered in bytes 30..37, its other bytes a pattern of
// the number) behind the given header.
void WritePart(const std::string& path, const std::string& header, int64_t first, int64_t end, int32_t p) {
  TFileStream f(path, fmCreate);
  f.WriteBuffer(header.data(), static_cast<int64_t>(header.size()));
  const int64_t perChunk = std::max<int64_t>(1, (1 << 20) / p);
  std::vector<uint8_t> buf(static_cast<size_t>(perChunk * p));
  for (int64_t k = first; k < end;) {
    const int64_t n = std::min(perChunk, end - k);
    for (int64_t j = 0; j < n; ++j) {
      uint8_t* pk = buf.data() + j * p;
      const uint64_t id = static_cast<uint64_t>(k + j);
      memset(pk, static_cast<int>(id * 131 % 251), static_cast<size_t>(p));
      pk[0] = 0x82;
      pk[1] = pk[2] = 0;
      memcpy(pk + 30, &id, sizeof id);
    }
    f.WriteBuffer(buf.data(), n * p);
    k += n;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int64_t mib = argc > 1 ? atoll(argv[1]) : 1024;
  const int32_t p = argc > 2 ? atoi(argv[2]) : 3200;
  if (mib <= 0 || p < kAsfJoinMinPacketSize) {
    fprintf(stderr, "usage: bench_asf_join [MIB] [PACKET_SIZE >= %d]\n", kAsfJoinMinPacketSize);
    return 2;
  }
  // The host's program folder is a fresh temporary folder, removed with the host.
  THeadlessHost host;
  const std::string dir = host.AppDir() + "asfparts/";
  ForceDirectories(dir);
  const int64_t packets = mib * 1024 * 1024 / p;

  TAddTaskParams a;
  a.URL = "mms://127.0.0.1:9/bench.wmv";
  a.StreamKind = skWindowsMedia;
  const int i = host.AddTask(a);
  std::vector<std::string> paths;
  {
    TLockGuard g(EngineLock);
    DownTaskInfo& t = Task(i);
    t.SaveDir = dir;
    t.SaveName = "bench.wmv";
    t.LocalFile = dir + "bench.wmv";
    t.AsfDataPacketSize = p;
    t.AsfPacketCount = static_cast<int32_t>(packets);
    t.AsfHeaderLength = static_cast<int32_t>(kHeaderLength);
    t.AsfVideoStreamCount = 1;
    t.AsfFileId = "00112233445566778899AABBCCDDEEFF";
    const std::string header(static_cast<size_t>(kHeaderLength), 'h');
    for (int k = 0; k < kParts; ++k) {
      const int64_t first = std::max<int64_t>(0, packets * k / kParts - (k > 0 ? kOverlap : 0));
      const int64_t end = packets * (k + 1) / kParts;
      TPartFileInfo f;
      f.PartNo = k + 1;
      f.PartStart = static_cast<int32_t>(first);
      f.PartEnd = static_cast<int32_t>(end - 1);
      f.PartPacketCount = static_cast<int32_t>(end - first);
      t.PacketSegments.push_back(f);
      paths.push_back(t.LocalFile + ".sv@" + std::to_string(k + 1));
      WritePart(paths.back(), k == 0 ? header : std::string(), first, end, p);
    }
    t.PacketSegmentCount = kParts;
  }

  // Each timed step starts with nothing left to flush: the parts just written (and then cat's
  // output) would otherwise be written back to the disk during the next step and slow it.
  sync();
  TProcessOptions o;
  o.Output = TProcessOutput::ToFile;
  o.OutputFile = dir + "cat.out";
  o.Wait = true;
  const auto c0 = std::chrono::steady_clock::now();
  const TProcessResult cat = StartProcess("cat", paths, o);
  const auto c1 = std::chrono::steady_clock::now();
  DeleteFile(dir + "cat.out");
  sync();

  std::string error;
  const auto j0 = std::chrono::steady_clock::now();
  const bool joined = AssembleAsfFile(i, nullptr, error);
  const auto j1 = std::chrono::steady_clock::now();
  rusage u{};
  getrusage(RUSAGE_SELF, &u);

  const int64_t want = kHeaderLength + packets * p + kAsfSimpleIndexSize;
  const int64_t got = GetFileSize(Task(i).LocalFile);
  printf("parts_size: %lld MiB\n", static_cast<long long>(mib));
  printf("packet_size: %d bytes\n", p);
  printf("cat_ms: %.0f ms%s\n", Ms(c1 - c0), cat.Finished && cat.ExitCode == 0 ? "" : " (cat failed)");
  printf("join_ms: %.0f ms\n", Ms(j1 - j0));
  printf("join_vs_cat: %.2f x\n", Ms(j1 - j0) / std::max(1.0, Ms(c1 - c0)));
  printf("peak_memory: %ld KiB\n", u.ru_maxrss);
  printf("joined: %s\n", joined ? "yes" : ("no: " + error).c_str());
  return joined && got == want ? 0 : 1;
}
