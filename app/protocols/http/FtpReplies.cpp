#include "app/protocols/http/FtpReplies.h"

#include <exception>

#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/core/TaskView.h"
#include "app/engine/DelvorThread.h"
#include "app/engine/FileUtils.h"
#include "app/engine/PageParsers.h"
#include "app/engine/TextLines.h"
#include "app/engine/UrlKinds.h"
#include "app/protocols/http/FtpSession.h"
#include "platform/Files.h"
#include "platform/Messages.h"
#include "platform/Threads.h"
#include "platform/Strings.h"
#include "platform/Sync.h"

namespace {

// A size text as a number of bytes: a whole, non-negative number, else 0.
int64_t SizeOfText(std::string_view text) {
  int64_t v = 0;
  if (!TryStrToInt64(Trim(text), v) || v < 0) return 0;
  return v;
}

// Removes the first blank-separated field and the blanks after it.
std::string DropField(const std::string& s) {
  const size_t blank = s.find(' ');
  if (blank == std::string::npos) return std::string();
  return TrimLeft(s.substr(blank + 1));
}

std::string FirstField(const std::string& s) {
  const size_t blank = s.find(' ');
  return Trim(blank == std::string::npos ? s : s.substr(0, blank));
}

bool ReadLines(const std::string& path, std::vector<std::string>& lines) {
  TTextLines in = TTextLines::FromFile(path);
  if (!in.Ok()) return false;
  std::string line;
  while (in.Next(line)) lines.push_back(line);
  return true;
}

// The URL the task is fetched from now.
TText& UrlInUse(DownTaskInfo& t) { return t.CurrentURL.empty() ? t.URL : t.CurrentURL; }

// The task's row is expanded, so that its new children show.
void ExpandTaskNode(int taskIndex) {
  Task(taskIndex).NodeExpanded = 1;
  RefreshTaskInList(taskIndex);
}

// The listing of the task's URL is in lines: decide between file and folder.
void ExamineListing(TFtpSession& s, const std::vector<std::string>& lines) {
  const int i = s.Th.TaskIndex;
  DownTaskInfo& t = Task(i);
  const std::string u = UrlInUse(t);

  if (lines.empty() && !u.empty() && u.back() == '/') t.LengthMode = 1;
  for (const auto& l : lines) FtpLog(s, llReply, l);

  if (t.LengthMode == 0) {
    if (lines.size() > 1) {
      t.LengthMode = 1;
    } else if (lines.size() == 1) {
      const std::string l = Trim(lines[0]);
      if (!l.empty() && (l[0] == 'd' || l[0] == 'D')) {
        t.LengthMode = 1;
      } else {
        std::string name, size, date, perms, group;
        bool ok;
        if (!l.empty() && l[0] == '-')
          ok = ParseFtpUnixListLine(l, name, size, date, perms, group);
        else
          ok = ParseFtpDosListLine(l, name, size, date);
        // A line that neither layout reads names nothing, which every URL ends with.
        if (!ok) name.clear();
        // The address names the file with its escapes ("sp%20ace.bin"), the listing as it is.
        std::string plain;
        if (!PercentUnescaped(u, plain)) plain = u;
        if (!EndsText(name, plain)) t.LengthMode = 1;
      }
    }
  }

  if (t.LengthMode == 1) {
    s.FolderListed = 1;
    {
      // Texts of the task that the main thread reads change under the engine's lock.
      TLockGuard g(EngineLock);
      if (t.ParentId == 0) t.FolderLink = u;
      TText& inUse = UrlInUse(t);
      if (inUse.empty() || inUse.back() != '/') inUse += '/';
    }
    t.FileSize = 0;
    const int added = AddFtpListEntryTasks(i, FtpFolderEntries(lines));
    t.FileSize = added;
    ExpandTaskNode(i);
    s.RemoteSize = 0;
    return;
  }

  if (lines.size() == 1) {
    std::string name, size, date, perms, group;
    if (ParseFtpUnixListLine(lines[0], name, size, date, perms, group) && !Trim(name).empty()) {
      if (!perms.empty() && (perms[0] == 'd' || perms[0] == 'D')) {
        s.FolderListed = 1;
        t.LengthMode = 1;
        t.FileSize = 0;
        t.FileSize = AddFtpListEntryTasks(i, {TFtpListEntry{Trim(name), "0", true}});
      } else {
        s.RemoteSize = FtpListLineSize(lines[0]);
      }
    }
  }
  ExpandTaskNode(i);
}

// One child task for entry e of the folder task p (main thread). Returns its index, 0 when none
// was made.
int AddEntryTaskOnMain(int p, const TFtpListEntry& e) {
  const DownTaskInfo& parent = Task(p);
  const std::string base = parent.CurrentURL.empty() ? parent.URL : parent.CurrentURL;
  const std::string name = Trim(e.Name);
  std::string url = (!base.empty() && base.back() == '/') ? base + name : base + "/" + name;
  if (e.Folder && url.back() != '/') url += '/';

  TAddTaskParams a;
  a.URL = url;
  a.CategoryKey = parent.CategoryText;
  a.ParentIndex = p;
  a.ThreadCount = parent.ThreadCount;
  a.SaveDir = parent.SaveDir;
  a.SaveName = MakeFileNameFromUrl(url);
  a.NameFixed = 1;
  a.AutoDownloadUrls = 1;
  a.UseAuthentication = parent.UseAuthentication;
  a.AuthName = parent.AuthName;
  a.AuthPassword = parent.AuthPassword;
  a.Referer = parent.Referer;
  a.LengthMode = e.Folder ? 1 : 0;
  a.FolderLink = e.Folder ? "../" + name + "/" : std::string();
  const int k = AddTaskIndex(a);
  if (k <= 0) return 0;

  DownTaskInfo& c = Task(k);
  // The entries of a folder keep the server's folders below the save folder.
  const std::string local = SaveFolderPath(c.SaveDir, url, true, c.SaveName);
  c.LocalFile = local;
  ForceFolder(ExtractFilePath(local));
  c.FileSize = SizeOfText(e.SizeText);
  c.CheckMode = 0;
  c.ResumeSupported = 1;
  c.RangeCount = 0;
  c.Ranges.clear();
  // It waits at the front of the queue; nothing is posted: the entries start once the folder's
  // connection has ended and the main window looks at the queue again.
  QueueTask(k, tsQueued, 1);
  RecountTaskCounters();
  AddTaskNode(k);
  return k;
}

}  // namespace

TFtpSession::TFtpSession(TDelvorThread& th) : Th(th) {}
TFtpSession::~TFtpSession() = default;

void FtpLog(const TFtpSession& s, int level, const std::string& text) {
  if (ValidTaskIndex(s.Th.TaskIndex)) AddThreadLogLine(s.Th, s.Th.TaskIndex - 1, s.Th.ConnectionNo - 1, level, text);
}

void FtpLogNote(const TFtpSession& s, const std::string& text) {
  if (ValidTaskIndex(s.Th.TaskIndex)) AddConnLogLine(s.Th.TaskIndex, s.Th.ConnectionNo, text, false);
}

int64_t FtpListLineSize(std::string_view line) {
  std::string rest = Trim(line);
  TDateTime when;
  const bool dos = TryStrToDateTime(FirstField(rest), when);
  for (int k = 0; k < (dos ? 2 : 4); ++k) rest = DropField(rest);
  return SizeOfText(FirstField(rest));
}

void OnFtpDisplay(TFtpSession& s, std::string& msg) {
  if (s.DisplayEnabled != 1 || !ValidTaskIndex(s.Th.TaskIndex)) return;
  if (Task(s.Th.TaskIndex).Percent == 100) return;
  const std::string t = Trim(msg);
  if (t.empty()) return;
  if (t[0] == '>') {
    if (UpperCase(Trim(Copy(t, 2, 5))) == "PASS") {
      FtpLog(s, llCommand, "PASS ********");
    } else {
      const std::string line = Trim(Copy(t, 2));
      if (!line.empty()) FtpLog(s, llCommand, line);
    }
  } else if (t[0] == '<') {
    const std::string line = Trim(Copy(t, 2));
    if (!line.empty()) FtpLog(s, llReply, line);
    if (s.FtpPhase == fpSize) {
      const int p = Pos("213 ", UpperCase(t));
      // The size is 64-bit: files above 4 GiB keep their size.
      if (p > 0) s.RemoteSize = SizeOfText(Copy(t, p + 4));
    }
  }
}

void OnFtpRequestDone(TFtpSession& s, TFtpRequest rqType, WORD error) {
  (void)error;
  if (rqType < ftpOpenAsync || rqType > ftpDirAsync) return;
  try {
    if (!ValidTaskIndex(s.Th.TaskIndex)) return;
    const std::string& list = s.ListFileName;
    if (s.FtpPhase == fpPass) {
      if (FileExists(list)) {
        std::vector<std::string> lines;
        if (ReadLines(list, lines))
          for (const auto& l : lines) FtpLog(s, llReply, l);
      }
      DeleteFile(list);
    } else if (s.FtpPhase == fpList) {
      if (!FileExists(list)) return;
      std::vector<std::string> lines;
      if (ReadLines(list, lines)) ExamineListing(s, lines);
      DeleteFile(list);
    }
  } catch (const std::exception&) {
    // What was set so far stands; the run goes on with it.
  }
}

std::vector<TFtpListEntry> FtpFolderEntries(const std::vector<std::string>& lines) {
  std::vector<TFtpListEntry> out;
  for (const auto& raw : lines) {
    const std::string l = Trim(raw);
    if (l.empty()) continue;
    std::string name, size, date, perms, group;
    if (l[0] == 'd' || l[0] == 'D' || l[0] == '-') {
      if (!ParseFtpUnixListLine(l, name, size, date, perms, group) || Trim(name).empty()) continue;
      const bool folder = !perms.empty() && (perms[0] == 'd' || perms[0] == 'D');
      // A folder's own size in a Unix listing is that of its directory record, not of its
      // contents: its task starts at 0, as a DOS folder does, so that it gets listed.
      out.push_back({Trim(name), folder ? "0" : size, folder});
    } else {
      if (!ParseFtpDosListLine(l, name, size, date) || Trim(name).empty()) continue;
      if (UpperCase(size) == "<DIR>")
        out.push_back({Trim(name), "0", true});
      else
        out.push_back({Trim(name), size, false});
    }
  }
  return out;
}

int AddFtpListEntryTasks(int parentIndex, const std::vector<TFtpListEntry>& entries) {
  if (entries.empty()) return 0;
  int added = 0;
  // All entries in one call on the main thread: the queue order is settled before the scheduler
  // looks at the queue again.
  auto addAll = [&] {
    if (!ValidTaskIndex(parentIndex)) return;
    for (const auto& e : entries)
      if (AddEntryTaskOnMain(parentIndex, e) > 0) ++added;
  };
  SynchronizeCall(addAll);
  return added;
}
