// bench_movie_build [MIB] [RUNS]
//
// Makes a recorded QuickTime session of MIB mebibytes (default 200) in a temporary folder: an
// H.264 clip made by ffmpeg, its pictures repeated with rising sequence numbers and timestamps,
// packed into interleaved RTP frames (FU-A fragments of 1400 bytes) behind the dialogue file.
// Then prints one figure a line, "name: value unit":
//   build_ms     the movie build of the recording (the library's build, on this thread)
//   ffmpeg_ms    ffmpeg remuxing the same pictures from an elementary stream with -c copy
//   peak_memory  this process's peak resident size after the builds
// Both are the medians of RUNS (default 3) runs of each, one after the other. Every timed step
// starts after a sync, so none pays for writing back the files made before it (the recording,
// the elementary stream, the built movies).
// The build keeps its media in files and only its sample tables in memory (8 bytes a picture),
// so peak_memory hardly grows with MIB (under AddressSanitizer run it with
// ASAN_OPTIONS=quarantine_size_mb=0, or freed buffers count as resident). Exits 0 when the movie
// was built.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "libs/moviebuild/MovieBuild.h"
#include "platform/Base64.h"
#include "platform/Process.h"
#include "bench/BestOfRuns.h"

namespace {

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::string ReadAll(const std::string& path) {
  std::string s;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
  }
  return s;
}

std::vector<std::string> Nals(const std::string& es) {
  std::vector<std::string> out;
  const std::string code("\0\0\1", 3);
  size_t at = es.find(code);
  while (at != std::string::npos) {
    const size_t next = es.find(code, at + 3);
    size_t end = next == std::string::npos ? es.size() : next;
    while (end > at + 3 && es[end - 1] == 0) --end;
    out.push_back(es.substr(at + 3, end - at - 3));
    at = next;
  }
  return out;
}

void Frame(std::FILE* f, uint16_t seq, uint32_t ts, bool marker, const std::string& payload) {
  std::string h = "$";
  const size_t n = 12 + payload.size();
  h += char(0), h += char(n >> 8), h += char(n & 0xFF);
  h += char(0x80), h += char((marker ? 0x80 : 0) | 96), h += char(seq >> 8), h += char(seq & 0xFF);
  for (int k = 3; k >= 0; --k) h += char(ts >> (8 * k));
  h += "\x11\x22\x33\x44";
  std::fwrite(h.data(), 1, h.size(), f);
  std::fwrite(payload.data(), 1, payload.size(), f);
}

}  // namespace

int main(int argc, char** argv) {
  const int64_t mib = argc > 1 ? std::atoll(argv[1]) : 200;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  if (mib <= 0 || runs <= 0) {
    std::fprintf(stderr, "usage: bench_movie_build [MIB] [RUNS]\n");
    return 2;
  }
  char dirName[] = "/tmp/strevant-moviebench-XXXXXX";
  if (!mkdtemp(dirName)) return 1;
  const std::string dir = std::string(dirName) + "/";
  const std::string clip = dir + "clip.h264";
  TProcessOptions wait;
  wait.Wait = true;
  StartProcess("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=640x360:rate=25", "-t", "4", "-c:v", "libx264",
                          "-bf", "0", "-g", "25", "-pix_fmt", "yuv420p", "-y", clip}, wait);
  const std::vector<std::string> nals = Nals(ReadAll(clip));
  std::string sps, pps;
  for (const auto& n : nals) {
    if ((n[0] & 0x1F) == 7 && sps.empty()) sps = n;
    if ((n[0] & 0x1F) == 8 && pps.empty()) pps = n;
  }
  if (sps.empty() || pps.empty()) {
    std::fprintf(stderr, "ffmpeg made no H.264 clip\n");
    return 1;
  }
  // The recording, and the same pictures as an elementary stream for ffmpeg.
  const std::string base = dir + "movie.mov";
  std::FILE* data = std::fopen((base + ".sv@").c_str(), "wb");
  std::FILE* es = std::fopen((dir + "same.h264").c_str(), "wb");
  uint16_t seq = 1;
  uint32_t ts = 0;
  int64_t pictures = 0;
  const std::string code("\0\0\0\1", 4);
  while (std::ftell(data) < mib * 1024 * 1024) {
    for (const auto& n : nals) {
      const int type = n[0] & 0x1F;
      std::fwrite(code.data(), 1, 4, es);
      std::fwrite(n.data(), 1, n.size(), es);
      const bool slice = type == 1 || type == 5;
      if (n.size() <= 1400) {
        Frame(data, seq++, ts, slice, n);
      } else {
        for (size_t at = 1; at < n.size(); at += 1400) {
          const bool first = at == 1, last = at + 1400 >= n.size();
          std::string fu(1, char((n[0] & 0xE0) | 28));
          fu += char((first ? 0x80 : 0) | (last ? 0x40 : 0) | type);
          Frame(data, seq++, ts, slice && last, fu + n.substr(at, 1400));
        }
      }
      if (slice) ts += 3600, ++pictures;
    }
  }
  std::fclose(data);
  std::fclose(es);
  const double seconds = double(pictures) / 25.0;
  char plid[7];
  std::snprintf(plid, sizeof plid, "%02x%02x%02x", uint8_t(sps[1]), uint8_t(sps[2]), uint8_t(sps[3]));
  const std::string sdp = "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=cliprect:0,0,360,640\r\na=fmtp:96 profile-level-id=" +
                          std::string(plid) + ";sprop-parameter-sets=" + Base64Encode(sps) + "," + Base64Encode(pps) +
                          "\r\na=control:trackID=1\r\n";
  auto block = [](const std::string& name, const std::string& text) {
    return "[" + name + ":" + std::to_string(text.size()) + "]\r\n" + text;
  };
  const std::string hdr =
      block("DESCRIBE", "DESCRIBE rtsp://h/m.mov RTSP/1.0\r\nCSeq: 1\r\n") + block("DESCRIBE_R", "RTSP/1.0 200 OK\r\n" + sdp) +
      block("SETUP", "SETUP rtsp://h/m.mov/trackID=1 RTSP/1.0\r\nCSeq: 2\r\n") +
      block("SETUP_R", "RTSP/1.0 200 OK\r\nCSeq: 2\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n") +
      block("PLAY", "PLAY rtsp://h/m.mov RTSP/1.0\r\nCSeq: 3\r\nSession: 1\r\nRange: npt=0.0-" + std::to_string(seconds) + "\r\n") +
      block("PLAY_R", "RTSP/1.0 200 OK\r\nRTP-Info: url=rtsp://h/m.mov/trackID=1;seq=1;rtptime=0\r\n");
  if (std::FILE* f = std::fopen((base + ".hdr").c_str(), "wb")) {
    std::fwrite(hdr.data(), 1, hdr.size(), f);
    std::fclose(f);
  }

  std::vector<double> buildMs, ffmpegMs;
  bool built = true;
  std::string error;
  for (int run = 0; run < runs && built; ++run) {
    std::remove(base.c_str());
    std::remove((dir + "ffmpeg.mov").c_str());
    sync();
    const auto t0 = std::chrono::steady_clock::now();
    TMovieBuild build(base + ".hdr", base + ".sv@", base);
    built = build.Run();
    buildMs.push_back(Ms(std::chrono::steady_clock::now() - t0));
    if (!built) error = build.Error();
    sync();
    const auto f0 = std::chrono::steady_clock::now();
    StartProcess("ffmpeg", {"-v", "error", "-f", "h264", "-framerate", "25", "-i", dir + "same.h264", "-c", "copy", "-y",
                            dir + "ffmpeg.mov"},
                 wait);
    ffmpegMs.push_back(Ms(std::chrono::steady_clock::now() - f0));
  }
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("runs: %zu\n", buildMs.size());
  std::printf("build_ms: %.0f ms\n", MedianOf(buildMs));
  std::printf("ffmpeg_ms: %.0f ms\n", MedianOf(ffmpegMs));
  std::printf("peak_memory: %ld KiB\n", ru.ru_maxrss);
  for (const char* f : {"movie.mov", "movie.mov.hdr", "movie.mov.sv@", "movie.mov.vdo", "same.h264", "ffmpeg.mov", "clip.h264"})
    std::remove((dir + f).c_str());
  std::remove(dirName);
  if (!built) std::fprintf(stderr, "the build failed: %s\n", error.c_str());
  return built ? 0 : 1;
}
