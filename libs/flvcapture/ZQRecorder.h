// The exports of libZQRecorder.so, the HTTP-FLV capture library. It watches one adapter and
// records RTMP streams whose play starts (into record files "*.@@@" that libZQFlv.so turns into
// FLV files) and fetches again the FLV files that this machine requests over HTTP. Reports go to
// one window:
//
//   WM_RECORDER_NOTIFY (32800), wParam:
//     1  the capture failed (the reason is the last error), lParam 0
//     10 a recording started; 11 it ended; 12 it ended after ZQRecorder_DeleteRecord; 13 it was
//        stopped for packet loss ("Packets loss!"); lParam -> TZQItemNotice. 11-13 are sent, so
//        the entry is read before its slot is cleared; the others are posted.
//     14 a new stream is not recorded (no free slot, or URLs wait), lParam 1
//   WM_FLV_FETCH_NOTIFY (32801), wParam:
//     10 a fetch started at the caller's request; 15 a waiting URL's fetch started;
//     11 the URL waits (lParam -> its text); 12 the answer was accepted and the file made;
//     13 the fetch ended with a file; 14 it ended without one (or was deleted);
//     16 the answer was not an FLV file; lParam -> TZQItemNotice (but for 11)
//
// The item behind lParam stays readable as long as the library is loaded.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/Types.h"

constexpr UINT WM_RECORDER_NOTIFY = 32800;
constexpr UINT WM_FLV_FETCH_NOTIFY = 32801;

struct TZQItemNotice {
  int32_t Index = 0;                // slot number, for ZQRecorder_EndRecord / _DeleteRecord
  const char* FileName = nullptr;   // full path of the file, zero-terminated
  std::atomic<uint32_t> Bytes{0};   // payload (recording) or body (fetch) bytes written
};

extern "C" {
int32_t ZQRecorder_SetWndHandle(HWND window);
int32_t ZQRecorder_Startup(const char* folder, const char* adapter, uint32_t netmask, int32_t packetType,
                           const char* host, int32_t capacity);
int32_t ZQRecorder_Halt();
int32_t ZQRecorder_GetInfo();
int32_t ZQRecorder_EndRecord(int32_t kind, int32_t slot);
int32_t ZQRecorder_DeleteRecord(int32_t kind, int32_t slot);
void ZQRecorder_DeleteWaitting(const char* url);
int32_t ZQRecorder_GetLastError(char* buffer, int32_t length);
int32_t ZQRecorder_GetFlvOverHttp(const char* url, int32_t start);
}
