// RTMP downloads through the outside RTMP libraries (stream kind 6: rtmp, rtmpt and rtmpe
// addresses). The system speaks no RTMP itself: RtmpDllDownloadRun loads the task's copy of the
// library from the program folder, hands it the address's parts and the local file through its
// blocking getrtmp, judges the result and retries. While getrtmp runs, the main thread reads the
// library's progress and may stop it through the task's entry-point fields
// (app/engine/RtmpLibraryEntries.h).
//
// The task address carries its connection parameters as tagged text after the server address:
//   rtmp://host[:port]/app<playpath>stream <swfUrl>player <pageUrl>page <objectEncoding>3
#pragma once

#include <string>

class TDelvorThread;
struct DownTaskInfo;

// Connection log texts.
extern const char* const kRtmpFailedText;     // "Failed to download rtmp stream"
extern const char* const kRtmpRetryText;      // "Download rtmp stream failed"
extern const char* const kRtmpCancelledText;  // "User Cancelled"
extern const char* const kRtmpErrorText;      // "Error occured"

// What the library is given of a task address.
struct TRtmpAddress {
  std::string ServerUrl;       // the address before "<playpath>" (the whole address without tags)
  std::string Host;
  int Port = 1935;
  std::string Application;     // the server URL's path after the host ("" without tags)
  std::string Playpath, SwfUrl, PageUrl, ObjectEncoding;
};
// Takes the tags off the address: each of "<objectEncoding>", "<pageUrl>", "<swfUrl>" gives the
// trimmed text after it and is cut off with it; "<playpath>" splits the rest into the server URL
// and the playpath. Host, port (1935 when none or no number) and application come from the server
// URL; an address without tags gives host and port only (the library reads the rest from it).
TRtmpAddress ParseRtmpTaskUrl(const std::string& url);

// The first IPv4 address of host as "a.b.c.d"; "" when the name cannot be resolved.
std::string ResolveHostAddress(const std::string& host);

// The library file of a RtmpLibVariant (1 "Keplin.dll", 2 "Vostrel.dll", 3..8 "Keplina.dll" ..
// "Keplinf.dll", copies of Keplin); "" for any other value.
std::string RtmpLibraryFile(int variant);

// getrtmp's results.
enum : int { rtmpEnded = 0, rtmpFailed = 1, rtmpBroken = 2, rtmpCancelled = 3 };
// Whether a result ends the attempt successfully, from the task's progress fields: 0 when Percent
// is 95 or more; 2 for a live task with a TimeLength, or with a TimePosition and no TimeLength;
// 3 (stopped by the user); never for 1 or for a result the library does not define.
bool RtmpResultSucceeded(int result, const DownTaskInfo& t);

// Runs the connection until it ends (the connection thread of an RTMP task). True when the
// download ended successfully or was stopped by the user.
bool RtmpDllDownloadRun(TDelvorThread& th);

// Installs RtmpDllDownloadRun as the driver's entry for RTMP tasks.
void InstallRtmpDllDownload();
