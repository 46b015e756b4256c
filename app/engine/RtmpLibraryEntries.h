// The entry points of the outside RTMP libraries (Keplin, its copies, Vostrel) as the program
// calls them, and what the main thread reads through them while a download runs.
//
// A connection loads its copy of the library, stores the entry points in the task record under
// RtmpEntryLock and clears them under the same lock before it unloads the library; the main thread
// holds the lock while it calls them (the statistics timer here, the stop message). The library's
// progress entries answer at once, so the lock is never held long.
#pragma once

#include <cstdint>

#include "platform/Types.h"

struct DownTaskInfo;

// getrtmp(guard, window, task, resume, live, server address, port, server URL, playpath,
// application, page URL, SWF URL, object encoding, output file, start position ms, 0) -> result:
// 0 the stream ended, 1 failure, 2 the connection ended after media, 3 stopped; it blocks until the
// download ends.
using TGetRtmp = int32_t (*)(uint32_t guard, HWND window, int32_t taskIndex, int32_t resume, int32_t live,
                             const char* serverAddress, int32_t port, const char* serverUrl, const char* playpath,
                             const char* application, const char* pageUrl, const char* swfUrl,
                             const char* objectEncoding, const char* outputFile, int32_t startMs, int32_t reserved);
// Progress, by task index: bytes in the output file, the latest media time written (ms), the
// percentage of the duration, the duration (ms; a live stream's recorded time).
using TGetReceivedSize = int64_t (*)(int32_t taskIndex);
using TGetReceivedTimestamp = int64_t (*)(int32_t taskIndex);
using TGetPercent = int32_t (*)(int32_t taskIndex);
using TGetTotalDuration = int64_t (*)(int32_t taskIndex);
// The reception state (0 idle, 1 connecting, 2 receiving, 3 ended, 4 failed); the server's last
// status text goes into buffer (NUL-terminated, cut to size).
using TGetRTMPRecvDataStatus = int32_t (*)(int32_t taskIndex, char* buffer, int32_t size);

// Reads the task's progress from its loaded library into DownloadedSize, TimePosition, Percent
// and TimeLength, and marks the connection active when more bytes arrived. Nothing when no
// library is loaded for the task. Takes RtmpEntryLock.
void PollRtmpLibraryProgress(int taskIndex);
// The same with the lock held by the caller.
void ReadRtmpLibraryProgress(int taskIndex, DownTaskInfo& t);
