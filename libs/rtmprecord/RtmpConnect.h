// The parameters of a captured RTMP session read from the client's connect command and its play
// command: the connect message is joined from its 128-byte chunks and searched for the AMF0
// properties app, swfUrl, tcUrl and pageUrl (and the text argument after objectEncoding); the
// play command gives the stream name. Every copy is bounded by the captured bytes and by the
// field it goes into.
#pragma once

#include <cstddef>
#include <cstdint>

#include "libs/rtmprecord/RecordNotices.h"

namespace ravelin {

struct TConnectParse {
  bool Complete = false;           // the connect message was all there (else nothing is filled)
  bool ObjectEncodingNumber3 = false;  // objectEncoding is the AMF0 number 3
};

// connect: the client payload from the connect chunk's basic header on; play: the client payload
// from the AMF0 string marker of "play" on. Fills the text fields of info (left as they are
// when not found).
TConnectParse ParseConnectAndPlay(const uint8_t* connect, size_t connectLength, const uint8_t* play,
                                  size_t playLength, TRtmpStreamFoundInfo& info);

}  // namespace ravelin
