// The exports of libZQFlv.so, the FLV building library: a record file of captured RTMP data (see
// FlvBuilder.h) becomes an FLV file on a thread per build, and the caller polls the build's
// counters by item index (0-8). C calling convention.
//
//   ZQFlv_InitDll(window);                     once
//   int i = ZQFlv_Start(source, destination);  -2 bad texts, -1 no free item or no thread
//   ... ZQFlv_DisposeBytes(i) / ZQFlv_TotalBytes(i), until ZQFlv_IsBuildFinish(i) == 1
//   ZQFlv_MakeBytes(i), ZQFlv_GetNewFileName(i, buffer of 260), ZQFlv_GetID(i)
//   ZQFlv_InitItem(i);                         frees the item
//
// An index outside 0-8 reads as 0 and changes nothing.
#pragma once

#include <cstdint>

#include "platform/Types.h"

extern "C" {
void ZQFlv_InitDll(HWND window);
int32_t ZQFlv_Start(const char* source, const char* destination);
int32_t ZQFlv_GetID(int32_t item);
int32_t ZQFlv_MakeBytes(int32_t item);
int32_t ZQFlv_DisposeBytes(int32_t item);
int32_t ZQFlv_TotalBytes(int32_t item);
int32_t ZQFlv_IsBuildFinish(int32_t item);
void ZQFlv_GetNewFileName(int32_t item, char* buffer);
int32_t ZQFlv_InitItem(int32_t item);
}
