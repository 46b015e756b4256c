// The libraries the main program loads by name from its folder when the main window is first
// shown: the recording library `Ravelin`, the Real challenge libraries `Marrin` and `Marrin2`,
// the outside RTMP library `Tolvane` and the movie building library `Jointle`.
//
// A library that is missing (or an entry point it lacks) leaves its handle and entry points null;
// every caller tests the pointer before the call, and the features that need it stay off. Each
// missing library or entry point is written once to the standard error stream.
//
// The globals are written on the main thread by LoadSystemLibraries before any worker thread runs
// and are read-only afterwards, so worker threads read them without a lock.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Modules.h"
#include "platform/Types.h"

// `Ravelin`: loaded only when its file exists.
using TReadOptionsFromIniFile = int32_t (*)(HWND unused, const char* listFile, const char* outputFolder);
using TGetUsableIPInfo = const char* (*)();
// Progress of a recording, read by the statistics timer; optional, so their absence is not logged.
using TGetRecordedSize = int32_t (*)(HWND unused, int32_t recordId);
using TGetTotalSize = int32_t (*)(HWND unused, int32_t recordId);
using TGetRecordPercent = double (*)(HWND unused, int32_t recordId);
// Capture control and the recordings' names (libs/rtmprecord/Ravelin.cpp).
using TStartRecord = int32_t (*)(int32_t guard, HWND notify, const char* adapter, int32_t netmask, int32_t notifyFound,
                                 int32_t recordFound, int32_t recordMode, int32_t lastTaskId);
using TStopRecord = int32_t (*)(HWND unused);
using TCancelRecordURL = int32_t (*)(HWND unused, int32_t recordId);
using TGetRecordName = const char* (*)(HWND unused, int32_t recordId);
using TGetAdapterList = const char* (*)(HWND unused);
using TMonitorRtmpSocket = int32_t (*)(HWND notify);
using TStopMonitorRtmpSocket = int32_t (*)();
struct TRavelinLibrary {
  HMODULE Handle = nullptr;
  TReadOptionsFromIniFile ReadOptionsFromIniFile = nullptr;
  TGetUsableIPInfo GetUsableIPInfo = nullptr;
  TGetRecordedSize GetRecordedSize = nullptr;
  TGetTotalSize GetTotalSize = nullptr;
  TGetRecordPercent GetRecordPercent = nullptr;
  TStartRecord StartRecord = nullptr;
  TStopRecord StopRecord = nullptr;
  TCancelRecordURL CancelRecordURL = nullptr;
  TGetRecordName GetLocalNameViaIdinDll = nullptr;
  TGetRecordName GetTempFileNameViaIdinDll = nullptr;
  TGetAdapterList GetAdapterList = nullptr;
  TMonitorRtmpSocket MonitorRtmpSocket = nullptr;
  TStopMonitorRtmpSocket StopMonitorRtmpSocket = nullptr;
};
extern TRavelinLibrary Ravelin;

// `Marrin`: the "RealChallenge2" response for a server challenge.
using TMD5SumFromChal = const char* (*)(const char* challenge);
struct TMarrinLibrary {
  HMODULE Handle = nullptr;
  TMD5SumFromChal MD5SumFromChal = nullptr;
};
extern TMarrinLibrary Marrin;

// `Marrin2`: the RN5 authorization response from three challenge texts of up to 100 characters.
using TGetResponse = const char* (*)(const char* challenge1, const char* challenge2, const char* challenge3);
struct TMarrin2Library {
  HMODULE Handle = nullptr;
  TGetResponse GetResponse = nullptr;
};
extern TMarrin2Library Marrin2;

// `Tolvane`: loaded and kept; nothing in the program calls its entry points, so they stay untyped.
struct TTolvaneLibrary {
  HMODULE Handle = nullptr;
  void* getrtmp = nullptr;
  void* StopGetRtmpStream = nullptr;
};
extern TTolvaneLibrary Tolvane;

// `Jointle`: builds a movie from a recorded QuickTime session; the guard is the constant the
// library compares with its own. GetCompletePercent answers 0..100, -1 when no build runs.
using TJointle = int32_t (*)(const char* dialogueFile, const char* dataFile, const char* outputFile, int32_t guard);
using TGetCompletePercent = int32_t (*)();
struct TJointleLibrary {
  HMODULE Handle = nullptr;
  TJointle Jointle = nullptr;
  TGetCompletePercent GetCompletePercent = nullptr;
};
extern TJointleLibrary Jointle;

// Loads the five libraries from the program folder in the order Ravelin, Marrin, Marrin2,
// Tolvane, Jointle and takes their entry points. A library that is already loaded is kept as it
// is. Runs on the main thread.
void LoadSystemLibraries();

// Frees the libraries and clears every handle and entry point (tests; the program keeps them
// until it ends).
void UnloadSystemLibraries();
