/*
 * Holds the program's shared task state and answers questions about it. Tasks are records in one
 * array, named elsewhere by 1-based index, so the look-ups scan from element 0, return k + 1 and
 * use 0 for "none". RecountTaskCounters reads the records and publishes the totals as atomics,
 * which makes the records the source and the counters a result to refresh after a state change.
 * The connection logs live inside the task records but have their own mutex, with generation and
 * sequence numbers that let a display follow a log and let the newest failure be found. Live
 * broadcasts are tied to tasks by a "!" + id category key, and the queue and running lists hold
 * task indexes as decimal text.
 */
#include "app/core/TaskStore.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <mutex>

#include "app/core/LogMask.h"
#include "platform/Strings.h"

// Never destroyed: at the end of the program the system takes the records' memory back at once,
// where destroying a long list record by record would hold up the exit.
TTaskArray& Tasks = *new TTaskArray;
// Takes Tasks as its argument, so it must stay below it: objects of one source file are
// initialised in the order they are defined. The same goes for SiteCount and LiveBroadcastCount.
const TCountView<TTaskArray> TaskCount(Tasks);

std::atomic<int32_t> UndeletedTaskCount{0};
std::atomic<int32_t> WaitingTaskCount{0};
std::atomic<int32_t> ErrorTaskCount{0};
std::atomic<int32_t> ScheduledTaskCount{0};
std::atomic<int32_t> RunningTaskCount{0};
// Not among the values RecountTaskCounters stores.
std::atomic<uint64_t> RunningStateChanges{0};
std::atomic<int32_t> RtmpRunningCount{0};
std::atomic<int32_t> RecordingTaskCount{0};
std::atomic<int32_t> ProcessingTaskCount{0};
std::atomic<int32_t> DeletedTaskCount{0};

std::atomic<uint8_t> SavePending{0};
std::atomic<int64_t> TotalBytesReceived{0};
std::atomic<int32_t> LastFinishedTask{0};
std::atomic<int32_t> ProbeTaskIndex{0};
int32_t CurrentTaskView = 0;
std::string DefaultMediaName;
std::atomic<bool> ProgramExiting{false};
TSharedField<HWND> MainWindowHandle = 0;
TCriticalSection EngineLock;
TCriticalSection FtpLock;
TCriticalSection RtmpEntryLock;

TSyncStringList WaitingQueue;
TSyncStringList RunningList;
TSyncStringList ScheduledTasks;
TSyncStringList RunningConnectionList;
TSyncStringList MergingList;
TSyncStringList MergeQueue;
TSyncStringList RobotQueue;
// This list and UrlHistory have the plain list type, unlike the lists above, so they are not meant
// for worker threads.
TStringList FolderHistory;
TStringList UrlHistory;

std::vector<NotifyWinInfo> PendingUrls;
int32_t PendingUrlCount = 0;
std::string CmdLineListFile;
std::string SiteToAdd;

TSiteArray Sites;
const TCountView<TSiteArray> SiteCount(Sites);

TLiveArray LiveBroadcasts;
const TCountView<TLiveArray> LiveBroadcastCount(LiveBroadcasts);
std::atomic<int32_t> LiveItemCount{0};
TSyncStringList TodayBroadcastList;
TSyncStringList LiveRunningTaskList;
TSyncStringList LiveWaitingTaskList;
std::string LiveCategoryKey;

std::vector<TRssFeedInfo> RssFeeds;
int32_t RssFeedCount = 0;

namespace {

// One mutex for the logs of all tasks. It is not recursive: a function that takes it must not call
// another that does.
std::mutex connLogMu;
// Under connLogMu: the last generation handed out and the sequence number of the last line.
uint64_t connLogGenerations = 0;
// Counts failures across all connections, so two logs can be compared by age. The first failure
// gets 1, which leaves 0 to mean "no failure in this log".
uint64_t connLogFailureSeq = 0;

// The casts to unsigned char are needed because tolower is undefined for negative char values,
// which bytes above 127 can be. An empty prefix matches every text, so callers must rule it out
// themselves.
bool StartsNoCase(std::string_view prefix, std::string_view s) {
  if (prefix.size() > s.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(prefix[i])) != std::tolower(static_cast<unsigned char>(s[i])))
      return false;
  return true;
}

bool EqualNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && StartsNoCase(a, b); }

}  // namespace

// Counts into locals and stores at the end, so another thread never reads a total that is still
// being counted up from zero. One task can raise several counters: a running RTMP recording with
// key "!7" adds to undeleted, rtmp, running and recording, while an RTMP probe adds only to
// undeleted and rtmp, unless a ScheduleText adds scheduled as well.
void RecountTaskCounters() {
  int32_t undeleted = 0, waiting = 0, error = 0, scheduled = 0, running = 0, rtmp = 0, recording = 0,
          processing = 0, deleted = 0;
  const int n = TaskCount;
  for (int k = 0; k < n; ++k) {
    const DownTaskInfo& t = Tasks[k];
    const int32_t s = t.State;
    if (s == tsDeleted) {
      ++deleted;
      continue;
    }
    ++undeleted;
    switch (s) {
      case tsWaiting:
      case tsQueued:
        ++waiting;
        break;
      case tsError:
        ++error;
        break;
      case tsMerging:
        ++processing;
        break;
      case tsRunning:
        if (t.StreamKind == skFlashRtmp) ++rtmp;
        // A probe and a re-created task run outside the queue: they take no slot of the job limit.
        if (t.CheckMode != 2 && t.OutsideQueue == 0) {
          ++running;
          if (!t.CategoryText.empty() && t.CategoryText[0] == '!') ++recording;
        }
        break;
      default:
        break;
    }
    // Stands outside the switch because a schedule is independent of the state: a failed task with
    // a ScheduleText counts as both error and scheduled.
    if (s != tsFinished && !t.ScheduleText.empty()) ++scheduled;
  }
  UndeletedTaskCount = undeleted;
  WaitingTaskCount = waiting;
  ErrorTaskCount = error;
  ScheduledTaskCount = scheduled;
  RunningTaskCount = running;
  RtmpRunningCount = rtmp;
  RecordingTaskCount = recording;
  ProcessingTaskCount = processing;
  DeletedTaskCount = deleted;
}

// Deleted tasks are found too, since their records stay in the array. The first match wins.
int TaskIndexById(int taskId) {
  const int n = TaskCount;
  for (int k = 0; k < n; ++k)
    if (Tasks[k].TaskId == taskId) return k + 1;
  return 0;
}

int FindUndeletedTaskById(int taskId) {
  const int n = TaskCount;
  for (int k = 0; k < n; ++k)
    if (Tasks[k].TaskId == taskId && Tasks[k].State != tsDeleted) return k + 1;
  return 0;
}

int TaskIndexByRecordId(int recordId) {
  const int n = TaskCount;
  for (int k = 0; k < n; ++k)
    if (Tasks[k].RecordFlag != 0 && Tasks[k].RecordId == recordId) return k + 1;
  return 0;
}

// The parent may be a deleted task, because TaskIndexById does not skip those. A task that names
// itself as parent gets 0, so a walk up the chain does not stay on the same record.
int ParentTaskIndex(int taskIndex) {
  if (!ValidTaskIndex(taskIndex)) return 0;
  const int parentId = Task(taskIndex).ParentId;
  if (parentId <= 0) return 0;
  const int p = TaskIndexById(parentId);
  return p == taskIndex ? 0 : p;
}

// Deleted records count as well, so a number above the result collides with none of them. An empty
// array gives 0.
int MaxTaskId() {
  int m = 0;
  for (auto& t : Tasks) m = std::max(m, t.TaskId);
  return m;
}

int MaxTaskSequence() {
  int m = 0;
  for (auto& t : Tasks) m = std::max(m, t.OrderNo);
  return m;
}

// The argument is 0-based but the result is 1-based: for k = 2 (task 3), a match in Tasks[0]
// returns 1. Paths are compared byte for byte, case included.
int FindTaskWithSamePath(int k) {
  const int n = TaskCount;
  if (k < 0 || k >= n) return 0;
  const std::string path = Tasks[k].LocalFile;
  // Without this, tasks that have no path yet would match one another.
  if (path.empty()) return 0;
  for (int j = 0; j < n; ++j) {
    if (j == k) continue;
    const DownTaskInfo& t = Tasks[j];
    if (t.State != tsDeleted && t.LocalFile == path) return j + 1;
  }
  return 0;
}

int SiteIndexOfTask(int taskIndex) {
  if (!ValidTaskIndex(taskIndex)) return 0;
  const std::string url = Task(taskIndex).URL;
  const int n = SiteCount;
  for (int i = 1; i <= n; ++i) {
    const TVKSiteInfo& s = Sites.Item(i);
    // An empty Host would be a prefix of every URL and claim every task.
    if (s.Removed == 4 || s.Host.empty()) continue;
    if (StartsNoCase(s.Host, url)) return i;
  }
  return 0;
}

// The whole URL is compared without case, so two addresses whose paths differ only in case count
// as the same. Deleted tasks and probes are passed over and do not make a URL "already listed".
int TaskIndexByUrl(std::string_view url) {
  if (url.empty()) return 0;
  const int n = TaskCount;
  for (int k = 0; k < n; ++k) {
    const DownTaskInfo& t = Tasks[k];
    if (t.State != tsDeleted && t.CheckMode != 2 && EqualNoCase(t.URL, url)) return k + 1;
  }
  return 0;
}

int ProtocolOfUrl(std::string_view url) {
  // Leading blanks are not part of the scheme; the scheme ends at "://".
  size_t b = 0;
  while (b < url.size() && static_cast<unsigned char>(url[b]) <= ' ') ++b;
  url.remove_prefix(b);
  const size_t colon = url.find("://");
  if (colon == std::string_view::npos || colon == 0) return pkUnknown;
  std::string scheme(url.substr(0, colon));
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme == "http") return pkHttp;
  if (scheme == "ftp") return pkFtp;
  if (scheme == "mms" || scheme == "mmst" || scheme == "mmsh" || scheme == "mmsu") return pkMms;
  if (scheme == "rtsp" || scheme == "pnm") return pkRtsp;
  if (scheme == "rtmp" || scheme == "rtmpt" || scheme == "rtmpe") return pkRtmp;
  return pkUnknown;
}

// The trailing blanks belong to the texts, so a comparison with them must include the blanks.
std::string StateTextOf(int32_t state, bool recording) {
  switch (state) {
    case tsRunning:
      return recording ? "Recording ... " : "Ripping ... ";
    case tsFinished:
      return "Rip Finished. ";
    case tsError:
      return "Error.";
    case tsDeleted:
      return "Deleted";
    case tsWaiting:
    case tsQueued:
      return "Waiting ... ";
    case tsMerging:
      return "Merging ... ";
    default:
      return "";
  }
}

std::string TaskStateText(int taskIndex) {
  if (!ValidTaskIndex(taskIndex)) return "";
  const DownTaskInfo& t = Task(taskIndex);
  return StateTextOf(t.State, t.RecordFlag != 0);
}

// Digits must fill the rest of the key: "!12" yields 12, while "!", "!12a" and a number too large
// for int return false. On false, id is 0.
bool LiveKeyId(std::string_view categoryText, int& id) {
  id = 0;
  if (categoryText.size() < 2 || categoryText[0] != '!') return false;
  std::string_view digits = categoryText.substr(1);
  int v = 0;
  auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  // from_chars stops at the first character that does not fit and still reports success, so the
  // end pointer has to be checked too.
  if (r.ec != std::errc() || r.ptr != digits.data() + digits.size()) return false;
  id = v;
  return true;
}

// The caller owns the returned lock and must keep it in a variable, since dropping the result
// unlocks at once. While holding it, the same thread must not call the log functions here that
// lock for themselves, such as AddConnLogLine or ClearConnLog.
std::unique_lock<std::mutex> LockConnLogs() { return std::unique_lock<std::mutex>(connLogMu); }

// Resizing can move the records, so a reference into ConnLogs is valid only while the log lock is
// held. A smaller n drops the last connections' logs.
void ResizeConnLogs(DownTaskInfo& t, size_t n) {
  std::lock_guard<std::mutex> g(connLogMu);
  t.ConnLogs.resize(n);
}

void AddConnLogLine(int taskIndex, int conn, const std::string& text, bool failure) {
  if (!ValidTaskIndex(taskIndex)) return;
  DownTaskInfo& t = Task(taskIndex);
  std::lock_guard<std::mutex> g(connLogMu);
  // Checked under the lock, because ResizeConnLogs may change the number of records at any moment
  // before it.
  if (conn < 1 || conn > static_cast<int>(t.ConnLogs.size())) return;
  SavePellDownLog& log = t.ConnLogs[conn - 1];
  // A start empties a log by zeroing its line count.
  if (log.LineCount >= 0 && static_cast<size_t>(log.LineCount) < log.Lines.size()) {
    // With 40 old lines and LineCount 0, all 40 go before the new line is added. The new
    // generation tells a display that what it has shown is no longer the start of this log.
    log.Lines.resize(log.LineCount);
    log.LogGeneration = ++connLogGenerations;
    log.LastFailureSeq = 0;
    log.LastFailureLine.clear();
  }
  // At 2000 lines the oldest 500 are erased and 1500 stay, so the log has 1501 after this call.
  // The line positions shift, hence the new generation.
  if (log.Lines.size() >= kMaxConnLogLines) {
    // The oldest quarter goes at once (not one line per line added); a display that follows the
    // log reads it anew.
    log.Lines.erase(log.Lines.begin(), log.Lines.begin() + static_cast<std::ptrdiff_t>(log.Lines.size() - kMaxConnLogLines * 3 / 4));
    log.LogGeneration = ++connLogGenerations;
  }
  // Masking happens before the line is stored, so the log, the failure copy and every reader get
  // the masked text.
  log.Lines.push_back(FormatDateTime("hh:nn:ss", Now()) + "|" + MaskSecretsInText(text));
  log.LineCount = static_cast<int32_t>(log.Lines.size());
  if (failure) {
    // The line is kept as a copy, so the last failure can still be reported after trimming has
    // removed it from Lines.
    log.LastFailureSeq = ++connLogFailureSeq;
    log.LastFailureLine = log.Lines.back();
  }
}

namespace {

// The lines of a log that count (LineCount of them); under connLogMu.
size_t ShownLineCount(const SavePellDownLog& log) {
  // Lines may still hold old entries after a start has zeroed LineCount, so readers take the
  // smaller of the two. A negative count is treated as 0.
  return std::min(log.Lines.size(), size_t(std::max(0, log.LineCount)));
}

}  // namespace

// A display that has shown 40 lines passes from = 40 and gets only the newer ones. That holds only
// while the generation from ConnLogMarkOf is unchanged; otherwise it must read from 0 again.
std::vector<std::string> ConnLogLines(int taskIndex, int conn, size_t from) {
  if (!ValidTaskIndex(taskIndex)) return {};
  DownTaskInfo& t = Task(taskIndex);
  std::lock_guard<std::mutex> g(connLogMu);
  if (conn < 1 || conn > static_cast<int>(t.ConnLogs.size())) return {};
  const SavePellDownLog& log = t.ConnLogs[conn - 1];
  const size_t n = ShownLineCount(log);
  if (from >= n) return {};
  return std::vector<std::string>(log.Lines.begin() + static_cast<std::ptrdiff_t>(from),
                                  log.Lines.begin() + static_cast<std::ptrdiff_t>(n));
}

TConnLogMark ConnLogMarkOf(int taskIndex, int conn) {
  if (!ValidTaskIndex(taskIndex)) return {};
  DownTaskInfo& t = Task(taskIndex);
  std::lock_guard<std::mutex> g(connLogMu);
  if (conn < 1 || conn > static_cast<int>(t.ConnLogs.size())) return {};
  const SavePellDownLog& log = t.ConnLogs[conn - 1];
  return {log.LogGeneration, ShownLineCount(log)};
}

// Picks the highest sequence number among the connections: with 8 on connection 1 and 11 on
// connection 2, the line of connection 2 is returned. The text is copied while the lock is held.
std::string LastConnFailureLine(int taskIndex) {
  if (!ValidTaskIndex(taskIndex)) return "";
  DownTaskInfo& t = Task(taskIndex);
  std::lock_guard<std::mutex> g(connLogMu);
  const SavePellDownLog* last = nullptr;
  for (const SavePellDownLog& log : t.ConnLogs)
    if (log.LastFailureSeq > 0 && (!last || log.LastFailureSeq > last->LastFailureSeq)) last = &log;
  return last ? last->LastFailureLine.str() : std::string();
}

// "HTTP/1.1 404 Not Found" is read as name, version, blank and code 404, so the result is true;
// "226 Transfer complete" has a code but returns false. The code must be exactly three digits,
// followed by a blank, "-" or the end, so "5301 x" is no reply line.
bool IsFailureReplyLine(std::string_view line) {
  auto digits3 = [](std::string_view s) {
    return s.size() >= 3 && std::isdigit(static_cast<unsigned char>(s[0])) &&
           std::isdigit(static_cast<unsigned char>(s[1])) && std::isdigit(static_cast<unsigned char>(s[2])) &&
           (s.size() == 3 || s[3] == ' ' || s[3] == '-');
  };
  std::string_view code;
  if (digits3(line)) {
    code = line.substr(0, 3);  // FTP: "530 Login incorrect." or "530-" of a multi-line reply
  } else {
    // A status line: an upper-case protocol name, its version after "/" (not for ICY), a blank
    // and the code.
    size_t k = 0;
    while (k < line.size() && line[k] >= 'A' && line[k] <= 'Z') ++k;
    if (k == 0) return false;
    if (k < line.size() && line[k] == '/') {
      ++k;
      const size_t v = k;
      while (k < line.size() && (std::isdigit(static_cast<unsigned char>(line[k])) || line[k] == '.')) ++k;
      // A slash must be followed by a version, so "HTTP/ 404" is rejected.
      if (k == v) return false;
    }
    if (k >= line.size() || line[k] != ' ') return false;
    std::string_view rest = line.substr(k + 1);
    if (!digits3(rest)) return false;
    code = rest.substr(0, 3);
  }
  return code[0] == '4' || code[0] == '5';
}

void ClearTaskConnLogs(int taskIndex) {
  if (!ValidTaskIndex(taskIndex)) return;
  const DownTaskInfo& t = Task(taskIndex);
  // Logs beyond ThreadCount keep their lines: with 8 records and ThreadCount 3, only connections 1
  // to 3 are emptied.
  const int n = std::min<int>(t.ThreadCount, static_cast<int>(t.ConnLogs.size()));
  for (int c = 1; c <= n; ++c) ClearConnLog(taskIndex, c);
}

void ClearConnLog(int taskIndex, int conn) {
  if (!ValidTaskIndex(taskIndex)) return;
  DownTaskInfo& t = Task(taskIndex);
  std::lock_guard<std::mutex> g(connLogMu);
  if (conn < 1 || conn > static_cast<int>(t.ConnLogs.size())) return;
  SavePellDownLog& log = t.ConnLogs[conn - 1];
  log.Lines.clear();
  log.LineCount = 0;
  // Needed even though the count drops to 0: if the log were refilled with 7 lines before a
  // display that had shown 5 looked again, it would otherwise append only the last two.
  log.LogGeneration = ++connLogGenerations;
  log.LastFailureSeq = 0;
  log.LastFailureLine.clear();
}

int LiveBroadcastIndexById(int id) {
  const int n = LiveBroadcastCount;
  for (int i = 1; i <= n; ++i) {
    const TLiveBroadcaseInfo& b = LiveBroadcasts.Item(i);
    if (b.Status != 3 && b.Id == id) return i;
  }
  return 0;
}

// The result points at the table's own entry, not a copy, so changes made through it change the
// broadcast.
TLiveBroadcaseInfo* LiveBroadcastOfTask(const DownTaskInfo& t) {
  int id = 0;
  if (!LiveKeyId(t.CategoryText, id)) return nullptr;
  const int b = LiveBroadcastIndexById(id);
  return b > 0 ? &LiveBroadcasts.Item(b) : nullptr;
}

// For id 7 the key is "!7", and a list entry "3" counts when task 3 has that CategoryText. Running
// is tested before waiting, so a broadcast with both kinds of task reports 1.
int LiveBroadcastTaskState(int id) {
  const std::string key = "!" + std::to_string(id);
  auto holds = [&](const TSyncStringList& list) {
    for (const auto& s : list.Snapshot()) {
      int k = 0;
      auto r = std::from_chars(s.data(), s.data() + s.size(), k);
      // The index is validated first because Task throws for one that is out of range.
      if (r.ec == std::errc() && k > 0 && ValidTaskIndex(k) && Task(k).CategoryText == key) return true;
    }
    return false;
  };
  // The broadcast's own tasks decide: one running (RunningList) or queued (WaitingQueue) keeps
  // it recording or waiting after another of its recordings stopped.
  if (holds(LiveRunningTaskList) || holds(RunningList)) return 1;
  if (holds(LiveWaitingTaskList) || holds(WaitingQueue)) return 5;
  return 0;
}
