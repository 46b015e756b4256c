// bench_download [--program-folder DIR] URL FOLDER CONNECTIONS [WM_TRANSPORTS]
//
// Downloads one task through the headless host (the engine as the program runs it, without
// windows) into FOLDER over CONNECTIONS connections and prints one figure a line,
// "name: value unit": wall time, the time to the first data, bytes, speed, CPU time, peak
// memory and the final state. Any protocol the engine speaks works. When curl and aria2c are
// installed, the same address is then fetched with each of them (aria2c with as many
// connections) and their figures follow, so that one run puts them side by side; an rtmp://
// address (with its "<playpath>" tags) runs through the outside RTMP libraries next to this
// program and is fetched with rtmpdump instead. An
// address is the kind of stream the program takes it for (ClassifyUrl): a RealMedia one (rtsp://
// or pnm:// of a RealMedia name, with the Real challenge libraries that ship beside this program)
// prints ffprobe's packet count of the joined file; a QuickTime one (rtsp:// of a .mov, .mp4 or
// .qt name) is recorded and built into its movie (with the movie library beside this program)
// and then fetched with ffmpeg's RTSP client over TCP ("-c copy"); an mms:// or
// mmsh:// address is a Windows Media stream (mmsh:// over HTTP only) and is fetched with ffmpeg's
// MMS-over-HTTP client instead. With WM_TRANSPORTS (the digits of the Windows Media transport
// order: 1 MMS over HTTP, 2 MMS over TCP, 3 RTSP) an mms:// or rtsp:// address is a Windows Media
// stream fetched over those transports, and ffmpeg's client of the first of them (mmsh://,
// mmst:// for the stream's length, rtsp:// over TCP) is the peer. Exits 0 only when the task
// finished.
//
// With --program-folder DIR the program folder (task list "svdata", "vk.ini") is DIR, kept
// after the run: the task list is saved as the program saves it while it runs, and a later run
// with the same arguments resumes the unfinished task of the same address instead of adding a
// new one (as after a stop, or a kill of the first run).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/Settings.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/core/WindowMessages.h"
#include "app/engine/SystemLibraries.h"
#include "app/engine/UrlKinds.h"
#include "platform/Process.h"
#include "app/headless/HeadlessHost.h"
#include "app/protocols/rtmp/RtmpDllDownload.h"
#include "platform/Messages.h"
#include "platform/Strings.h"

extern char** environ;

namespace {

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

double CpuSeconds(const rusage& u) {
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    const std::string candidate = p.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// Runs a program (an argument list, no shell) and prints its figures under prefix. It starts
// after a sync: the file that the run before it wrote would otherwise be written back to the disk
// while this one runs and slow it.
//
// Its peak memory is taken by GNU time, which starts it: a process that this one spawns shares
// this process's memory until its exec, and the kernel counts that memory's peak in the child's
// ru_maxrss, so wait4 would report this benchmark's own peak for any peer smaller than it.
void RunPeer(const std::string& prefix, const std::string& program, const std::vector<std::string>& args,
             const std::string& outFile) {
  const std::string timeProgram = "/usr/bin/time";
  const bool timed = access(timeProgram.c_str(), X_OK) == 0;
  const std::string peakFile = outFile + ".maxrss";
  std::vector<std::string> line;
  if (timed) line = {timeProgram, "-f", "%M", "-o", peakFile};
  line.push_back(program);
  line.insert(line.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (const auto& a : line) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  sync();
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) {
    posix_spawn_file_actions_destroy(&fa);
    std::printf("%s_state: not started\n", prefix.c_str());
    return;
  }
  posix_spawn_file_actions_destroy(&fa);
  int status = 0;
  rusage u{};
  wait4(pid, &status, 0, &u);
  const double wall = Seconds(std::chrono::steady_clock::now() - start);
  std::error_code ec;
  const auto bytes = std::filesystem::file_size(outFile, ec);
  std::printf("%s_wall: %.3f s\n", prefix.c_str(), wall);
  std::printf("%s_bytes: %lld bytes\n", prefix.c_str(), ec ? 0LL : static_cast<long long>(bytes));
  if (!ec && wall > 0) std::printf("%s_speed: %.1f MiB/s\n", prefix.c_str(), bytes / wall / 1048576.0);
  std::printf("%s_cpu: %.3f s\n", prefix.c_str(), CpuSeconds(u));
  // GNU time writes "Command exited with non-zero status N" before its figure when the peer
  // fails (rtmpdump ends with 2 when a stream stops short of its announced length): the figure
  // is the file's last line.
  long peakKiB = -1;
  if (FILE* f = timed ? std::fopen(peakFile.c_str(), "r") : nullptr) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "%ld", &peakKiB) != 1) peakKiB = -1;
    std::fclose(f);
  }
  if (peakKiB >= 0)
    std::printf("%s_peak_memory: %.1f MiB\n", prefix.c_str(), peakKiB / 1024.0);
  else
    std::printf("%s_peak_memory: unknown (%s)\n", prefix.c_str(),
                timed ? "GNU time gave no figure" : "/usr/bin/time is not installed");
  std::filesystem::remove(peakFile, ec);
  std::printf("%s_exit: %d code\n", prefix.c_str(), WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  std::filesystem::remove(outFile, ec);
}

}  // namespace

int main(int argc, char** argv) {
  std::string programFolder;
  if (argc >= 3 && std::string(argv[1]) == "--program-folder") {
    programFolder = argv[2];
    if (programFolder.empty() || programFolder.back() != '/') programFolder += '/';
    argv += 2;
    argc -= 2;
  }
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: bench_download [--program-folder DIR] URL FOLDER CONNECTIONS [WM_TRANSPORTS]\n");
    return 2;
  }
  const std::string url = argv[1];
  std::error_code ec;
  // The save folder as the program keeps one: absolute (a relative FOLDER is below the current one).
  std::string folder = std::filesystem::absolute(argv[2], ec).lexically_normal().string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  const int connections = std::max(1, std::min(8, std::atoi(argv[3])));
  std::filesystem::create_directories(folder, ec);
  const bool rtmp = StartsText("rtmp://", url) || StartsText("rtmpt://", url) || StartsText("rtmpe://", url);
  // Windows Media addresses: mmsh:// names MMS over HTTP alone, mms:// takes the user's order.
  const std::string transports = argc == 5 ? argv[4] : "";
  const int kind = ClassifyUrl(url);
  const bool windowsMedia = StartsText("mmsh://", url) || kind == skWindowsMedia || !transports.empty();
  const bool real = !windowsMedia && kind == skRealMedia;
  const bool quickTime = !windowsMedia && kind == skQuickTime;
  int64_t lengthMs = 0;

  int32_t state = tsStopped;
  std::string name, stateText;
  int64_t bytes = 0;
  double wall = 0, firstData = 0;
  {
    THeadlessOptions o;
    o.SaveDir = folder;
    if (!programFolder.empty()) {
      std::filesystem::create_directories(programFolder, ec);
      o.AppDir = programFolder;
      o.LoadTasks = true;
    }
    THeadlessHost host(o);
    TAddTaskParams p;
    p.URL = url;
    if (rtmp) {
      // The host's program folder gets the outside RTMP libraries that ship beside this program.
      const std::filesystem::path bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
      for (const auto& e : std::filesystem::directory_iterator(bin, ec)) {
        const std::string n = e.path().filename().string();
        if (n.rfind("libKeplin", 0) == 0 || n == "libVostrel.so")
          std::filesystem::copy_file(e.path(), host.AppDir() + n, std::filesystem::copy_options::overwrite_existing,
                                     ec);
      }
      p.StreamKind = skFlashRtmp;
    }
    if (windowsMedia) p.StreamKind = skWindowsMedia;
    if (!transports.empty()) WMProtocolList = transports;
    if (real) {
      const std::filesystem::path bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
      for (const char* n : {"libMarrin.so", "libMarrin2.so"})
        std::filesystem::copy_file(bin / n, host.AppDir() + n, std::filesystem::copy_options::overwrite_existing, ec);
      LoadSystemLibraries();
      p.StreamKind = skRealMedia;
    }
    if (quickTime) {
      const std::filesystem::path bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
      std::filesystem::copy_file(bin / "libJointle.so", host.AppDir() + "libJointle.so",
                                 std::filesystem::copy_options::overwrite_existing, ec);
      LoadSystemLibraries();
      p.StreamKind = skQuickTime;
    }
    p.CategoryKey = "30";
    p.ThreadCount = connections;
    p.SaveDir = folder;
    // The unfinished task of this address that an earlier run saved, else a new one.
    int i = 0;
    for (int k = 1; k <= TaskCount && !programFolder.empty() && i == 0; ++k)
      if (Task(k).URL == url && Task(k).State != tsFinished) i = k;
    if (i != 0) std::printf("resumed: task %d\n", i);
    else i = host.AddTask(p);
    if (i == 0 || !PrepareLocalFile(i)) {
      std::fprintf(stderr, "bench_download: no task could be made for %s\n", url.c_str());
      return 1;
    }
    // Nothing written before (the served file, an earlier run's) is left to flush during the run.
    sync();
    const auto start = std::chrono::steady_clock::now();
    if (!StartTask(i)) {
      std::fprintf(stderr, "bench_download: the task did not start\n");
      return 1;
    }
    // The first data: for a Windows Media address, after the transports the server refused.
    host.RunUntil([i] { return Task(i).DownloadedSize > 0 || Task(i).State != tsRunning; }, 3'600'000);
    firstData = Seconds(std::chrono::steady_clock::now() - start);
    // A recording ends when its file is made: the join of its parts or the build of its movie.
    host.RunUntil([i] { return Task(i).State != tsRunning && Task(i).State != tsMerging; }, 3'600'000);
    host.RunUntilIdle(30'000);
    if (!programFolder.empty()) {
      PostMessage(host.Window(), WM_SAVE_TASK_LIST, 0, 0);
      host.RunUntilIdle(30'000);
    }
    wall = Seconds(std::chrono::steady_clock::now() - start);
    state = Task(i).State;
    stateText = StateTextOf(state, false);
    // The bytes of the file the task made, as for the peers: with several connections a
    // Windows Media stream's parts overlap, and the received count has those packets twice.
    name = Task(i).LocalFile;
    const auto made = std::filesystem::file_size(name, ec);
    bytes = state == tsFinished && !ec ? static_cast<int64_t>(made) : Task(i).DownloadedSize.Load();
    lengthMs = Task(i).TimeLength;
  }
  rusage self{};
  getrusage(RUSAGE_SELF, &self);
  std::printf("wall: %.3f s\n", wall);
  std::printf("first_data: %.3f s\n", firstData);
  std::printf("bytes: %lld bytes\n", static_cast<long long>(bytes));
  if (wall > 0) std::printf("speed: %.1f MiB/s\n", bytes / wall / 1048576.0);
  std::printf("cpu: %.3f s\n", CpuSeconds(self));
  std::printf("peak_memory: %.1f MiB\n", self.ru_maxrss / 1024.0);
  std::printf("connections: %d count\n", connections);
  std::printf("final_state: %d %s\n", state, stateText.empty() ? "state" : stateText.c_str());
  std::fflush(stdout);

  if (real) {
    if (state == tsFinished) {
      TProcessOptions o;
      o.Output = TProcessOutput::Capture;
      o.Wait = true;
      o.WaitTimeoutMs = 60000;
      const TProcessResult r = StartProcess(
          "ffprobe", {"-v", "error", "-count_packets", "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0", name}, o);
      std::string counts = r.Output;
      for (char& ch : counts)
        if (ch == '\n') ch = ' ';
      if (r.Finished && r.ExitCode == 0) std::printf("ffprobe_packets: %s\n", Trim(counts).c_str());
    }
    return state == tsFinished ? 0 : 1;
  }
  if (quickTime) {
    const std::string ffmpeg = FindProgram("ffmpeg");
    if (!ffmpeg.empty())
      RunPeer("ffmpeg", ffmpeg,
              {"-nostdin", "-v", "error", "-y", "-rtsp_transport", "tcp", "-i", url, "-c", "copy", "-f", "mp4",
               folder + "ffmpeg.download"},
              folder + "ffmpeg.download");
    return state == tsFinished ? 0 : 1;
  }
  if (rtmp) {
    const std::string rtmpdump = FindProgram("rtmpdump");
    if (!rtmpdump.empty()) {
      const TRtmpAddress a = ParseRtmpTaskUrl(url);
      std::vector<std::string> args = {"-q", "-r", a.ServerUrl, "-o", folder + "rtmpdump.download"};
      if (!a.Application.empty()) args.insert(args.end(), {"-a", a.Application});
      if (!a.Playpath.empty()) args.insert(args.end(), {"-y", a.Playpath});
      RunPeer("rtmpdump", rtmpdump, args, folder + "rtmpdump.download");
    }
    return state == tsFinished ? 0 : 1;
  }
  if (windowsMedia) {
    // The open recorder a user would pick instead: ffmpeg's client of the same transport, copying.
    const std::string ffmpeg = FindProgram("ffmpeg");
    const char first = transports.empty() ? '1' : transports[0];
    const std::string rest = url.substr(url.find("://") + 3);
    std::vector<std::string> args = {"-nostdin", "-v", "error", "-y"};
    if (first == '3') {
      args.insert(args.end(), {"-rtsp_transport", "tcp", "-i", "rtsp://" + rest});
    } else if (first == '2') {
      // ffmpeg's MMS-over-TCP client reads on after the end of the stream: it records the
      // stream's length.
      args.insert(args.end(), {"-i", "mmst://" + rest, "-t", std::to_string(std::max<int64_t>(lengthMs - 200, 1000) / 1000.0)});
    } else {
      args.insert(args.end(), {"-i", "mmsh://" + rest});
    }
    args.insert(args.end(), {"-c", "copy", "-f", "asf", folder + "ffmpeg.download"});
    if (!ffmpeg.empty()) RunPeer("ffmpeg", ffmpeg, args, folder + "ffmpeg.download");
    return state == tsFinished ? 0 : 1;
  }
  const std::string curl = FindProgram("curl");
  if (!curl.empty()) RunPeer("curl", curl, {"-s", "-o", folder + "curl.download", url}, folder + "curl.download");
  const std::string aria = FindProgram("aria2c");
  if (!aria.empty()) {
    const std::string n = std::to_string(connections);
    RunPeer("aria2c", aria,
            {"-q", "-x", n, "-s", n, "--min-split-size=1M", "--file-allocation=none", "--allow-overwrite=true",
             "--auto-file-renaming=false", "-d", folder, "-o", "aria2c.download", url},
            folder + "aria2c.download");
  }
  return state == tsFinished ? 0 : 1;
}
