// The times inside one ASF data packet: read for a recorded stream, rebased in place for a live
// broadcast so that a recording starts at send time 0 and presentation time = preroll. Pure:
// bytes in, the position reached out; every place read or written lies inside the packet bytes
// given, whatever they hold.
//
// Packet layout as read here (little-endian; the packets of these streams carry 0x82 00 00 as
// error-correction bytes 0-2):
//   3  length-type flags; one of the values below, any other is not interpreted
//   4  property flags (taken as: 1-byte stream number, media object number and replicated-data
//      length, 4-byte offset into the media object)
//   then packet length / padding length as the flags say, send time (4, ms), duration (2), and
//   for several payloads a payload-flags byte (payload lengths taken as 2 bytes)
//
//   value  layout                                         send time  first payload header h
//   0x01   several payloads                               5-8        12
//   0x09   several payloads, 1-byte padding length        6-9        13
//   0x11   several payloads, 2-byte padding length        7-10       14
//   0x41   several payloads, 2-byte packet length         7-10       14
//   0x40   one payload, 2-byte packet length              7-10       13
//   0x48   one payload, packet length, 1-byte padding     8-11       14
//   0x50   one payload, packet length, 2-byte padding     9-12       15
//   0x00   one payload, no optional fields                5-8        11
//
//   Payload header at h: stream (h), media object number (h+1), offset into the media object
//   (h+2..h+5), replicated-data length R (h+6), replicated data from h+7. Presentation time:
//   R 8 or 10 -> h+11..h+14 (behind the media object size); R 1 (compressed payload) -> the
//   offset field h+2..h+5; any other R has none. With several payloads each payload's data is
//   preceded by a 2-byte length standing right behind its replicated data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// The time bases of one attempt at a live broadcast (cleared before each attempt).
struct TAsfTimeBases {
  uint8_t BaseTimeTaken = 0;
  uint32_t BaseSendTime = 0;
  uint8_t BasePresTaken = 0;
  uint32_t BasePresTime = 0;
};

struct TAsfPacketTimes {
  bool HasSendTime = false;  // the length-type value was understood (and, live, rebased)
  int64_t Position = 0;      // the send time as a signed 32-bit number: the range's CurPos
  // The largest time written into the packet by the rebasing (ms), -1 when none; the task's
  // TimeLength is raised to it.
  int64_t MaxTime = -1;
};

// Where the send time of a length-type value stands and where the first payload header begins
// False for a value outside the table.
bool AsfPacketLayout(uint8_t lengthType, size_t& sendTimeAt, size_t& firstPayloadAt, bool& severalPayloads);

// Reads the send time of a recorded stream's packet (live = false), or rebases the send time and
// the payloads' presentation times of a live broadcast's packet in place (live = true; unknown
// values are left as they are). A full packet of one payload (0x00, as servers and ffmpeg send
// it) is rebased like the others, so that its times do not jump back to the server's clock in
// the middle of a recording. length is the number of packet bytes received.
TAsfPacketTimes ProcessAsfPacketTimes(uint8_t* packet, size_t length, bool live, int32_t preroll,
                                      TAsfTimeBases& bases);

// The presentation-time bases of a P2P TV attempt, one per key: the value first stored under
// key in this attempt, or -1 when value is the first (it is stored then).
using TAsfKeyedBase = std::function<int64_t(int32_t key, int64_t value)>;

// Rebases a P2P TV packet in place. The send time as a broadcast's (the attempt's first send
// time is 0). Each payload's presentation time is rebased against the base of its key, the
// payload's replicated-data length: the first payload under a key is written as the preroll,
// later ones keep their distance to that first one (below it: FF FF FF FF). The values above
// and 0x08 (one payload, 1-byte padding length, send time at 6-9, payload header at 12) are
// rebased. A presentation time stands in bytes 4-7 of replicated data of 8 bytes or more, or in
// the offset field of a compressed payload (length 1); a payload with other replicated data has
// none, and one with none at all (length 0) ends the packet's rebasing.
TAsfPacketTimes RebaseKeyedPacketTimes(uint8_t* packet, size_t length, int32_t preroll, TAsfTimeBases& bases,
                                       const TAsfKeyedBase& base);
