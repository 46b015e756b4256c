// The exports of libZQRecorder.so (see ZQRecorder.h); C calling convention.
#include "libs/flvcapture/ZQRecorder.h"

#include "libs/flvcapture/CaptureLibrary.h"

#define ZQREC_EXPORT extern "C" __attribute__((visibility("default")))

using zqrec::Library;

ZQREC_EXPORT int32_t ZQRecorder_SetWndHandle(HWND window) { return Library().SetWndHandle(window); }
ZQREC_EXPORT int32_t ZQRecorder_Startup(const char* folder, const char* adapter, uint32_t netmask, int32_t packetType,
                                        const char* host, int32_t capacity) {
  return Library().Startup(folder, adapter, netmask, packetType, host, capacity);
}
ZQREC_EXPORT int32_t ZQRecorder_Halt() { return Library().Halt(); }
ZQREC_EXPORT int32_t ZQRecorder_GetInfo() { return 1; }
ZQREC_EXPORT int32_t ZQRecorder_EndRecord(int32_t kind, int32_t slot) { return Library().EndRecord(kind, slot, false); }
ZQREC_EXPORT int32_t ZQRecorder_DeleteRecord(int32_t kind, int32_t slot) {
  return Library().EndRecord(kind, slot, true);
}
ZQREC_EXPORT void ZQRecorder_DeleteWaitting(const char* url) { Library().DeleteWaitting(url); }
ZQREC_EXPORT int32_t ZQRecorder_GetLastError(char* buffer, int32_t length) {
  return Library().GetLastError(buffer, length);
}
ZQREC_EXPORT int32_t ZQRecorder_GetFlvOverHttp(const char* url, int32_t start) {
  return Library().GetFlvOverHttp(url, start);
}
