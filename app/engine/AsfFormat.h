// The ASF (Advanced Systems Format) header: the table of known object GUIDs, a reader that walks
// a header by its objects' sizes, and the check whether a stream has delivered a whole header.
//
// The reader and the check are pure: bytes in, a result record out. They are shared by the
// Windows Media protocols (which read the header a server sends) and by the part joiner (which
// reads it back from the part files), and they trust no size they read: every object must be at
// least 24 bytes and must end inside its parent, so no input makes them loop or read past the
// bytes given.
//
// Layout of what is read (little-endian; offsets from the object's start):
//   every object:        GUID 0-15, size 16-23 (the object's whole length, this header included)
//   Header Object:       object count 24-27, two reserved bytes 28-29, child objects from 30
//   File Properties:     file id 24-39, file size 40-47, creation date 48-55, data packet count
//                        56-63, play duration 64-71 (100 ns), send duration 72-79, preroll 80-87
//                        (ms), flags 88-91 (1 broadcast, 2 seekable), minimum data packet size
//                        92-95, maximum 96-99, maximum bit rate 100-103
//   Stream Properties:   stream type GUID 24-39, error correction type 40-55, time offset 56-63,
//                        type-specific length 64-67, error correction length 68-71, flags 72-73
//                        (stream number in the low 7 bits), reserved 74-77, data from 78
//   Header Extension:    two reserved fields 24-41, data size 42-45, child objects from 46
//   Data Object header:  file id 24-39, total data packets 40-47, reserved 48-49 (50 bytes)
// The "header unit" that stands at the front of every local file of a stream is the Header
// Object followed by the 50-byte Data Object header: Header Object size + 50 bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TDelvorThread;

// --- GUIDs -----------------------------------------------------------------------------------------
// 16 bytes as 32 upper-case hexadecimal digits, first byte first (the order of the file).
std::string AsfGuidText(const uint8_t* guid16);
// True when the text is one of the ASF GUIDs of the known table, in file byte order; case does
// not matter, the text must be exactly 32 digits (no trimming).
bool IsKnownAsfGuid(const std::string& guidText);
bool IsKnownAsfGuid(const uint8_t* guid16);

// The GUIDs the reader and its users need, in file byte order.
extern const std::array<uint8_t, 16> kAsfHeaderObjectGuid;
extern const std::array<uint8_t, 16> kAsfDataObjectGuid;
extern const std::array<uint8_t, 16> kAsfFilePropertiesGuid;
extern const std::array<uint8_t, 16> kAsfStreamPropertiesGuid;
extern const std::array<uint8_t, 16> kAsfHeaderExtensionGuid;
extern const std::array<uint8_t, 16> kAsfSimpleIndexObjectGuid;
extern const std::array<uint8_t, 16> kAsfAudioMediaGuid;
extern const std::array<uint8_t, 16> kAsfVideoMediaGuid;

// --- The header reader -------------------------------------------------------------------------------
constexpr uint32_t kAsfMaxPacketSize = 512000;   // larger packets do not fit the receive buffer
constexpr size_t kAsfDataObjectHeaderSize = 50;  // the Data Object's fixed part
constexpr size_t kAsfFilePropertiesSize = 104;

enum TAsfReadStatus : uint8_t {
  arOk = 0,
  arNoHeader = 1,        // the bytes do not start with the Header Object GUID
  arTruncated = 2,       // the Header Object (or the Data Object header behind it) is cut short
  arMalformed = 3,       // a size or a count that cannot be, or a required object is missing
  arPacketTooLarge = 4,  // the data packet size is above kAsfMaxPacketSize
};

enum TAsfStreamKind : uint8_t { askOther = 0, askAudio = 1, askVideo = 2 };

struct TAsfStreamEntry {
  uint8_t Number = 0;      // 1..127
  uint8_t Kind = askOther;
  size_t Offset = 0;       // of its Stream Properties object, from the start of the header
};

struct TAsfHeaderInfo {
  TAsfReadStatus Status = arNoHeader;
  std::string Error;                 // what was wrong, for the connection log and tests

  uint64_t HeaderObjectSize = 0;     // the Header Object's size field
  uint32_t HeaderObjectCount = 0;    // its count of child objects
  // Header Object size + 50: the length of the header unit (valid when Status is arOk).
  uint64_t HeaderLength = 0;

  size_t FilePropertiesOffset = 0;   // 0 when absent
  std::array<uint8_t, 16> FileId{};
  std::string FileIdText;            // 32 hex digits in file byte order
  uint64_t FileSize = 0;
  uint64_t PacketCount = 0;          // the raw 64-bit count
  bool Broadcast = false;            // the count is all ones: a live stream
  uint64_t PlayDuration = 0;         // 100 ns units
  uint64_t SendDuration = 0;
  uint64_t Preroll = 0;              // ms
  uint32_t Flags = 0;
  uint32_t MinPacketSize = 0;        // the data packet size used throughout
  uint32_t MaxPacketSize = 0;
  uint32_t MaxBitrate = 0;

  std::vector<TAsfStreamEntry> Streams;
  int32_t AudioStreamCount = 0;
  int32_t VideoStreamCount = 0;

  bool HasDataObject = false;        // the Data Object header follows the Header Object
  size_t DataObjectOffset = 0;
  uint64_t DataObjectSize = 0;
  uint64_t DataPacketCount = 0;

  // Milliseconds of play duration, as the task keeps them.
  int64_t DurationMs() const { return static_cast<int64_t>(PlayDuration / 10000); }
};

// Reads the header that starts at data[0]. The Data Object header behind the Header Object is
// read when it is there (HasDataObject); its absence is no error.
TAsfHeaderInfo ReadAsfHeader(const uint8_t* data, size_t size);

// --- Has a stream delivered a whole header? -------------------------------------------------------
// The bytes are what a Windows Media server sent so far: either the header itself from offset 0,
// or MMS-over-HTTP chunks ("$H", 16-bit length L at 2, 8-byte extension with the header flags at
// 9, payload at 12; the next chunk at + L + 4). Flags 0x0C: the whole header in one chunk; 0x04:
// the first of several chunks, 0x00 a middle one, 0x08 the last.
enum TAsfHeaderCheck : uint8_t {
  ahIncomplete = 0,
  ahComplete = 1,
  ahMalformed = 2,  // a size that cannot be, or more chunks than any header takes
};
constexpr int kAsfHeaderChunkSteps = 100;  // chunks walked at most for one header
TAsfHeaderCheck CheckAsfHeaderComplete(const uint8_t* data, size_t count);

// --- The connection's wrappers ----------------------------------------------------------------------
// Reads the header into stream set 1 or 2 of the thread's task: AsfPacketCount (0 and LiveStream
// 1 for a broadcast), TimeLength, AsfPreroll, AsfDataPacketSize and, for start modes 1 and 2,
// the audio and video stream counts; sets the thread's AsfHeaderSeen. A header that cannot be
// read sets the connection's ConnState to 3 and changes nothing else. Returns the reader's
// status.
TAsfReadStatus ParseAsfHeader(TDelvorThread& th, const uint8_t* bytes, int32_t length, int32_t set);
// True when the bytes hold a whole header (CheckAsfHeaderComplete). Malformed bytes fail the
// connection (ConnState 3, WM_QUIT to the socket's window) and give false.
bool HasCompleteAsfHeader(TDelvorThread& th, const uint8_t* bytes, int32_t count);
