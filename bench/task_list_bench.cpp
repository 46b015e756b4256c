// Saves and loads a task list of varied tasks (plain downloads split into ranges, podcast feeds
// with episodes, split radio streams, RTSP recordings, some with logins) and prints the time of
// each (the best of a few runs; each save has a task changed, so that it writes the file; each
// load is timed again with the records decoded by the reading thread alone), the time of a save that finds nothing changed (as at an exit after a session that changed
// nothing), the file's size, the size of one task record and the peak memory of the whole run.
//
//   bench_task_list [COUNT] [FILE]
//
// COUNT tasks (default 10,000). With FILE the saved list is also written there, as a task list
// file "svdata" for the real program (bench/run_task_list_bench.sh starts the program with one).
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/core/TaskList.h"
#include "app/core/TaskStore.h"
#include "platform/SecretStore.h"

namespace {

constexpr int kDefaultTasks = 10000;
constexpr int kRuns = 5;

DownTaskInfo MakeTask(int id) {
  DownTaskInfo t;
  t.TaskId = id;
  t.OrderNo = id;
  t.CategoryText = id % 7 == 0 ? "31" : "30";
  t.AddedTime = "2011-03-07 10:00:00";
  t.URL = "http://downloads.example.test/path/to/some/folder/file-" + std::to_string(id) + ".zip";
  t.CurrentURL = t.URL;
  t.SaveDir = "/home/user/Documents/Strevant/";
  t.SaveName = "file-" + std::to_string(id) + ".zip";
  t.LocalFile = t.SaveDir + t.SaveName;
  t.UserAgent = "Mozilla/5.0 (X11; Linux x86_64)";
  t.Referer = "http://downloads.example.test/";
  t.State = id % 5 == 0 ? tsFinished : tsStopped;
  t.StateText = id % 5 == 0 ? "Rip Finished. " : "";
  t.FileSize = 3'000'000'000LL + id;
  t.DownloadedSize = 1'000'000'000LL + id;
  t.Memo = id % 3 == 0 ? "a note about this download" : "";
  if (id % 10 == 0) {
    t.UseAuthentication = 1;
    t.AuthName = "user";
    t.AuthPassword = "password-" + std::to_string(id % 100);
  }
  switch (id % 4) {
    case 0: {  // split into ranges over several connections, with their logs
      t.ThreadCount = 2 + id % 7;
      for (int k = 0; k < t.ThreadCount; ++k) {
        TRangeInfo r;
        r.RangeStart = int64_t(k) * 400'000'000;
        r.RangeEnd = r.RangeStart + 399'999'999;
        r.RangeReceived = 1000 * k;
        t.Ranges.push_back(r);
        SavePellDownLog c;
        for (int l = 0; l < 4; ++l) c.Lines.push_back("10:00:0" + std::to_string(l) + "|HTTP/1.1 206 Partial Content");
        c.LineCount = 4;
        c.ConnState = csDone;
        t.ConnLogs.push_back(std::move(c));
      }
      t.RangeCount = t.ThreadCount;
      if (id % 8 == 0) {
        t.Mirrors.push_back({0, "http://mirror.example.test/file-" + std::to_string(id) + ".zip", "", 0, 0});
        t.MirrorCount = 1;
      }
      break;
    }
    case 1: {  // a podcast feed with episodes
      t.CategoryText = "16";
      t.FeedTitle = "A podcast about things";
      for (int k = 0; k < 12; ++k) {
        TPodcastItemInfo e;
        e.ItemTitle = "Episode " + std::to_string(k);
        e.ItemUrl = "http://feeds.example.test/ep" + std::to_string(k) + ".mp3";
        e.ItemDescription = "What this episode is about, in a sentence or two of plain text.";
        e.ItemPubDate = "Mon, 07 Mar 2011 10:00:00 GMT";
        t.Episodes.push_back(std::move(e));
      }
      t.EpisodeCount = 12;
      break;
    }
    case 2: {  // a radio stream split into tracks
      t.StreamKind = skShoutcast;
      t.IcyName = "Radio";
      for (int k = 0; k < 6; ++k)
        t.Mp3Tracks.push_back({"track" + std::to_string(k) + ".mp3", "/music/", "Artist - Title", 4'000'000, 2});
      t.Mp3TrackCount = 6;
      break;
    }
    default: {  // an RTSP recording
      t.StreamKind = skRealMedia;
      t.URL = "rtsp://media.example.test/clip" + std::to_string(id) + ".rm";
      TRtspStreamInfo s;
      s.StreamName = "audio";
      s.MimeType = "audio/x-pn-realaudio";
      s.OpaqueData = std::string(64, '\x01');
      t.RtspStreams = {s, s};
      t.RtspStreamCount = 2;
      t.RmPacketSizes.assign(16, 640);
      t.RmPacketSizeCount = 16;
      break;
    }
  }
  return t;
}

double MsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int tasks = argc > 1 ? std::atoi(argv[1]) : kDefaultTasks;
  const std::string outFile = argc > 2 ? argv[2] : "";
  if (tasks <= 0) {
    std::fprintf(stderr, "usage: bench_task_list [COUNT] [FILE]\n");
    return 2;
  }
  std::string dir = (std::filesystem::temp_directory_path() / "strevant-bench-XXXXXX").string();
  if (!mkdtemp(dir.data())) return 1;
  dir += "/";
  TFileSecretStore secrets(dir);
  InstallSecretStore(&secrets);
  SetTaskListNoticeHandler([](const std::string& m) { std::fprintf(stderr, "%s\n", m.c_str()); });

  for (int id = 1; id <= tasks; ++id) Tasks.Append(MakeTask(id));
  const std::string path = dir + "svdata";

  double saveMs = 1e9, loadMs = 1e9, unchangedMs = 1e9, oneThreadLoadMs = 1e9;
  const tasklist::TTaskListDecoding decoding = tasklist::DefaultTaskListDecoding();
  for (int run = 0; run < kRuns; ++run) {
    Task(1 + run % tasks).DownloadedSize += 1;
    auto t0 = std::chrono::steady_clock::now();
    if (!SaveTaskList(path, false)) return 1;
    saveMs = std::min(saveMs, MsSince(t0));
    t0 = std::chrono::steady_clock::now();
    if (!LoadTaskList(path)) return 1;
    loadMs = std::min(loadMs, MsSince(t0));
    if (TaskCount != tasks) return 1;
    // The same file decoded by the reading thread alone.
    tasklist::SetTaskListDecoding({0, decoding.PieceBytes});
    t0 = std::chrono::steady_clock::now();
    if (!LoadTaskList(path)) return 1;
    oneThreadLoadMs = std::min(oneThreadLoadMs, MsSince(t0));
    tasklist::SetTaskListDecoding(decoding);
    if (TaskCount != tasks) return 1;
    t0 = std::chrono::steady_clock::now();
    if (!SaveTaskList(path, false)) return 1;
    unchangedMs = std::min(unchangedMs, MsSince(t0));
  }
  if (!outFile.empty()) {
    std::error_code ec;
    std::filesystem::copy_file(path, outFile, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
      std::fprintf(stderr, "%s: %s\n", outFile.c_str(), ec.message().c_str());
      return 1;
    }
  }
  std::printf("tasks: %d\n", static_cast<int>(TaskCount));
  std::printf("file_bytes: %lld\n", static_cast<long long>(std::filesystem::file_size(path)));
  std::printf("save_ms: %.0f\n", saveMs);
  std::printf("unchanged_save_ms: %.0f\n", unchangedMs);
  std::printf("load_ms: %.0f\n", loadMs);
  std::printf("load_threads: %d\n", decoding.Threads);
  std::printf("one_thread_load_ms: %.0f\n", oneThreadLoadMs);
  std::printf("record_bytes: %zu\n", sizeof(DownTaskInfo));
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("peak_memory: %.1f MiB\n", ru.ru_maxrss / 1024.0);

  InstallSecretStore(nullptr);
  std::filesystem::remove_all(dir);
  return 0;
}
