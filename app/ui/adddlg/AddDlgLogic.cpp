#include "app/ui/adddlg/AddDlgLogic.h"

#include <algorithm>
#include <mutex>

#include "app/core/Categories.h"
#include "app/core/InterfaceTexts.h"
#include "app/core/Settings.h"
#include "app/core/SizeTexts.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/core/TaskView.h"
#include "app/core/WindowMessages.h"
#include "app/engine/FileUtils.h"
#include "app/engine/UrlKinds.h"
#include "app/engine/UrlSplit.h"
#include "platform/Files.h"
#include "platform/Messages.h"
#include "platform/StringList.h"
#include "platform/Strings.h"
#include "platform/UiHooks.h"

TFlashVideoPageHosts FlashVideoPageHosts;
std::string AddDialogHelpUrl;
std::string FlvHelpUrl;
std::string ConverterDownloadUrl;
TAddDialogHooks AddDialogHooks;

const char* const kStreamKindCaptions[7] = {
    "General File Download",
    "Windows Media Streaming",
    "RealMedia Media Streaming",
    "Apple QuickTime Streaming",
    "MP3 Streaming (Shoutcast, Icecast)",
    "Flash Video Streaming",
    "Flash Video Streaming (RTMP)",
};
const int kStreamKindImages[7] = {33, 39, 40, 31, 41, 66, 66};

const char* const kFlvNotAllowedText =
    "Error: the flv URL is not allowed. More detail, please click the <Online Help> button.";
const char* const kRtmpOnlyText = "Error: This URL can only select <Flash Video Streaming(RTMP)>";
const char* const kWinampAgent = "WinampMPEG/5.0";
const char* const kDefaultUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0; .NET CLR 1.1.4322)";

namespace {

const char* const kClipOrderText = "<Start Time> can not be bigger than <End Time>";
const char* const kInputUrlText = "Please input URL";
const char* const kInputFolderText = "please input save folder";
const char* const kAddFailedText = "Failed to add the URL for downloading.";
const char* const kRunningText = "Downoading the URL, can not update it";
const char* const kStreamsChangedText =
    "You have changed the \"streams\", the URL will be downloaded again, continues?";

bool Has(const std::string& s, const std::string& sub) { return !sub.empty() && s.find(sub) != std::string::npos; }

// The schemes a listed URL must have to become a task: http, ftp, mms, mmst, mmsu, rtsp, pnm.
bool ListUrlAccepted(const std::string& url) { return UrlSchemeCode(Trim(url).c_str()) != 0; }

// The video site's "range=" parameter goes when further parameters follow it.
std::string StripVideoRangeParam(const std::string& url) {
  const std::string& host = KnownSites.VideoHost;
  if (host.empty() || !Has(LowerCase(url), host + "/")) return url;
  const int p = Pos("range=", url);
  if (p == 0) return url;
  const std::string tail = Copy(url, p);
  const int amp = Pos("&", tail);
  if (amp == 0) return url;
  return Copy(url, 1, p - 1) + Copy(tail, amp + 1);
}

void PostToMain(UINT msg) {
  if (MainWindowHandle != 0) PostMessage(MainWindowHandle, msg, 0, 0);
}
void SendToMain(UINT msg) {
  if (MainWindowHandle != 0) SendMessage(MainWindowHandle, msg, 0, 0);
}

void SetStateWithText(int i, int32_t state) {
  DownTaskInfo& t = Task(i);
  t.State = state;
  t.StateText = TaskStateText(i);
}

std::vector<TMirrorInfo> MirrorsOf(const std::vector<std::string>& urls) {
  std::vector<TMirrorInfo> out;
  for (const std::string& u : urls) {
    TMirrorInfo m;
    m.MirrorUrl = u;
    out.push_back(std::move(m));
  }
  return out;
}

struct TLogin {
  int Use = 0;
  std::string Name, Password;
};
TLogin LoginOf(const TAddDialogInput& in) {
  TLogin l;
  if (in.Authentication) {
    l.Use = 1;
    l.Name = in.AuthName;
    l.Password = in.AuthPassword;
  }
  return l;
}

std::string ScheduleOf(const TAddDialogInput& in) {
  return in.Scheduler ? ScheduleDateText(in.PlanYear, in.PlanMonth, in.PlanDay) : std::string();
}

int ConnectionsOf(const TAddDialogInput& in) { return in.StreamKind == skFlash ? 1 : in.PellsQuan; }

void FolderToHistory(const std::string& folder) {
  const std::string f = Trim(folder);
  if (!f.empty()) AddToFolderHistory(IncludeTrailingPathDelimiter(f));
}

// The edit road of OK for task i. Returns the outcome for the dialog.
TOkResult EditTask(const TAddDialogInput& in, int i) {
  TOkResult r;
  DownTaskInfo& t = Task(i);
  const bool feed = t.CategoryText == "16";
  const int categoryId = feed ? ciPodcast : CategoryIdOfComboItem(in.CategoryItem);

  // A running task refuses the user's edits with a word; unedited, the dialog's values are
  // written as for any task, under the engine's lock, since its threads read these fields.
  const bool running = t.State == tsRunning;
  std::unique_lock<TCriticalSection> lock(EngineLock, std::defer_lock);
  if (running && (in.Modified || !lock.try_lock())) {
    ShowMessage(kRunningText);
    r.Close = true;
    return r;
  }

  bool fresh = false;
  if (!feed && in.StreamKind >= 0 && in.StreamKind != t.StreamKind) {
    if (MessageBox(0, kStreamsChangedText, "", MB_YESNO | MB_ICONQUESTION) != IDYES) return r;
    fresh = true;
  }

  const std::string url = Trim(in.Url);
  if (!url.empty() && url != t.URL) t.URL = url;
  const std::string oldSchedule = t.ScheduleText;
  if (!feed && in.StreamKind >= 0) t.StreamKind = static_cast<uint8_t>(in.StreamKind);
  t.SaveDir = IncludeTrailingPathDelimiter(Trim(in.Folder));

  // The name changes only while the task has no data of its own (or is finished).
  if (t.State == tsFinished || t.DownloadedSize <= 0) {
    std::string name = CleanTaskFileName(Trim(in.SaveAsName));
    if (name.empty()) name = CleanTaskFileName(MakeFileNameFromUrl(t.URL));
    t.TypedName = name;
    t.SaveName = name;
  }
  t.LocalFile = TaskLocalPath(t);

  const TLogin login = LoginOf(in);
  t.Memo = in.Memo;
  t.AddedTime = FormatDateTime("yyyy-mm-dd hh:nn:ss", Now());
  t.UseAuthentication = login.Use;
  t.AuthName = login.Name;
  t.AuthPassword = login.Password;
  t.FromTrevisk = in.FromTrevisk ? 1 : 0;

  if (IntToStr(categoryId) != t.CategoryText) {
    const int oldId = StrToIntDef(t.CategoryText, 0);
    t.CategoryText = IntToStr(categoryId);
    SetGroupCategory(i, categoryId);
    if (t.State == tsFinished) {
      UpdateCategoryCounts(oldId);
      UpdateCategoryCounts(categoryId);
    }
  }

  const std::string schedule = ScheduleOf(in);
  t.ScheduleText = schedule;
  t.Referer = Trim(in.Referer);
  t.UserAgent = Trim(in.UserAgent);
  t.ZipPassword = in.ZipPassword;
  t.AutoDownloadUrls = in.AutoDownloadUrls ? 1 : 0;
  t.SplitTagSongs = in.SplitTagSongs ? 1 : 0;
  t.OptimalImageQuality = in.OptimalImageQuality ? 1 : 0;
  // A zip entry's task keeps its byte range in the clip fields: the clip pickers never held it.
  if (t.ZipMemberName.empty()) {
    t.SaveClip = in.SaveClip ? 1 : 0;
    t.ClipStartMs = in.ClipStartMs;
    t.ClipEndMs = in.ClipEndMs;
  }

  const int connections = ClampThreadCount(ConnectionsOf(in));
  if (connections != t.ThreadCount) {
    t.ThreadCount = connections;
    // The connections that run now keep their logs until they end.
    ResizeConnLogs(t, running ? std::max<size_t>(t.ConnLogs.size(), connections) : static_cast<size_t>(connections));
  }

  const std::string key = IntToStr(i);
  if (t.State != tsError) {
    if (!oldSchedule.empty() && schedule.empty()) ScheduledTasks.RemoveAll(key);
    if (oldSchedule.empty() && !schedule.empty()) ScheduledTasks.AddUnique(key);
  } else if (!schedule.empty()) {
    ScheduledTasks.AddUnique(key);
    SetStateWithText(i, tsStopped);
  }

  RepaintThreadTaskNode(i);
  t.ProtocolKind = ProtocolOfUrl(t.URL);
  t.RealMediaStreamingResponse = in.RealMediaStreamingResponse ? 1 : 0;
  t.Mirrors = MirrorsOf(in.Mirrors);
  t.MirrorCount = static_cast<int32_t>(t.Mirrors.size());

  if (in.AtOnce && (t.State == tsStopped || t.State == tsError)) {
    bool queue = true;
    if (fresh) {
      for (int c = 1; c <= static_cast<int>(t.ConnLogs.size()); ++c) ClearConnLog(i, c);
      for (auto& log : t.ConnLogs) {
        log.LineCount = 0;
        log.ConnAttempts = 0;
        log.RetryCount = 0;
      }
      if (AddDialogHooks.ConnectionLogsCleared) AddDialogHooks.ConnectionLogsCleared(i);
      if (!t.ScheduleText.empty()) {
        t.ScheduleText.clear();
        ScheduledTasks.RemoveAll(key);
      }
      // A task whose file cannot be prepared fails visibly instead of waiting to fail.
      if (PrepareLocalFile(i, TPrepareMode::Fresh)) {
        QueueTask(i, tsQueued);
      } else {
        SetStateWithText(i, tsError);
        queue = false;
      }
    } else {
      QueueTask(i, tsWaiting);
    }
    RecountTaskCounters();
    RefreshTaskInList(i);
    if (queue) PostToMain(WM_START_QUEUED_TASKS);
  } else {
    RecountTaskCounters();
    RefreshTaskInList(i);
  }
  if (AddDialogHooks.TaskChanged) AddDialogHooks.TaskChanged(i, false);
  SavePending = 1;
  r.Tasks.push_back(i);
  r.Close = true;
  return r;
}

TOkResult AcceptSingle(const TAddDialogInput& in) {
  TOkResult r;
  const std::string url = Trim(in.Url);
  if (url.empty()) {
    ShowMessage(kInputUrlText);
    r.Focus = TOkFocus::Url;
    return r;
  }
  if (ProtocolOfUrl(url) == pkUnknown) {
    ShowMessage(TxtUrlError);
    return r;
  }
  if (Trim(in.Folder).empty()) {
    ShowMessage(kInputFolderText);
    return r;
  }

  if (in.EditMode == 1) {
    if (!ValidTaskIndex(in.EditTaskIndex)) return r;
    r = EditTask(in, in.EditTaskIndex);
    if (!r.Tasks.empty()) FolderToHistory(in.Folder);
    return r;
  }

  const int k = AddTaskFromDialog(in, CategoryIdOfComboItem(in.CategoryItem), ConnectionsOf(in), ScheduleOf(in));
  if (k < 0) {
    ShowMessage(kAddFailedText);
    return r;
  }
  const int i = k + 1;
  if (AddDialogHooks.TaskChanged) AddDialogHooks.TaskChanged(i, true);
  PostToMain(WM_START_QUEUED_TASKS);
  RefreshTaskInList(i);
  SavePending = 1;
  RepaintCategoryTree();
  SendToMain(WM_SAVE_TASK_LIST);
  FolderToHistory(in.Folder);
  r.Tasks.push_back(i);
  r.Close = true;
  return r;
}

TOkResult AcceptList(const TAddDialogInput& in, const TListProgress& progress) {
  TOkResult r;
  const std::string folder = Trim(in.Folder);
  if (folder.empty()) {
    ShowMessage(kInputFolderText);
    return r;
  }
  const TLogin login = LoginOf(in);
  const std::string schedule = ScheduleOf(in);
  if (progress.HideDialog) progress.HideDialog();
  const int rowCount = static_cast<int>(in.Rows.size());
  const bool longList = rowCount > 50;
  if (longList && progress.Show) progress.Show();

  const std::string categoryKey = IntToStr(CategoryIdOfComboItem(in.CategoryItem));
  const int connections = ConnectionsOf(in);
  for (int row = 0; row < rowCount; ++row) {
    const TUrlListRow& u = in.Rows[row];
    if (!u.Checked || !ListUrlAccepted(u.Url)) continue;
    const std::string url = Trim(u.Url);
    const std::string zipName = Trim(u.ZipName);

    TAddTaskParams p;
    p.URL = url;
    p.StreamKind = static_cast<uint8_t>(StreamKindOfRowImage(u.Image));
    p.CategoryKey = categoryKey;
    p.SaveDir = folder;
    p.SaveName = Trim(u.Name);  // empty: the task store names it from the URL
    p.ThreadCount = connections;
    p.UseAuthentication = login.Use;
    p.AuthName = login.Name;
    p.AuthPassword = login.Password;
    p.UserAgent = Trim(in.UserAgent);
    p.SaveClip = 0;
    if (!zipName.empty()) {
      p.ClipStartMs = u.HasRange ? u.RangeStart : in.ZipRangeStart;
      p.ClipEndMs = u.HasRange ? u.RangeEnd : in.ZipRangeEnd;
    } else {
      p.ClipStartMs = 0;
      p.ClipEndMs = 0;
    }
    p.LengthMode = StartsText("ftp://", url) && !url.empty() && url.back() == '/' ? 1 : 0;
    p.ZipMemberName = zipName;
    p.ZipPassword = in.ZipPassword;
    p.AutoDownloadUrls = in.AutoDownloadUrls ? 1 : 0;
    const int i = AddTaskIndex(p);
    if (i <= 0) break;  // the tasks made so far stay

    DownTaskInfo& t = Task(i);
    t.ScheduleText = schedule;
    t.RealMediaStreamingResponse = 0;
    if (in.AtOnce) {
      QueueTask(i, tsQueued);
    } else if (!schedule.empty()) {
      ScheduledTasks.AddUnique(IntToStr(i));
    }
    RecountTaskCounters();
    RefreshTaskInList(i);
    r.Tasks.push_back(i);
    if (longList && progress.Position) progress.Position(static_cast<int>((row + 1) * 100LL / rowCount));
    if (progress.ProcessMessages) progress.ProcessMessages();
  }
  PostToMain(WM_START_QUEUED_TASKS);
  if (longList && progress.Close) progress.Close();
  SavePending = 1;
  SendToMain(WM_SAVE_TASK_LIST);
  FolderToHistory(in.Folder);
  r.Close = true;
  return r;
}

}  // namespace

// --- Texts ------------------------------------------------------------------------------------

std::string ListRowExtension(std::string_view text) {
  if (text.empty() || text[0] == '/') return "";
  for (size_t k = text.size(); k > 0; --k) {
    const char c = text[k - 1];
    if (c == '/') return "";
    if (c == '.') return std::string(text.substr(k));
  }
  return "";
}

std::string FreeSpaceText(int64_t f) { return TxtDiskFreeSpace + ": " + ByteAmountText(f, ""); }

bool FreeSpaceLabelOf(const std::string& folderText, std::string& label) {
  try {
    const std::string folder = Trim(folderText);
    if (folder.empty()) return false;
    const int64_t f = DiskFreeBytes(folder);
    if (f <= 0) return false;
    label = FreeSpaceText(f);
  } catch (...) {
    label = TxtDiskFreeSpace + ": Error!!!";
  }
  return true;
}

std::string CleanFolderText(std::string_view text) {
  std::string s = Trim(text);
  if (s.empty()) return s;
  if (s.back() != '/') s += '/';
  std::string out;
  for (char c : s) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) continue;
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  return out;
}

std::string CleanSaveAsName(std::string_view text) { return ReplaceFileNameChars("", Trim(text)); }

int64_t ClipTimeMs(int hour, int minute, int second) {
  return (static_cast<int64_t>(hour) * 3600 + minute * 60 + second) * 1000;
}

void ClipMsToHms(int64_t ms, int& hour, int& minute, int& second) {
  const int64_t s = ms / 1000;
  const int64_t h = s / 3600;
  const int64_t m = (s - 3600 * h) / 60;
  hour = static_cast<int>(h);
  minute = static_cast<int>(m);
  second = static_cast<int>(s - 3600 * h - 60 * m);
}

std::string ClipMsText(int64_t ms) {
  int h = 0, m = 0, s = 0;
  ClipMsToHms(ms, h, m, s);
  return IntToStr(h) + ":" + IntToStr(m) + ":" + IntToStr(s);
}

std::string ScheduleDateText(int year, int month, int day) { return Format("%d%02d%02d", year, month, day); }

int StreamKindOfUrl(const std::string& url) {
  int kind = 0;
  try {
    kind = ClassifyUrl(url);
  } catch (...) {
    kind = 0;
  }
  return kind >= 0 && kind <= 6 ? kind : 0;
}

int RowImageOfUrl(const std::string& url) {
  static const int images[7] = {33, 39, 40, 31, 41, 66, -1};
  return images[StreamKindOfUrl(url)];
}

int StreamKindOfRowImage(int image) {
  switch (image) {
    case 39: return 1;
    case 40: return 2;
    case 31: return 3;
    case 41: return 4;
    case 66: return 5;
    default: return 0;
  }
}

// --- Stream-kind check ------------------------------------------------------------------------

bool IsFlashVideoPage(const std::string& url) {
  const std::string u = LowerCase(url);
  const std::string& v = KnownSites.VideoHost;
  const TFlashVideoPageHosts& h = FlashVideoPageHosts;
  if (!v.empty() && (Has(u, v + "/watch?v=") || Has(u, v + "/?v=") || Has(u, v + "/user/"))) return true;
  if (!h.BreakHost.empty() && Has(u, h.BreakHost + "/index/")) return true;
  if (Has(u, h.BreakViewHost)) return true;
  if (!h.FilmHost.empty() && Has(u, h.FilmHost + "/video/")) return true;
  if (!h.LiveVideoHost.empty() && Has(u, h.LiveVideoHost + "/video/")) return true;
  if (!h.GoogleVideoHost.empty() && Has(u, h.GoogleVideoHost + "/url?")) return true;
  return false;
}

TKindCheckResult CheckStreamKindChoice(int kind, const std::string& url) {
  TKindCheckResult r;
  const int protocol = ProtocolOfUrl(Trim(url));
  if (kind == skFlash && !IsFlashVideoPage(url)) {
    r.Result = TKindCheck::FlvPrompt;
    r.Text = kFlvNotAllowedText;
    return r;
  }
  if (kind != skFlashRtmp && protocol == pkRtmp) {
    r.Result = TKindCheck::Message;
    r.Text = kRtmpOnlyText;
    return r;
  }
  if (kind == skFile && protocol != pkHttp && protocol != pkFtp) {
    r.Result = TKindCheck::Message;
    r.Text = TxtNotGeneralFileUrl;
    return r;
  }
  if (kind == skShoutcast) {
    if (protocol != pkHttp) {
      r.Result = TKindCheck::Message;
      r.Text = TxtNotShoutcastUrl;
      return r;
    }
    r.SetWinampAgent = true;
  }
  return r;
}

// --- URL list rows -----------------------------------------------------------------------------

std::vector<TUrlListRow> UrlRowsFromPending() {
  std::vector<TUrlListRow> rows;
  const int n = std::min<int>(PendingUrlCount, static_cast<int>(PendingUrls.size()));
  for (int k = 0; k < n; ++k) {
    const NotifyWinInfo& e = PendingUrls[k];
    TUrlListRow row;
    row.Url = e.Text1;
    row.Extension = ListRowExtension(e.Text1);
    row.Information = e.Text4;
    row.Name = e.Text7;
    row.ZipName = Trim(e.Text2);
    row.Image = RowImageOfUrl(e.Text1);
    int64_t a = 0, b = 0;
    if (TryStrToInt64(e.Text5, a) && TryStrToInt64(e.Text6, b)) {
      row.HasRange = true;
      row.RangeStart = a;
      row.RangeEnd = b;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

void ZipEntryRange(const TDispZipPriview& e, int64_t localDataOffset, int64_t& first, int64_t& last) {
  first = e.LocalHeaderOffset + 1;
  last = e.LocalHeaderOffset + localDataOffset + e.PackedSize;
}

std::vector<int> ZipFileItems(const DownTaskInfo& archive, const std::vector<int>& items) {
  std::vector<int> out;
  for (int k : items) {
    if (k < 0 || k >= static_cast<int>(archive.ZipPreviewItems.size())) continue;
    const TDispZipPriview& e = archive.ZipPreviewItems[k];
    if (e.FileName.empty() || e.FileName.back() == '/') continue;
    out.push_back(k);
  }
  return out;
}

int ZipEntriesToPending(const DownTaskInfo& archive, const std::vector<int>& items,
                        const std::map<int, int64_t>& localDataOffsets) {
  PendingUrls.clear();
  for (int k : ZipFileItems(archive, items)) {
    const auto offset = localDataOffsets.find(k);
    if (offset == localDataOffsets.end()) continue;
    const TDispZipPriview& e = archive.ZipPreviewItems[k];
    int64_t first = 0, last = 0;
    ZipEntryRange(e, offset->second, first, last);
    NotifyWinInfo n;
    n.Text1 = archive.URL;
    n.Text2 = e.FileName;
    n.Text4 = e.FileName;
    n.Text5 = IntToStr(first);
    n.Text6 = IntToStr(last);
    n.Text7 = e.FileName;
    PendingUrls.push_back(std::move(n));
  }
  PendingUrlCount = static_cast<int32_t>(PendingUrls.size());
  return PendingUrlCount;
}

bool UrlRowsFromFile(const std::string& path, std::vector<TUrlListRow>& rows, std::string& message) {
  rows.clear();
  if (!FileExists(path)) {
    message = "Can not find file: " + path;
    return false;
  }
  if (!IsTextFile(path)) {
    message = "Error file: " + path;
    return false;
  }
  TStringList lines;
  try {
    lines.LoadFromFile(path);
  } catch (...) {
    message = "Can not find file: " + path;
    return false;
  }
  for (const std::string& line : lines) {
    TUrlListRow row;
    row.Url = line;
    row.Extension = ListRowExtension(line);
    row.Information = line;
    row.Name = MakeFileNameFromUrl(line);
    rows.push_back(std::move(row));
  }
  return true;
}

int CheckedUrlCount(const std::vector<TUrlListRow>& rows) {
  return static_cast<int>(std::count_if(rows.begin(), rows.end(), [](const TUrlListRow& r) { return r.Checked; }));
}

// --- OK ----------------------------------------------------------------------------------------

int CategoryIdOfComboItem(int item) {
  if (item < 0 || item >= static_cast<int>(CategoryComboMap.size())) return ciDownloaded;
  const int pos = CategoryComboMap[item];
  if (pos < 1 || pos > static_cast<int>(FileCategories.size())) return ciDownloaded;
  return FileCategories[pos - 1].CategoryId;
}

int ComboItemOfCategoryKey(const std::string& key) {
  for (size_t k = 0; k < CategoryComboMap.size(); ++k) {
    const int pos = CategoryComboMap[k];
    if (pos >= 1 && pos <= static_cast<int>(FileCategories.size()) &&
        IntToStr(FileCategories[pos - 1].CategoryId) == key)
      return static_cast<int>(k);
  }
  return -1;
}

int AddTaskFromDialog(const TAddDialogInput& in, int categoryId, int connections, const std::string& scheduleText) {
  const std::string passed = Trim(in.Url);
  const std::string url = UnescapeUrl(StripVideoRangeParam(passed));
  const TLogin login = LoginOf(in);

  TAddTaskParams p;
  p.URL = url;
  p.StreamKind = static_cast<uint8_t>(std::clamp(in.StreamKind, 0, 6));
  p.CategoryKey = IntToStr(categoryId);
  p.Memo = in.Memo;
  p.SaveDir = Trim(in.Folder);
  p.SaveName = Trim(in.SaveAsName);
  // The URL's folders apply as the option says, for an FTP file as for any other address: the
  // file goes where the dialog (and later Properties) show it, in the chosen folder, unless the
  // user asked for the URL folders. An FTP folder keeps the server's tree below the folder, as
  // its entries do.
  const bool ftpFolder = ProtocolOfUrl(passed) == pkFtp && !url.empty() && url.back() == '/';
  p.NameFixed = ftpFolder ? 1 : CreatelocalfolderrefertoURL;
  p.ThreadCount = Pos("?auth=", url) > 0 ? 1 : connections;
  p.UseAuthentication = login.Use;
  p.AuthName = login.Name;
  p.AuthPassword = login.Password;
  p.Referer = Trim(in.Referer);
  p.UserAgent = Trim(in.UserAgent);
  p.SaveClip = in.SaveClip ? 1 : 0;
  p.ClipStartMs = in.ClipStartMs;
  p.ClipEndMs = in.ClipEndMs;
  p.ZipPassword = in.ZipPassword;
  p.FromTrevisk = in.FromTrevisk ? 1 : 0;
  p.AutoDownloadUrls = in.AutoDownloadUrls ? 1 : 0;
  p.SplitTagSongs = in.SplitTagSongs ? 1 : 0;
  p.LengthMode = StartsText("ftp://", url) && url.back() == '/' ? 1 : 0;
  if (in.CapturedHeaderState == 0) {
    p.CapturedHeadersMode = 0;
    p.UserAgent = in.CapturedUserAgent;
    p.Accept = in.CapturedAccept;
    p.AcceptLanguage = in.CapturedAcceptLanguage;
    p.AcceptEncoding = in.CapturedAcceptEncoding;
    p.AcceptCharset = in.CapturedAcceptCharset;
    p.KeepAlive = in.CapturedKeepAlive;
    p.Cookie = in.CapturedCookie;
    p.Connection = in.CapturedConnection;
    p.Referer = in.CapturedReferer;
  }

  int i = 0;
  try {
    i = AddTaskIndex(p);
  } catch (...) {
    i = 0;
  }
  if (i <= 0) return -1;

  DownTaskInfo& t = Task(i);
  t.CheckMode = 0;
  t.TypedName = Trim(in.SaveAsName);
  t.CurrentURL.clear();
  t.ProtocolKind = ProtocolOfUrl(passed);
  t.LiveStream = 0;
  t.ParentId = 0;
  t.OptimalImageQuality = in.OptimalImageQuality ? 1 : 0;
  t.RealMediaStreamingResponse = in.RealMediaStreamingResponse ? 1 : 0;
  t.ScheduleText = scheduleText;
  t.Mirrors = MirrorsOf(in.Mirrors);
  t.MirrorCount = static_cast<int32_t>(t.Mirrors.size());
  t.Ranges.clear();
  t.Ranges2.clear();
  t.RangeCount = 0;
  t.RangeCount2 = 0;

  if (in.OpenMode == 0 || in.OpenMode == 2) {
    if (in.AtOnce)
      QueueTask(i, tsQueued);
    else if (!scheduleText.empty())
      ScheduledTasks.AddUnique(IntToStr(i));
  }
  RecountTaskCounters();
  return i - 1;
}

TOkResult AcceptAddDialog(const TAddDialogInput& in, const TListProgress& progress) {
  if (in.SaveClip && in.ClipStartMs >= in.ClipEndMs) {
    ShowMessage(kClipOrderText);
    TOkResult r;
    r.Focus = TOkFocus::ClipPage;
    return r;
  }
  if (in.OpenMode == 0) return AcceptSingle(in);
  if (in.OpenMode == 2) return AcceptList(in, progress);
  TOkResult r;
  r.Close = true;
  return r;
}

namespace {

bool StartsWithScheme(const std::string& url, std::initializer_list<const char*> schemes) {
  const std::string upper = UpperCase(url);
  for (const char* s : schemes)
    if (upper.rfind(s, 0) == 0) return true;
  return false;
}

}  // namespace

bool SiteButtonAcceptsUrl(const std::string& url) {
  return StartsWithScheme(url, {"HTTP://", "FTP://", "MMST://", "MMSU://", "MMS://", "RTSP://", "RTMP://", "PNM://",
                                "HTTPS://"});
}

bool CheckerButtonAcceptsUrl(const std::string& url) {
  return StartsWithScheme(url, {"HTTP://", "FTP://", "MMST://", "MMSU://", "MMS://", "RTSP://", "PNM://", "HTTPS://"});
}
