// The fixed values that callers of the recording library and of the RTMP file builder pass as
// their first argument; a call with another value is refused.
#pragma once

#include <cstdint>

namespace ravelin {
constexpr int32_t kStartRecordGuard = 0x52564C4E;     // StartRecord
constexpr int32_t kCreateRtmpFileGuard = 0x514E4D52;  // CreateRtmpFile
}  // namespace ravelin
