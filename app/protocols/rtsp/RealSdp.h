// The session description (SDP) of a Real/Helix DESCRIBE reply read into the task's stream
// table: stream count, per-stream bit rates, packet sizes, preroll, duration, name, MIME type,
// rule count and the type-specific header (a plain "OpaqueData" buffer, or the sub-header that
// the last ASM rule of an "MLTI" buffer names), the live flag, the Base64 title, author and
// copyright, and the media lines that say which RDT header patterns the data will carry.
//
// Pure: text in, a TRealSdp out; the run applies it to the task under EngineLock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/TaskTypes.h"

// Opaque data and type-specific headers larger than this are not stored.
constexpr size_t kMaxRealOpaqueData = 2048;

struct TRealSdp {
  // The table: for start mode 1 built from the description; for modes 2 and 3 the task's own
  // table that the caller passes in (only the per-stream values are refreshed in mode 2).
  std::vector<TRtspStreamInfo> Streams;
  bool StreamCountGiven = false;
  int LiveStream = -1;                 // -1 no "a=LiveStream" line, else its value
  bool HasAudio = false, HasVideo = false, HasData = false, HasApplication = false;
  bool FirstStreamIsVideo = false;
  int64_t LengthMs = -1;               // the largest "a=length:npt=" value, -1 none
  bool TitleSeen = false, AuthorSeen = false, CopyrightSeen = false;
  std::string Title, Author, Copyright;
};

// Reads body (LF or CR LF line ends). startMode is the connection's (1 new, 2 resumed, 3 added
// range); mediaKind the kind of the requested path (Content-Base); sdp.Streams holds the task's
// table on entry for modes 2 and 3.
void ParseRealSdp(std::string_view body, int startMode, int mediaKind, TRealSdp& sdp);

// The header buffer of a decoded "OpaqueData" value: for "MLTI" data the sub-header that the
// last rule maps to, else the buffer itself. False when an MLTI buffer's offsets run past its end.
bool RealTypeSpecificHeader(std::string_view opaque, std::string& header);

// The expected size in bytes: sum over the streams of AvgBitRate / 8 x duration / 1000, where
// duration is the stream's, or with a clip (clipEndMs > 0) min(duration, clipEnd) - clipStart + 1;
// scaled by (100 - percent) / 100. A live stream expects nothing.
int64_t RealExpectedSize(const std::vector<TRtspStreamInfo>& streams, bool live, bool saveClip,
                         int64_t clipStartMs, int64_t clipEndMs, int percent);
