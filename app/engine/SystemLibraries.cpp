#include "app/engine/SystemLibraries.h"

#include <cstdio>
#include <mutex>
#include <set>

#include "platform/Files.h"

TRavelinLibrary Ravelin;
TMarrinLibrary Marrin;
TMarrin2Library Marrin2;
TTolvaneLibrary Tolvane;
TJointleLibrary Jointle;

namespace {

// What was reported already: each missing file or entry point is told once per run.
std::mutex g_reportedMu;
std::set<std::string> g_reported;

void ReportOnce(const std::string& key, const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(g_reportedMu);
    if (!g_reported.insert(key).second) return;
  }
  std::fprintf(stderr, "Strevant: %s\n", text.c_str());
}

// Loads one library by name; null (and one line on standard error) when it cannot be loaded.
// With onlyIfPresent a missing file is not even tried.
HMODULE LoadByName(const char* name, bool onlyIfPresent) {
  const std::string file = ModuleFileName(name);
  const bool present = FileExists(file);
  HMODULE h = present || !onlyIfPresent ? LoadLibrary(name) : nullptr;
  if (h) return h;
  if (!present)
    ReportOnce(file, "library " + file + " is missing; its features are off");
  else
    ReportOnce(file, "library " + file + " not loaded (" + ModuleError() + "); its features are off");
  return nullptr;
}

template <typename Fn>
void TakeEntry(HMODULE h, const char* library, const char* symbol, Fn& out) {
  out = GetProc<Fn>(h, symbol);
  if (out) return;
  const std::string file = ModuleFileName(library);
  ReportOnce(file + ":" + symbol, "library " + file + " has no entry point \"" + symbol + "\"; its feature is off");
}

}  // namespace

void LoadSystemLibraries() {
  if (!Ravelin.Handle) {
    Ravelin.Handle = LoadByName("Ravelin.dll", true);
    if (Ravelin.Handle) {
      TakeEntry(Ravelin.Handle, "Ravelin", "ReadOptionsFromIniFile", Ravelin.ReadOptionsFromIniFile);
      TakeEntry(Ravelin.Handle, "Ravelin", "GetUsableIPInfo", Ravelin.GetUsableIPInfo);
      Ravelin.GetRecordedSize = reinterpret_cast<TGetRecordedSize>(GetProcAddress(Ravelin.Handle, "GetRecordedSize"));
      Ravelin.GetTotalSize = reinterpret_cast<TGetTotalSize>(GetProcAddress(Ravelin.Handle, "GetTotalSize"));
      Ravelin.GetRecordPercent = reinterpret_cast<TGetRecordPercent>(GetProcAddress(Ravelin.Handle, "GetRecordPercent"));
      // Looked up at once rather than at each use: the library stays loaded while the program runs.
      Ravelin.StartRecord = reinterpret_cast<TStartRecord>(GetProcAddress(Ravelin.Handle, "StartRecord"));
      Ravelin.StopRecord = reinterpret_cast<TStopRecord>(GetProcAddress(Ravelin.Handle, "StopRecord"));
      Ravelin.CancelRecordURL = reinterpret_cast<TCancelRecordURL>(GetProcAddress(Ravelin.Handle, "CancelRecordURL"));
      Ravelin.GetLocalNameViaIdinDll =
          reinterpret_cast<TGetRecordName>(GetProcAddress(Ravelin.Handle, "GetLocalNameViaIdinDll"));
      Ravelin.GetTempFileNameViaIdinDll =
          reinterpret_cast<TGetRecordName>(GetProcAddress(Ravelin.Handle, "GetTempFileNameViaIdinDll"));
      Ravelin.GetAdapterList = reinterpret_cast<TGetAdapterList>(GetProcAddress(Ravelin.Handle, "GetAdapterList"));
      Ravelin.MonitorRtmpSocket = reinterpret_cast<TMonitorRtmpSocket>(GetProcAddress(Ravelin.Handle, "MonitorRtmpSocket"));
      Ravelin.StopMonitorRtmpSocket =
          reinterpret_cast<TStopMonitorRtmpSocket>(GetProcAddress(Ravelin.Handle, "StopMonitorRtmpSocket"));
    }
  }
  if (!Marrin.Handle) {
    Marrin.Handle = LoadByName("Marrin.dll", false);
    if (Marrin.Handle) TakeEntry(Marrin.Handle, "Marrin", "MD5SumFromChal", Marrin.MD5SumFromChal);
  }
  if (!Marrin2.Handle) {
    Marrin2.Handle = LoadByName("Marrin2.dll", false);
    if (Marrin2.Handle) TakeEntry(Marrin2.Handle, "Marrin2", "GetResponse", Marrin2.GetResponse);
  }
  if (!Tolvane.Handle) {
    Tolvane.Handle = LoadByName("Tolvane.dll", false);
    if (Tolvane.Handle) {
      TakeEntry(Tolvane.Handle, "Tolvane", "getrtmp", Tolvane.getrtmp);
      TakeEntry(Tolvane.Handle, "Tolvane", "StopGetRtmpStream", Tolvane.StopGetRtmpStream);
    }
  }
  if (!Jointle.Handle) {
    Jointle.Handle = LoadByName("Jointle.dll", false);
    if (Jointle.Handle) {
      TakeEntry(Jointle.Handle, "Jointle", "Jointle", Jointle.Jointle);
      TakeEntry(Jointle.Handle, "Jointle", "GetCompletePercent", Jointle.GetCompletePercent);
    }
  }
}

void UnloadSystemLibraries() {
  for (HMODULE h : {Ravelin.Handle, Marrin.Handle, Marrin2.Handle, Tolvane.Handle, Jointle.Handle})
    if (h) FreeLibrary(h);
  Ravelin = {};
  Marrin = {};
  Marrin2 = {};
  Tolvane = {};
  Jointle = {};
}
