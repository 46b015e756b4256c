#include "app/ui/main/CaptureControl.h"

#include <cstring>
#include <memory>
#include <mutex>

#include "app/core/CaptureFilters.h"
#include "app/core/Settings.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/core/WindowMessages.h"
#include "app/engine/PageParsers.h"
#include "app/engine/SystemLibraries.h"
#include "app/engine/UrlKinds.h"
#include "app/media/ConvertThread.h"
#include "libs/rtmprecord/RecordGuards.h"
#include "libs/rtmprecord/RecordNotices.h"
#include "platform/Files.h"
#include "platform/Messages.h"
#include "platform/Modules.h"
#include "platform/Strings.h"
#include "platform/Threads.h"
#include "platform/UiHooks.h"

std::vector<TAdapterInfo> Adapters;
int AdapterCount = 0;
int SelectedAdapter = 0;
std::atomic<uint8_t> ProcessingRecordedData{0};
std::atomic<uint8_t> SnifferRunning{0};
std::atomic<uint8_t> CaptureEnded{0};
TCaptureHooks CaptureHooks;

int32_t RavelinGuard() { return ravelin::kStartRecordGuard; }
int32_t QuenmarGuard() { return ravelin::kCreateRtmpFileGuard; }

namespace {

constexpr int kMaxAdapters = 50;
constexpr int kStartRecordTries = 100;

// A text field of a record: up to its first NUL, never past the field.
template <size_t N>
std::string Field(const char (&f)[N]) {
  return std::string(f, strnlen(f, N));
}

// --- The threads -----------------------------------------------------------------------------

class TCaptureUrlThread : public TThread {
 public:
  std::string LibraryFile;
  TAdapterInfo Adapter;
  HWND Notify = 0;

 protected:
  void Execute() override {
    if (!FileExists(LibraryFile) || !Ravelin.Handle || !Ravelin.StartRecord) return;
    int32_t r = -1;
    for (int attempt = 0; attempt < kStartRecordTries; ++attempt) {
      try {
        r = Ravelin.StartRecord(RavelinGuard(), Notify, Adapter.Name.c_str(), Adapter.Netmask, 1, 0,
                                SaveDataMode ? 1 : 0, MaxRecordIdValue);
        break;
      } catch (...) {
        // tried again
      }
    }
    if (r == 1) PostMessage(Notify, WM_STOP_SNIFFER, 1, 0);
  }

 public:
  int32_t MaxRecordIdValue = 0;
};

class TMonitorRtmpSocketThread : public TThread {
 public:
  HWND Notify = 0;

 protected:
  void Execute() override {
    if (Ravelin.Handle && Ravelin.MonitorRtmpSocket) Ravelin.MonitorRtmpSocket(Notify);
  }
};

using TCreateRtmpFile = int32_t (*)(int32_t guard, HWND window, int32_t taskIndex, int32_t, int32_t,
                                    const char* dataFile, const char* outputFile, int32_t);

class TProcessRecordedDataThread : public TThread {
 public:
  int TaskIndex = 0;
  HWND Notify = 0;
  std::string DataFile;  // read on the main thread before the start
  ~TProcessRecordedDataThread() override { ProcessingRecordedData = 0; }

 protected:
  void Execute() override {
    try {
      if (DataFile.empty() || !FileExists(ModuleFileName("Quenmar.dll"))) return;
      HMODULE q = LoadLibrary("Quenmar.dll");
      if (!q) return;
      auto create = reinterpret_cast<TCreateRtmpFile>(GetProcAddress(q, "CreateRtmpFile"));
      if (!create) return;
      const std::string out = DataFile + ".flv";
      create(QuenmarGuard(), Notify, TaskIndex, 0, 0, DataFile.c_str(), out.c_str(), 1);
    } catch (...) {
    }
  }
};

std::mutex threadsMu;
std::unique_ptr<TCaptureUrlThread> captureThread;
std::unique_ptr<TMonitorRtmpSocketThread> listenerThread;
std::unique_ptr<TProcessRecordedDataThread> processThread;

void CaptureState(bool running) {
  if (CaptureHooks.CaptureStateChanged) CaptureHooks.CaptureStateChanged(running);
}

bool AddressListed(const std::string& url, const std::string& matchText = "") {
  return FindTaskByUrl(url, matchText) != 0;
}

void ListFound(TFoundStream row) {
  if (CaptureHooks.StreamFound) CaptureHooks.StreamFound(row);
}

const char* FoundStatus(ULONG_PTR dwData) {
  return dwData == ravelin::kHttpStreamReport || dwData == ravelin::kRtmpStreamReport ? "Found" : "Recording";
}

void AddFoundUrl(const std::string& url) {
  static const char* const kSchemes[] = {"MMS://",  "MMST://",  "MMSU://",  "HTTP://", "FTP://",
                                         "RTSP://", "PNM://",   "RTMPT://", "RTMPE://", "RTMP://"};
  const std::string upper = UpperCase(url);
  bool known = false;
  for (const char* s : kSchemes) known = known || upper.rfind(s, 0) == 0;
  if (!known) return;
  ListFound({MakeFileNameFromUrl(url), url, "", "Found", "", "", ""});
  if (AddressListed(url)) return;
  TAddTaskParams p;
  p.URL = url;
  p.CategoryKey = DefaultCategoryTree;
  p.SaveName = MakeFileNameFromUrl(url);
  p.ThreadCount = 1;
  AddTask(p);
}

void AddFoundHttpStream(const ravelin::THttpStreamFoundInfo& info, ULONG_PTR dwData) {
  const std::string url = WithoutVideoRangeParam(HttpStreamUrl(Field(info.Host), info.Port, Field(info.Path)));
  const std::string type = Field(info.ContentType);
  if (!ShouldCatchStream(type, url) && type != "ICY") return;
  const std::string name = Field(info.FileName);
  ListFound({name.empty() ? MakeFileNameFromUrl(url) : name, url, type, FoundStatus(dwData), Field(info.Referer),
             Field(info.Location), Field(info.Cookie)});
  if (AddressListed(url, type)) return;
  TAddTaskParams p;
  p.URL = url;
  p.CategoryKey = DefaultCategoryTree;
  p.SaveName = MakeFileNameFromUrl(url);
  p.Referer = Field(info.Referer);
  p.Cookie = Field(info.Cookie);
  if (type == "ICY") p.UserAgent = "WinampMPEG/5.0";
  p.ThreadCount = 1;
  AddTask(p);
}

void AddFoundRtmpStream(const ravelin::TRtmpStreamFoundInfo& info, ULONG_PTR dwData) {
  const std::string url = RtmpStreamAddress(Field(info.TcUrl), Field(info.PlayPath), Field(info.SwfUrl),
                                            Field(info.PageUrl), Field(info.ObjectEncoding));
  if (Field(info.TcUrl).empty()) return;
  ListFound({MakeFileNameFromUrl(url), url, "", FoundStatus(dwData), Field(info.PageUrl), "", ""});
  if (AddressListed(url)) return;
  TAddTaskParams p;
  p.URL = url;
  p.StreamKind = skFlashRtmp;
  p.LiveFlag = info.LiveFlag ? 1 : 0;
  p.CategoryKey = DefaultCategoryTree;
  p.SaveName = MakeFileNameFromUrl(url);
  p.ThreadCount = 1;
  AddTask(p);
}

#pragma pack(push, 1)
struct TRtmpStatusRecord {  // kind 200
  int32_t Code;
  int32_t Level;
  int32_t TaskIndex;
  char Text[300];
};
#pragma pack(pop)

}  // namespace

// --- Adapters --------------------------------------------------------------------------------

int ParseAdapterList(const std::string& text) {
  AdapterCount = 0;
  Adapters.clear();
  std::string rest = text;
  while (!rest.empty() && AdapterCount < kMaxAdapters && rest != "<|>") {
    std::string entry;
    const size_t end = rest.find("<|>");
    if (end != std::string::npos) {
      entry = rest.substr(0, end);
      rest = rest.substr(end + 3);
    } else {
      entry = rest;
      rest.clear();
    }
    TAdapterInfo a;
    size_t p1 = entry.find('|');
    a.Name = entry.substr(0, p1);
    std::string netmask;
    if (p1 != std::string::npos) {
      const size_t p2 = entry.find('|', p1 + 1);
      a.Description = entry.substr(p1 + 1, p2 == std::string::npos ? std::string::npos : p2 - p1 - 1);
      if (p2 != std::string::npos) {
        const size_t p3 = entry.find('|', p2 + 1);
        netmask = entry.substr(p2 + 1, p3 == std::string::npos ? std::string::npos : p3 - p2 - 1);
        if (p3 != std::string::npos) a.Address = entry.substr(p3 + 1);
      }
    }
    a.Netmask = StrToIntDef(netmask, 0);
    Adapters.push_back(a);
    ++AdapterCount;
  }
  return AdapterCount;
}

int LoadAdapterList(int) {
  if (!Ravelin.Handle) return -1;
  AdapterCount = 0;
  if (!Ravelin.GetAdapterList) return -1;
  const char* text = Ravelin.GetAdapterList(MainWindowHandle);
  ParseAdapterList(text ? std::string(text) : std::string());
  return 0;
}

int FindAdapterByAddress(const std::string& address) {
  for (int i = 0; i < AdapterCount; ++i)
    if (Adapters[size_t(i)].Address == address) return i + 1;
  return 0;
}

int MaxRecordId() {
  int32_t m = 0;
  for (int i = 1; i <= TaskCount; ++i)
    if (Task(i).RecordId > m) m = Task(i).RecordId;
  return m;
}

std::string CaptureStatusText() {
  if (!SnifferRunning) return "Capture stopped.";
  if (SelectedAdapter >= 1 && SelectedAdapter <= AdapterCount) {
    const TAdapterInfo& a = Adapters[size_t(SelectedAdapter - 1)];
    return "Capturing on " + a.Name + (a.Address.empty() || a.Address == "N/A" ? "" : " (" + a.Address + ")");
  }
  return "Capturing";
}

std::string HttpStreamUrl(const std::string& host, int port, const std::string& path) {
  if (port == 80 || host.find(':') != std::string::npos) return "http://" + host + path;
  return "http://" + host + ":" + std::to_string(port) + path;
}

std::string RtmpStreamAddress(const std::string& tcUrl, const std::string& playPath, const std::string& swfUrl,
                              const std::string& pageUrl, const std::string& objectEncoding) {
  std::string s = tcUrl + "<playpath>" + playPath;
  if (!swfUrl.empty()) s += " <swfUrl>" + swfUrl;
  if (!pageUrl.empty()) s += " <pageUrl>" + pageUrl;
  if (!objectEncoding.empty()) s += " <objectEncoding>" + objectEncoding;
  return s;
}

// --- Handlers --------------------------------------------------------------------------------

LRESULT WMCopyData(WPARAM kind, const COPYDATASTRUCT* cd) {
  if (!cd || (!cd->lpData && cd->cbData)) return 0;
  const char* data = static_cast<const char*>(cd->lpData);
  // Every block is copied out at once and read within its size.
  switch (kind) {
    case 109:
    case 300: {
      AddFoundUrl(std::string(data, strnlen(data, cd->cbData)));
      break;
    }
    case ravelin::kCopyHttpStream: {
      if (cd->cbData < sizeof(ravelin::THttpStreamFoundInfo)) break;
      ravelin::THttpStreamFoundInfo info;
      std::memcpy(&info, data, sizeof info);
      AddFoundHttpStream(info, cd->dwData);
      break;
    }
    case ravelin::kCopyRtmpStream: {
      if (cd->cbData < sizeof(ravelin::TRtmpStreamFoundInfo)) break;
      ravelin::TRtmpStreamFoundInfo info;
      std::memcpy(&info, data, sizeof info);
      AddFoundRtmpStream(info, cd->dwData);
      break;
    }
    case 200: {
      if (cd->cbData < sizeof(TRtmpStatusRecord)) break;
      TRtmpStatusRecord r;
      std::memcpy(&r, data, sizeof r);
      if (r.TaskIndex == 0 || !ValidTaskIndex(r.TaskIndex) || r.TaskIndex > TaskCount) break;
      DownTaskInfo& t = Task(r.TaskIndex);
      if (r.Code == 2) {
        t.Percent = 100;
        break;
      }
      const std::string text = Trim(Field(r.Text));
      if (text.find("NetStream.Play.StreamNotFound") != std::string::npos ||
          text.find("NetStream.Play.StreamDeleted") != std::string::npos)
        t.LiveStream = 1;
      break;
    }
    default:  // 201 (a diagnostic text) and unknown kinds change nothing
      break;
  }
  return 0;
}

void WMCaptureStopped() { CaptureEnded = 1; }

void WMRecordFinished(int32_t recordId, int32_t state) {
  const int i = TaskIndexByRecordId(recordId);
  if (!i) return;
  DownTaskInfo& t = Task(i);
  if (state == 7) {
    if (t.State == tsRunning) --RecordingTaskCount;
    ++ProcessingTaskCount;
    t.State = tsMerging;
    t.StateText = "Processing...";
  } else if (state == 2) {
    if (t.State == tsRunning) --RecordingTaskCount;
    else if (t.State == tsMerging) --ProcessingTaskCount;
    t.State = tsFinished;
    t.Percent = 100;
    t.ConvertState = 0;
    if (Ravelin.Handle && Ravelin.GetLocalNameViaIdinDll) {
      const char* name = Ravelin.GetLocalNameViaIdinDll(MainWindowHandle, t.RecordId);
      // The library names a file of its output folder: one plain name, never a path.
      const std::string n = name ? std::string(name) : std::string();
      if (!n.empty()) {
        t.SaveName = SanitizePathComponent(n);
        t.LocalFile = t.SaveDir + (t.NameFixed ? UrlDirToLocalPath(t.URL) : std::string()) + t.SaveName;
      }
    }
    t.StateText = "Record Finished.";
    RunningList.RemoveAll(std::to_string(i));
    AutoConvertFinishedTask(i);
  }
}

void WMCancelRecording(int taskIndex) {
  if (!ValidTaskIndex(taskIndex) || taskIndex < 1) return;
  DownTaskInfo& t = Task(taskIndex);
  if (!Ravelin.CancelRecordURL) return;
  if (t.State == tsRunning) --RecordingTaskCount;
  Ravelin.CancelRecordURL(MainWindowHandle, t.RecordId);
  t.State = tsStopped;
  t.StateText = "User Cancelled";
  PostMessage(MainWindowHandle, WM_PROCESS_RECORDED_DATA, WPARAM(taskIndex), 0);
}

void WMStartSniffer() {
  if (SnifferRunning) return;
  SelectedAdapter = 0;
  for (int i = 0; i < 6 && LoadAdapterList() != 0; ++i) LoadSystemLibraries();
  if (AdapterCount == 0) {
    if (CaptureHooks.ShowNoAdapter) CaptureHooks.ShowNoAdapter();
    return;
  }
  if (AdapterCount == 1) SelectedAdapter = 1;
  else SelectedAdapter = CaptureHooks.ChooseAdapter ? CaptureHooks.ChooseAdapter(Adapters) : 1;
  if (SelectedAdapter < 1 || SelectedAdapter > AdapterCount) return;
  if (Ravelin.ReadOptionsFromIniFile) {
    const std::string folder = IncludeTrailingPathDelimiter(DefaultDownToPath);
    Ravelin.ReadOptionsFromIniFile(MainWindowHandle, (IncludeTrailingPathDelimiter(AppDir()) + "recordedsites").c_str(),
                                   folder.c_str());
  }
  std::lock_guard<std::mutex> g(threadsMu);
  if (captureThread) captureThread->WaitFor();  // an ended run
  SnifferRunning = 1;
  CaptureEnded = 0;
  captureThread = std::make_unique<TCaptureUrlThread>();
  captureThread->LibraryFile = ModuleFileName("Ravelin.dll");
  captureThread->Adapter = Adapters[size_t(SelectedAdapter - 1)];
  captureThread->Notify = MainWindowHandle;
  captureThread->MaxRecordIdValue = MaxRecordId();
  captureThread->Resume();
  CaptureState(true);
}

void WMStopSniffer(int restart) { StopCapture(restart, " links are recording, continue to stop?"); }

void StopCapture(int restart, const char* question) {
  if (RecordingTaskCount > 0) {
    const std::string q = std::to_string(RecordingTaskCount.load()) + question;
    if (MessageBox(MainWindowHandle, q, "Strevant", MB_YESNO) != IDYES) return;
    for (int i = 1; i <= TaskCount; ++i)
      if (Task(i).State == tsRunning && Task(i).RecordFlag == 1) PostMessage(MainWindowHandle, WM_CANCEL_RECORDING, WPARAM(i), 0);
  }
  if (!Ravelin.Handle) return;
  if (!Ravelin.StopRecord) {
    if (restart == 0) ShowMessage("Error Occured");
    return;
  }
  Ravelin.StopRecord(MainWindowHandle);
  SnifferRunning = 0;
  CaptureState(false);
  if (restart == 1) PostMessage(MainWindowHandle, WM_START_SNIFFER, 1, 0);
}

void WMProcessRecordedData(int taskIndex) {
  if (ProcessingRecordedData || !ValidTaskIndex(taskIndex) || taskIndex < 1) return;
  std::lock_guard<std::mutex> g(threadsMu);
  if (processThread) processThread->WaitFor();
  processThread.reset();
  auto th = std::make_unique<TProcessRecordedDataThread>();
  th->TaskIndex = taskIndex;
  th->Notify = MainWindowHandle;
  if (Ravelin.GetTempFileNameViaIdinDll) {
    const char* name = Ravelin.GetTempFileNameViaIdinDll(MainWindowHandle, Task(taskIndex).RecordId);
    const std::string n = name ? std::string(name) : std::string();
    if (!n.empty()) th->DataFile = IncludeTrailingPathDelimiter(DefaultDownToPath) + "Temp/" + SanitizePathComponent(n);
  }
  ProcessingRecordedData = 1;
  th->Resume();
  processThread = std::move(th);
}

void StartRtmpListener() {
  std::lock_guard<std::mutex> g(threadsMu);
  if (listenerThread) return;
  listenerThread = std::make_unique<TMonitorRtmpSocketThread>();
  listenerThread->Notify = MainWindowHandle;
  listenerThread->Resume();
}

void StopCaptureThreads() {
  if (Ravelin.StopRecord) Ravelin.StopRecord(MainWindowHandle);
  if (Ravelin.StopMonitorRtmpSocket && listenerThread) Ravelin.StopMonitorRtmpSocket();
  std::lock_guard<std::mutex> g(threadsMu);
  for (TThread* t : {static_cast<TThread*>(captureThread.get()), static_cast<TThread*>(listenerThread.get()),
                     static_cast<TThread*>(processThread.get())})
    if (t) t->WaitFor();
  captureThread.reset();
  listenerThread.reset();
  processThread.reset();
  SnifferRunning = 0;
}

void RegisterCaptureMessages(TMainMessageTable& table) {
  table.Register(WM_COPYDATA, [](WPARAM w, LPARAM l) -> LRESULT {
    return WMCopyData(w, reinterpret_cast<const COPYDATASTRUCT*>(l));
  });
  table.Register(WM_CAPTURE_STOPPED, [](WPARAM, LPARAM) -> LRESULT {
    WMCaptureStopped();
    return 0;
  });
  table.Register(WM_RECORD_FINISHED, [](WPARAM w, LPARAM l) -> LRESULT {
    WMRecordFinished(int32_t(w), int32_t(l));
    return 0;
  });
  table.Register(WM_CANCEL_RECORDING, [](WPARAM w, LPARAM) -> LRESULT {
    WMCancelRecording(int(w));
    return 0;
  });
  table.Register(WM_START_SNIFFER, [](WPARAM, LPARAM) -> LRESULT {
    WMStartSniffer();
    return 0;
  });
  table.Register(WM_STOP_SNIFFER, [](WPARAM w, LPARAM) -> LRESULT {
    WMStopSniffer(int(w));
    return 0;
  });
  table.Register(WM_PROCESS_RECORDED_DATA, [](WPARAM w, LPARAM) -> LRESULT {
    WMProcessRecordedData(int(w));
    return 0;
  });
}
