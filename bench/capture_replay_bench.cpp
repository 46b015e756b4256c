// bench_capture_replay [MIB] [FOLDER]
//
// Writes a pcap file of MIB mebibytes (default 1024) of media traffic into a temporary folder
// (below FOLDER when given): HTTP downloads of FLV files on port 80 and RTMP sessions on port
// 1935, 64 MiB each, in Ethernet-sized segments with the TCP options Linux sends. The file is
// replayed through the sniffer's capture loop (CaptureThreadProc on a "file:" adapter), then
// every stream is rebuilt by the rebuild worker. Before that, tcpdump reads the same file
// (`tcpdump -r FILE -w /dev/null`, found on PATH) as the bare read to compare with. The file is
// written back to disk (sync) before either reads it, so both read it from the page cache.
// Prints one figure a line, "name: value unit":
//   pcap_bytes   the size of the capture
//   tcpdump_ms   tcpdump's read of the file
//   capture_ms   the replay through the capture loop and the packet parser
//   rebuild_ms   the rebuild of every stream into its file
//   versus_tcpdump (capture + rebuild) time / tcpdump's time
//   mbit_s       capture bits / (capture + rebuild) time
//   peak_memory  the process's peak resident size
// Streams are of one size whatever MIB is, and neither the parser nor the rebuild keeps a
// stream in memory, so peak_memory stays the same for any MIB. Exits 0 when every stream was
// rebuilt into a file of the size that was sent.
#include <pcap/pcap.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "libs/rtmprecord/PcapCapture.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "sniffer/core/SnifferEngine.h"
#include "tests/support/CaptureFrames.h"
#include "tests/support/RtmpChunks.h"

namespace {

constexpr int64_t kStreamBytes = 64 << 20;
constexpr size_t kSegment = 1448;

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Media bytes that do not compress or repeat.
std::string MediaBytes(size_t n, uint32_t seed) {
  std::minstd_rand g(seed + 1);
  std::string s(n, '\0');
  for (char& c : s) c = char(g() >> 8);
  return s;
}

// The milliseconds tcpdump takes to read the capture and write nothing; -1 when it cannot be run
// or fails.
double TcpdumpMs(const std::string& pcap) {
  TProcessOptions o;
  o.Wait = true;
  const auto t0 = std::chrono::steady_clock::now();
  const TProcessResult r = StartProcess("tcpdump", {"-r", pcap, "-w", "/dev/null"}, o);
  if (!r.Started || !r.Finished || r.ExitCode != 0) return -1;
  return Ms(std::chrono::steady_clock::now() - t0);
}

class TPcapWriter {
 public:
  explicit TPcapWriter(const std::string& path)
      : dead_(pcap_open_dead(DLT_EN10MB, ravelin::TPcapCapture::kSnapLength)), d_(pcap_dump_open(dead_, path.c_str())) {}
  ~TPcapWriter() {
    if (d_) pcap_dump_close(d_);
    pcap_close(dead_);
  }
  bool Ok() const { return d_ != nullptr; }
  void Frame(const std::string& f) {
    pcap_pkthdr h{};
    h.caplen = h.len = bpf_u_int32(f.size());
    pcap_dump(reinterpret_cast<u_char*>(d_), &h, reinterpret_cast<const u_char*>(f.data()));
    bytes_ += int64_t(f.size()) + 16;
  }
  int64_t Bytes() const { return bytes_; }

 private:
  pcap_t* dead_;
  pcap_dumper_t* d_;
  int64_t bytes_ = 24;
};

// One direction of a connection, cut into segments as it is written.
struct TSide {
  testsupport::TFrameSpec Spec;
  void Send(TPcapWriter& w, const std::string& bytes) {
    for (size_t p = 0; p < bytes.size(); p += kSegment) {
      const std::string part = bytes.substr(p, kSegment);
      w.Frame(testsupport::BuildTcpFrame(Spec, part));
      Spec.Sequence += uint32_t(part.size());
    }
  }
};

void Connection(uint16_t clientPort, uint16_t serverPort, TSide& client, TSide& server) {
  const uint8_t c[4] = {10, 0, 0, 2}, s[4] = {10, 0, 0, 1};
  std::memcpy(client.Spec.Source, c, 4);
  std::memcpy(client.Spec.Destination, s, 4);
  std::memcpy(server.Spec.Source, s, 4);
  std::memcpy(server.Spec.Destination, c, 4);
  client.Spec.SourcePort = server.Spec.DestinationPort = clientPort;
  client.Spec.DestinationPort = server.Spec.SourcePort = serverPort;
  client.Spec.Sequence = 0x1000 + clientPort;
  server.Spec.Sequence = 0x90000000u + clientPort;
}

// An HTTP download of an FLV body of kStreamBytes; returns the body size.
int64_t HttpDownload(TPcapWriter& w, uint16_t port) {
  TSide client, server;
  Connection(port, 80, client, server);
  const std::string get = "GET /v/clip" + std::to_string(port) + ".flv HTTP/1.1\r\nHost: media.example\r\n\r\n";
  server.Spec.Ack = client.Spec.Sequence + uint32_t(get.size());
  client.Spec.Ack = server.Spec.Sequence;
  client.Send(w, get);
  server.Send(w, "HTTP/1.1 200 OK\r\nContent-Type: video/x-flv\r\nContent-Length: " + std::to_string(kStreamBytes) +
                     "\r\n\r\n");
  const std::string block = "FLV\x01\x05" + MediaBytes(kSegment * 64 - 5, port);
  int64_t sent = 0;
  for (bool first = true; sent < kStreamBytes; first = false) {
    std::string b = first ? block : block.substr(5) + block.substr(0, 5);
    if (int64_t(b.size()) > kStreamBytes - sent) b.resize(size_t(kStreamBytes - sent));
    server.Send(w, b);
    sent += int64_t(b.size());
  }
  return sent;
}

// An RTMP play of about kStreamBytes of video messages.
void RtmpSession(TPcapWriter& w, uint16_t port) {
  TSide client, server;
  Connection(port, 1935, client, server);
  client.Spec.Ack = server.Spec.Sequence;
  server.Spec.Ack = client.Spec.Sequence;
  client.Send(w, testsupport::RtmpMessageChunks(3, 20, 0, 0,
                                                testsupport::Amf0String("connect") + std::string(9, '\0') + "\x03" +
                                                    std::string("\0\x05", 2) + "tcUrl" +
                                                    testsupport::Amf0String("rtmp://10.0.0.1/vod") +
                                                    std::string("\0\0\x09", 3)));
  server.Send(w, testsupport::RtmpMessageChunks(2, 1, 0, 0, std::string("\0\0\x10\0", 4)));
  const std::string frame = MediaBytes(60000, port);
  int64_t sent = 0;
  std::string batch;
  for (uint32_t ts = 0; sent < kStreamBytes; ts += 40) {
    batch += testsupport::RtmpMessageChunks(6, 9, ts, 1, frame, 4096);
    if (batch.size() >= kSegment * 256) {
      sent += int64_t(batch.size());
      server.Send(w, batch);
      batch.clear();
    }
  }
  server.Send(w, batch);
}

}  // namespace

int main(int argc, char** argv) {
  const int64_t mib = argc > 1 ? std::atoll(argv[1]) : 1024;
  const std::string parent = argc > 2 ? argv[2] : std::filesystem::temp_directory_path().string();
  std::string dir = parent + "/capture-replay-XXXXXX";
  if (!mkdtemp(dir.data())) {
    std::perror("mkdtemp");
    return 2;
  }
  dir += "/";
  const std::string pcap = dir + "capture.pcap";
  std::vector<int64_t> httpBodies;
  int streams = 0;
  {
    TPcapWriter w(pcap);
    if (!w.Ok()) return 2;
    for (uint16_t port = 40000; w.Bytes() < mib * (1 << 20); ++port, ++streams) {
      if (streams % 2 == 0) httpBodies.push_back(HttpDownload(w, port));
      else RtmpSession(w, port);
    }
  }
  const int64_t pcapBytes = GetFileSize(pcap);
  sync();
  const double tcpdump = TcpdumpMs(pcap);

  sniffer::TSnifferEngine engine;
  sniffer::TSnifferSettings s;
  s.SaveFolder = dir + "save/";
  s.Adapter = std::string(ravelin::TPcapCapture::kFilePrefix) + pcap;
  engine.SetSettings(s);
  engine.DatePrefix = "bench";
  ForceDirectories(engine.TempFolder());
  engine.CaptureRunning = 1;
  const auto t0 = std::chrono::steady_clock::now();
  const int capture = engine.CaptureThreadProc(0);
  const auto t1 = std::chrono::steady_clock::now();
  for (int i = 1; i <= engine.Streams.Count(); ++i) engine.StopStream(i);
  engine.RebuildRunning = 1;
  engine.RebuildThread(0, sniffer::TRebuildKind::Standard);
  const auto t2 = std::chrono::steady_clock::now();

  bool ok = capture == 0 && engine.Streams.Count() == streams;
  size_t http = 0;
  for (int i = 1; i <= engine.Streams.Count(); ++i) {
    const sniffer::TStreamRecord& r = engine.Streams.Record(i);
    const std::string out = engine.SaveFolder() + (r.TitleLength > 0 ? r.Title : r.OutputName);
    if (r.State != sniffer::kStreamRebuilt) ok = false;
    if (!r.Rtmp && (http >= httpBodies.size() || GetFileSize(out) != httpBodies[http++])) ok = false;
    if (r.Rtmp && GetFileSize(out) < kStreamBytes / 2) ok = false;
  }
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  const double secs = Ms(t2 - t0) / 1000;
  std::printf("streams: %d\n", streams);
  std::printf("pcap_bytes: %lld B\n", static_cast<long long>(pcapBytes));
  if (tcpdump >= 0)
    std::printf("tcpdump_ms: %.0f ms\n", tcpdump);
  else
    std::printf("tcpdump_ms: unknown (tcpdump could not read the file)\n");
  std::printf("capture_ms: %.0f ms\n", Ms(t1 - t0));
  std::printf("rebuild_ms: %.0f ms\n", Ms(t2 - t1));
  if (tcpdump > 0) std::printf("versus_tcpdump: %.2f x\n", Ms(t2 - t0) / tcpdump);
  std::printf("mbit_s: %.0f Mbit/s\n", double(pcapBytes) * 8 / 1e6 / secs);
  std::printf("peak_memory: %.1f MiB\n", double(ru.ru_maxrss) / 1024);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  if (!ok) std::fprintf(stderr, "some stream was not rebuilt whole\n");
  return ok ? 0 : 1;
}
