// The exports of libRavelin.so, loaded by name by both programs. C calling convention, 32-bit
// values; texts stay valid until the next call of the same export.
#include <librtmp/rtmp.h>

#include <cstdint>
#include <string>

#include "libs/rtmprecord/Adapters.h"
#include "libs/rtmprecord/Recorder.h"
#include "libs/rtmprecord/RtmpListener.h"

#define RAVELIN_EXPORT extern "C" __attribute__((visibility("default")))

using ravelin::Recorder;

RAVELIN_EXPORT int32_t StartRecord(int32_t guard, HWND notify, const char* adapter, int32_t netmask,
                                   int32_t notifyFound, int32_t recordFound, int32_t recordMode, int32_t lastTaskId) {
  return Recorder().StartRecord(guard, notify, adapter, netmask, notifyFound, recordFound, recordMode, lastTaskId);
}

RAVELIN_EXPORT int32_t StopRecord(HWND) {
  Recorder().StopRecord();
  return 0;
}

RAVELIN_EXPORT int32_t CancelRecordURL(HWND, int32_t id) {
  Recorder().CancelRecordURL(id);
  return 0;
}

RAVELIN_EXPORT int32_t GetRecordedSize(HWND, int32_t id) { return Recorder().RecordedSize(id); }
RAVELIN_EXPORT int32_t GetTotalSize(HWND, int32_t id) { return Recorder().TotalSize(id); }
RAVELIN_EXPORT double GetRecordPercent(HWND, int32_t id) { return Recorder().RecordPercent(id); }
RAVELIN_EXPORT const char* GetLocalNameViaIdinDll(HWND, int32_t id) { return Recorder().LocalName(id); }
RAVELIN_EXPORT const char* GetTempFileNameViaIdinDll(HWND, int32_t id) { return Recorder().TempName(id); }

RAVELIN_EXPORT int32_t CheckURLNeedDownload(HWND, const char* url, const char* contentType) {
  return Recorder().CheckUrl(url, contentType);
}

RAVELIN_EXPORT int32_t ReadOptionsFromIniFile(HWND, const char* listFile, const char* outputFolder) {
  Recorder().ReadOptions(listFile, outputFolder);
  return 0;
}

RAVELIN_EXPORT const char* GetAdapterList(HWND) {
  static thread_local std::string text;
  text = ravelin::AdapterListText();
  return text.c_str();
}

RAVELIN_EXPORT const char* GetUsableIPInfo() {
  static thread_local std::string text;
  text = ravelin::UsableAddressText();
  return text.c_str();
}

// Runs the local RTMP listener on the calling thread until StopMonitorRtmpSocket.
RAVELIN_EXPORT int32_t MonitorRtmpSocket(HWND) { return ravelin::Listener().Run(); }
RAVELIN_EXPORT int32_t StopMonitorRtmpSocket() {
  ravelin::Listener().Stop();
  return 0;
}

// A test entry: an RTMP session record without a socket and one packet read on it (which fails).
RAVELIN_EXPORT int32_t AnalyseRtmp() {
  RTMP r;
  RTMP_Init(&r);
  RTMPPacket p{};
  RTMP_ReadPacket(&r, &p);
  RTMPPacket_Free(&p);
  return 0;
}

RAVELIN_EXPORT int32_t CheckWinpcap() { return 0; }
RAVELIN_EXPORT int32_t GetRecordedTimestamp() { return 0; }
RAVELIN_EXPORT int32_t GetTotalDuration() { return 0; }
