// What the recording library tells its notify window: the WM_COPYDATA records and the message
// numbers. Shared by the library and the programs that load it. Integers are little-endian,
// texts NUL-terminated 8-bit strings in fixed fields.
#pragma once

#include <cstdint>

#include "platform/Types.h"

namespace ravelin {

// WM_COPYDATA kinds (wParam; dwData as noted).
constexpr WPARAM kCopyHttpStream = 107;        // dwData 107: recording started; 110: report only
constexpr ULONG_PTR kHttpStreamReport = 110;
constexpr WPARAM kCopyRtmpStream = 108;        // dwData 108: record request; 111: report only
constexpr ULONG_PTR kRtmpStreamReport = 111;
constexpr WPARAM kCopyFoundUrl = 109;          // a URL text (MMS, RTSP, "rtmpe://")
constexpr WPARAM kCopyTraceText = 201;         // a diagnostic text

constexpr UINT WM_CAPTURE_STOPPED = WM_USER + 57;  // posted when the capture loop has ended
constexpr UINT WM_RECORD_FINISHED = WM_USER + 58;  // posted: wParam task id, lParam state
constexpr UINT WM_RECORD_FAILED = WM_APP + 7;      // sent: wParam 1-based task table index

#pragma pack(push, 1)
struct THttpStreamFoundInfo {
  int32_t Port;
  int32_t SiteMatch;
  int32_t TaskId;
  char Host[300];
  char Path[1300];
  char ContentType[200];
  char Referer[500];
  char Location[500];
  char FileName[100];
  char Cookie[1000];
};
struct TRtmpStreamFoundInfo {
  int32_t ServerPort;
  int32_t LiveFlag;
  int32_t RecordMode;
  int32_t TaskId;
  char TcUrl[500];
  char App[500];
  char PlayPath[500];
  char SwfUrl[1000];
  char PageUrl[500];
  char ObjectEncoding[300];
  char Text[100];
};
#pragma pack(pop)
static_assert(sizeof(THttpStreamFoundInfo) == 3912);
static_assert(sizeof(TRtmpStreamFoundInfo) == 3416);

}  // namespace ravelin
