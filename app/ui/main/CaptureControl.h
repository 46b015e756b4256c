// Live capture through the recording library `Ravelin` and what its reports become: the adapter
// table, the capture thread (StartRecord with its tries), the local RTMP listener thread, the
// processing of an ended RTMP recording through the outside builder `Quenmar`, and the main
// window's handlers of the library's notices (WM_COPYDATA kinds 107, 108, 109, 200, 201, 300;
// WM_USER+57, +58, +59, +61, +62, +63).
//
// Non-visual: what the capture page shows goes through TCaptureHooks; the handlers run on the
// main thread, the three threads only call the library and post back.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/ui/main/MainMessageTable.h"
#include "platform/Types.h"

struct TAdapterInfo {
  std::string Name;
  std::string Description;
  std::string Address;  // dotted IPv4 text, or "N/A"
  int32_t Netmask = 0;  // as the library prints it
};
extern std::vector<TAdapterInfo> Adapters;
extern int AdapterCount;
extern int SelectedAdapter;       // 1-based; 0 or less: none
extern std::atomic<uint8_t> ProcessingRecordedData;
extern std::atomic<uint8_t> SnifferRunning;
extern std::atomic<uint8_t> CaptureEnded;

// The fixed first arguments both sides of the library calls agree on.
int32_t RavelinGuard();
int32_t QuenmarGuard();

// Fills Adapters from an adapter list text ("name|description|netmask|address<|>" ..., at most
// 50 entries); returns the count.
int ParseAdapterList(const std::string& text);
// From the loaded library's GetAdapterList: 0, or -1 when the library or the export is missing.
int LoadAdapterList(int unused = 0);
int FindAdapterByAddress(const std::string& address);
// The largest RecordId of the tasks in use (0 none).
int MaxRecordId();

// A stream or address that capture reported, as the sniffer page's list shows it: the file
// name as caption, then the URL, content type, status ("Found" for a report, "Recording" when
// the library records it), referring page, location and cookie.
struct TFoundStream {
  std::string Caption;
  std::string Url, ContentType, Status, Referer, Location, Cookie;
};

// What the capture page shows, and the choices it offers; each may stay empty.
struct TCaptureHooks {
  // A reported stream or address that passed the scheme and catch checks (main thread, inside
  // the library's WM_COPYDATA): the sniffer page lists it.
  std::function<void(const TFoundStream&)> StreamFound;
  // Several adapters: the user picks one (1-based index, 0 cancels). Empty: the first one.
  std::function<int(const std::vector<TAdapterInfo>&)> ChooseAdapter;
  // No adapter at all: the adapter window says why.
  std::function<void()> ShowNoAdapter;
  // Capture started (true) or stopped (false): the page's buttons and its status line.
  std::function<void(bool running)> CaptureStateChanged;
};
extern TCaptureHooks CaptureHooks;
// The capture page's status line for the current state.
std::string CaptureStatusText();

// The URL of a found HTTP stream: "http://" + host (+ ":" + port when it is not 80 and the host
// has none) + path.
std::string HttpStreamUrl(const std::string& host, int port, const std::string& path);
// The tagged address of a found RTMP stream that RTMP tasks take.
std::string RtmpStreamAddress(const std::string& tcUrl, const std::string& playPath, const std::string& swfUrl,
                              const std::string& pageUrl, const std::string& objectEncoding);

// The handlers (main thread).
LRESULT WMCopyData(WPARAM kind, const COPYDATASTRUCT* cd);
void WMCaptureStopped();
void WMRecordFinished(int32_t recordId, int32_t state);
void WMCancelRecording(int taskIndex);
void WMStartSniffer();
void WMStopSniffer(int restart);
// The stop itself: with recordings running the question (their count + question) comes first and
// No changes nothing; Yes cancels each recording (WM_USER+59). The sniffer page's "Stop Capture"
// runs it at once with its own question.
void StopCapture(int restart, const char* question);
void WMProcessRecordedData(int taskIndex);
// Ends the capture and the listener threads (program exit, tests): stops them and waits.
void StopCaptureThreads();
// Starts the local RTMP listener thread (the library answers players pointed at this machine).
void StartRtmpListener();

void RegisterCaptureMessages(TMainMessageTable& table);
