#include "libs/rtmprecord/RtmpConnect.h"

#include <cstring>
#include <string_view>

#include "libs/rtmprecord/RecordTexts.h"

namespace ravelin {

namespace {

constexpr size_t kMaxJoined = 1500;

// The text of a 16-bit length at p (big-endian) followed by its bytes, bounded by end.
std::string_view LengthText(const uint8_t* p, const uint8_t* end) {
  if (end - p < 2) return {};
  const size_t n = (size_t(p[0]) << 8) | p[1];
  const size_t have = size_t(end - p - 2);
  return std::string_view(reinterpret_cast<const char*>(p + 2), n < have ? n : have);
}

bool At(const uint8_t* p, const uint8_t* end, const char* text, size_t n) {
  return size_t(end - p) >= n && std::memcmp(p, text, n) == 0;
}

}  // namespace

TConnectParse ParseConnectAndPlay(const uint8_t* connect, size_t connectLength, const uint8_t* play,
                                  size_t playLength, TRtmpStreamFoundInfo& info) {
  TConnectParse r;
  // The connect part: a format-0 chunk on chunk stream 3 carrying an AMF0 command (type 20).
  if (connect && connectLength >= 12 && connect[0] == 3 && connect[7] == 20) {
    const size_t length = (size_t(connect[4]) << 16) | (size_t(connect[5]) << 8) | connect[6];
    if (length + length / 128 + 12 > connectLength) return r;  // the rest is still to come
    uint8_t body[kMaxJoined];
    size_t n = 0, inChunk = 0;
    for (size_t i = 12; i < connectLength && n < kMaxJoined && n < length; ++i) {
      if (inChunk == 128) {  // the one-byte header of the next chunk
        inChunk = 0;
        continue;
      }
      body[n++] = connect[i];
      ++inChunk;
    }
    const uint8_t* end = body + n;
    for (const uint8_t* p = body; p < end; ++p) {
      struct Prop {
        const char* name;
        char* field;
        size_t width;
        bool anyMarker;
      } props[] = {{"app", info.App, sizeof info.App, false},
                   {"swfUrl", info.SwfUrl, sizeof info.SwfUrl, false},
                   {"tcUrl", info.TcUrl, sizeof info.TcUrl, false},
                   {"pageUrl", info.PageUrl, sizeof info.PageUrl, true}};
      for (const Prop& pr : props) {
        const size_t len = std::strlen(pr.name);
        if (!At(p, end, pr.name, len) || end - p < ptrdiff_t(len + 1)) continue;
        if (!pr.anyMarker && p[len] != 2) continue;
        const std::string_view text = LengthText(p + len + 1, end);
        if (!text.empty()) CopyField(pr.field, pr.width, text);
      }
      if (At(p, end, "objectEncoding", 14)) {
        if (At(p + 14, end, "\x00\x40\x08", 3)) r.ObjectEncodingNumber3 = true;
        // The first string argument after a command object that ends with objectEncoding and
        // is followed by a boolean argument.
        if (end - p > 31) {
          const std::string_view text = LengthText(p + 29, end);
          if (!text.empty()) CopyField(info.ObjectEncoding, sizeof info.ObjectEncoding, text);
        }
      }
    }
  }
  r.Complete = true;
  // The play part: join the chunks of the play message (a one-byte header after every 128
  // body bytes; a control chunk of stream 2 standing between them is skipped), then read the
  // stream name.
  if (play && playLength) {
    size_t step = 128;
    if (playLength > 128 && (play[127] == 0xC2 || play[127] == 0xC8)) step = 127;
    uint8_t body[kMaxJoined];
    size_t n = 0, inChunk = 0;
    for (size_t i = 0; i < playLength && n < kMaxJoined;) {
      if (inChunk == step) {
        inChunk = 0;
        if (play[i] == 0xC2) i += 12;  // a one-byte header of stream 2 and its 11 bytes
        else ++i;
        continue;
      }
      body[n++] = play[i++];
      ++inChunk;
    }
    const uint8_t* end = body + n;
    for (const uint8_t* p = body; p < end; ++p) {
      if (!At(p, end, "\x00\x04play", 6)) continue;
      if (end - p > 19) {
        const std::string_view name = LengthText(p + 17, end);
        if (!name.empty()) CopyField(info.PlayPath, sizeof info.PlayPath, name);
      }
      break;
    }
  }
  return r;
}

}  // namespace ravelin
