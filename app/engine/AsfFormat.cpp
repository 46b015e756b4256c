#include "app/engine/AsfFormat.h"

#include <cstring>

#include "app/core/TaskStore.h"
#include "app/engine/DelvorThread.h"
#include "platform/Messages.h"

namespace {

// The known GUIDs in their usual display form; the table texts are these in file byte order.
// 1 top-level objects, 2 header objects, 3 one further GUID, 4 header objects continued,
// 5 header extension objects, 6 stream types, 7 error correction types, 8 reserved GUIDs,
// 9 mutual exclusion types, 10 bandwidth sharing types, 11 payload extension systems.
constexpr const char* kKnownGuids[] = {
    // 1
    "75B22630-668E-11CF-A6D9-00AA0062CE6C",  // Header Object
    "75B22636-668E-11CF-A6D9-00AA0062CE6C",  // Data Object
    "33000890-E5B1-11CF-89F4-00A0C90349CB",  // Simple Index Object
    "D6E229D3-35DA-11D1-9034-00A0C90349BE",  // Index Object
    "FEB103F8-12AD-4C64-840F-2A1D2F7AD48C",  // Media Object Index Object
    "3CB73FD0-0C4A-4803-953D-EDF7B6228F0C",  // Timecode Index Object
    // 2
    "8CABDCA1-A947-11CF-8EE4-00C00C205365",  // File Properties
    "B7DC0791-A9B7-11CF-8EE6-00C00C205365",  // Stream Properties
    "5FBF03B5-A92E-11CF-8EE3-00C00C205365",  // Header Extension
    "86D15240-311D-11D0-A3A4-00A0C90348F6",  // Codec List
    "1EFB1A30-0B62-11D0-A39B-00A0C90348F6",  // Script Command
    "F487CD01-A951-11CF-8EE6-00C00C205365",  // Marker
    "D6E229DC-35DA-11D1-9034-00A0C90349BE",  // Bitrate Mutual Exclusion
    "75B22635-668E-11CF-A6D9-00AA0062CE6C",  // Error Correction
    "75B22633-668E-11CF-A6D9-00AA0062CE6C",  // Content Description
    "D2D0A440-E307-11D2-97F0-00A0C95EA850",  // Extended Content Description
    "2211B3FA-BD23-11D2-B4B7-00A0C955FC6E",  // Content Branding
    "7BF875CE-468D-11D1-8D82-006097C9A2B2",  // Stream Bitrate Properties
    "2211B3FB-BD23-11D2-B4B7-00A0C955FC6E",  // Content Encryption
    "298AE614-2622-4C17-B935-DAE07EE9289C",  // Extended Content Encryption
    // 3
    "FF889EF1-ADEE-40DA-9E71-98704BB928CE",
    // 4
    "2211B3FC-BD23-11D2-B4B7-00A0C955FC6E",  // Digital Signature
    "1806D474-CADF-4509-A4BA-9AABCB96AAE8",  // Padding
    // 5
    "14E6A5CB-C672-4332-8399-A96952065B5A",  // Extended Stream Properties
    "A08649CF-4775-4670-8A16-6E35357566CD",  // Advanced Mutual Exclusion
    "D1465A40-5A79-4338-B71B-E36B8FD6C249",  // Group Mutual Exclusion
    "D4FED15B-88D3-454F-81F0-ED5C45999E24",  // Stream Prioritization
    "A69609E6-517B-11D2-B6AF-00C04FD908E9",  // Bandwidth Sharing
    "7C4346A9-EFE0-4BFC-B229-393EDE415C85",  // Language List
    "C5F8CBEA-5BAF-4877-8467-AA8C44FA4CCA",  // Metadata
    "44231C94-9498-49D1-A141-1D134E457054",  // Metadata Library
    "D6E229DF-35DA-11D1-9034-00A0C90349BE",  // Index Parameters
    "6B203BAD-3F11-48E4-ACA8-D7613DE2CFA7",  // Media Object Index Parameters
    "F55E496D-9797-4B5D-8C8B-604DFE9BFB24",  // Timecode Index Parameters
    "26F18B5D-4584-47EC-9F5F-0E651F0452C9",  // Compatibility
    // 6
    "F8699E40-5B4D-11CF-A8FD-00805F5C442B",  // Audio Media
    "BC19EFC0-5B4D-11CF-A8FD-00805F5C442B",  // Video Media
    "59DACFC0-59E6-11D0-A3AC-00A0C90348F6",  // Command Media
    "B61BE100-5B4E-11CF-A8FD-00805F5C442B",  // JFIF Media
    "35907DE0-E415-11CF-A917-00805F5C442B",  // Degradable JPEG Media
    "91BD222C-F21C-497A-8B6D-5AA86BFC0185",  // File Transfer Media
    "3AFB65E2-47EF-40F2-AC2C-70A90D71D343",  // Binary Media
    // 7
    "20FB5700-5B55-11CF-A8FD-00805F5C442B",  // No Error Correction
    "BFC3CD50-618F-11CF-8BB2-00AA00B4E220",  // Audio Spread
    // 8
    "ABD3D211-A9BA-11CF-8EE6-00C00C205365",  // Reserved 1
    "86D15241-311D-11D0-A3A4-00A0C90348F6",  // Reserved 2
    "4B1ACBE3-100B-11D0-A39B-00A0C90348F6",  // Reserved 3
    "4CFEDB20-75F6-11CF-9C0F-00A0C90349CB",  // Reserved 4
    // 9
    "D6E22A00-35DA-11D1-9034-00A0C90349BE",  // Mutex Language
    "D6E22A01-35DA-11D1-9034-00A0C90349BE",  // Mutex Bitrate
    "D6E22A02-35DA-11D1-9034-00A0C90349BE",  // Mutex Unknown
    // 10
    "AF6060AA-5197-11D2-B6AF-00C04FD908E9",  // Bandwidth Sharing Exclusive
    "AF6060AB-5197-11D2-B6AF-00C04FD908E9",  // Bandwidth Sharing Partial
    // 11
    "399595EC-8667-4E2D-8FDB-98814CE76C1E",  // Payload Extension System Timecode
    "E165EC0E-19ED-45D7-B4A7-25CBD1E28E9B",  // ... File Name
    "D590DC20-07BC-436C-9CF7-F3BBFBF1A4DC",  // ... Content Type
    "1B1EE554-F9EA-4BC8-821A-376B74E4C4B9",  // ... Pixel Aspect Ratio
    "C6BD9450-867F-4907-83A3-C77921B733AD",  // ... Sample Duration
};
static_assert(sizeof(kKnownGuids) / sizeof(kKnownGuids[0]) == 58);

// "75B22630-668E-11CF-A6D9-00AA0062CE6C" -> the 16 bytes as they stand in a file: the first
// three fields least significant byte first, the last eight bytes in their order.
constexpr std::array<uint8_t, 16> GuidBytes(const char* display) {
  auto hex = [](char c) -> int { return c >= 'a' ? c - 'a' + 10 : c >= 'A' ? c - 'A' + 10 : c - '0'; };
  std::array<uint8_t, 16> shown{};
  int n = 0;
  for (const char* p = display; *p && n < 16; ++p) {
    if (*p == '-') continue;
    shown[n++] = static_cast<uint8_t>(hex(p[0]) * 16 + hex(p[1]));
    ++p;
  }
  constexpr int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  std::array<uint8_t, 16> out{};
  for (int i = 0; i < 16; ++i) out[i] = shown[kOrder[i]];
  return out;
}

constexpr std::array<uint8_t, 16> kExtStreamPropertiesGuid = GuidBytes("14E6A5CB-C672-4332-8399-A96952065B5A");

std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

const std::vector<std::string>& KnownGuidTexts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> v;
    for (const char* g : kKnownGuids) {
      const auto b = GuidBytes(g);
      v.push_back(AsfGuidText(b.data()));
    }
    return v;
  }();
  return texts;
}

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t Le64(const uint8_t* p) {
  return static_cast<uint64_t>(Le32(p)) | (static_cast<uint64_t>(Le32(p + 4)) << 32);
}
bool SameGuid(const uint8_t* p, const std::array<uint8_t, 16>& g) {
  return std::memcmp(p, g.data(), 16) == 0;
}

constexpr size_t kObjectHeaderSize = 24;
constexpr size_t kHeaderObjectFixed = 30;
constexpr size_t kStreamPropertiesFixed = 78;
constexpr size_t kHeaderExtensionFixed = 46;
constexpr size_t kExtStreamPropertiesFixed = 88;

class THeaderReader {
 public:
  THeaderReader(const uint8_t* data, size_t size) : d_(data), n_(size) {}

  TAsfHeaderInfo Read() {
    if (n_ < 16 || !SameGuid(d_, kAsfHeaderObjectGuid)) return Fail(arNoHeader, "no ASF header object");
    if (n_ < kHeaderObjectFixed) return Fail(arTruncated, "header object cut short");
    info_.HeaderObjectSize = Le64(d_ + 16);
    info_.HeaderObjectCount = Le32(d_ + 24);
    if (info_.HeaderObjectSize < kHeaderObjectFixed) return Fail(arMalformed, "header object size too small");
    // A header unit must fit the 32-bit length fields it is kept in.
    if (info_.HeaderObjectSize > 0x7FFFFFFFull - kAsfDataObjectHeaderSize)
      return Fail(arMalformed, "header object size too large");
    if (info_.HeaderObjectSize > n_) return Fail(arTruncated, "header object cut short");
    const size_t end = static_cast<size_t>(info_.HeaderObjectSize);
    if (!WalkHeaderChildren(kHeaderObjectFixed, end)) return info_;
    if (info_.FilePropertiesOffset == 0) return Fail(arMalformed, "no file properties object");
    ReadDataObjectHeader(end);
    if (info_.Status == arMalformed) return info_;
    if (info_.MinPacketSize > kAsfMaxPacketSize) return Fail(arPacketTooLarge, "data packet size too large");
    info_.HeaderLength = info_.HeaderObjectSize + kAsfDataObjectHeaderSize;
    info_.Status = arOk;
    return info_;
  }

 private:
  TAsfHeaderInfo Fail(TAsfReadStatus s, const char* why) {
    info_.Status = s;
    info_.Error = why;
    return info_;
  }
  bool FailWalk(TAsfReadStatus s, const char* why) {
    Fail(s, why);
    return false;
  }

  // Walks the objects in [at, end); every one must be at least an object header long and end by
  // `end`. The Header Object's count is not trusted: the sizes decide.
  bool WalkHeaderChildren(size_t at, size_t end) {
    while (at < end) {
      if (end - at < kObjectHeaderSize) return FailWalk(arMalformed, "object header cut short");
      const uint64_t size = Le64(d_ + at + 16);
      if (size < kObjectHeaderSize) return FailWalk(arMalformed, "object size below 24");
      if (size > end - at) return FailWalk(arMalformed, "object runs past its parent");
      const uint8_t* o = d_ + at;
      const size_t osize = static_cast<size_t>(size);
      if (SameGuid(o, kAsfFilePropertiesGuid)) {
        if (!ReadFileProperties(at, osize)) return false;
      } else if (SameGuid(o, kAsfStreamPropertiesGuid)) {
        if (!ReadStreamProperties(at, osize)) return false;
      } else if (SameGuid(o, kAsfHeaderExtensionGuid)) {
        if (!ReadHeaderExtension(at, osize)) return false;
      }
      at += osize;
    }
    return true;
  }

  bool ReadFileProperties(size_t at, size_t size) {
    if (size < kAsfFilePropertiesSize) return FailWalk(arMalformed, "file properties object too small");
    if (info_.FilePropertiesOffset != 0) return FailWalk(arMalformed, "two file properties objects");
    const uint8_t* o = d_ + at;
    info_.FilePropertiesOffset = at;
    std::memcpy(info_.FileId.data(), o + 24, 16);
    info_.FileIdText = AsfGuidText(o + 24);
    info_.FileSize = Le64(o + 40);
    info_.PacketCount = Le64(o + 56);
    // All ones marks a broadcast; servers write it in 64 bits or in the low half only (VLC).
    info_.Broadcast = (info_.PacketCount & 0xFFFFFFFFull) == 0xFFFFFFFFull;
    info_.PlayDuration = Le64(o + 64);
    info_.SendDuration = Le64(o + 72);
    info_.Preroll = Le64(o + 80);
    info_.Flags = Le32(o + 88);
    info_.MinPacketSize = Le32(o + 92);
    info_.MaxPacketSize = Le32(o + 96);
    info_.MaxBitrate = Le32(o + 100);
    // Packets are counted and placed by the 32-bit fields of the task; a count beyond them
    // (other than the broadcast mark) or a packet size of 0 cannot be laid out.
    if (!info_.Broadcast && info_.PacketCount > 0x7FFFFFFFull)
      return FailWalk(arMalformed, "data packet count too large");
    if (info_.MinPacketSize == 0) return FailWalk(arMalformed, "data packet size 0");
    if (info_.Preroll > 0x7FFFFFFFull) return FailWalk(arMalformed, "preroll too large");
    return true;
  }

  bool ReadStreamProperties(size_t at, size_t size) {
    if (size < kStreamPropertiesFixed) return FailWalk(arMalformed, "stream properties object too small");
    const uint8_t* o = d_ + at;
    const uint64_t typeLen = Le32(o + 64);
    const uint64_t ecLen = Le32(o + 68);
    if (kStreamPropertiesFixed + typeLen + ecLen > size)
      return FailWalk(arMalformed, "stream properties data runs past the object");
    TAsfStreamEntry e;
    e.Number = static_cast<uint8_t>(Le16(o + 72) & 0x7F);
    e.Offset = at;
    if (SameGuid(o + 24, kAsfAudioMediaGuid)) e.Kind = askAudio;
    else if (SameGuid(o + 24, kAsfVideoMediaGuid)) e.Kind = askVideo;
    // A stream is counted once, even when an extended stream properties object repeats it.
    for (const auto& s : info_.Streams)
      if (s.Number == e.Number) return true;
    if (e.Kind == askAudio) ++info_.AudioStreamCount;
    if (e.Kind == askVideo) ++info_.VideoStreamCount;
    info_.Streams.push_back(e);
    return true;
  }

  bool ReadHeaderExtension(size_t at, size_t size) {
    if (size < kHeaderExtensionFixed) return FailWalk(arMalformed, "header extension object too small");
    const uint64_t dataSize = Le32(d_ + at + 42);
    if (kHeaderExtensionFixed + dataSize > size)
      return FailWalk(arMalformed, "header extension data runs past the object");
    const size_t begin = at + kHeaderExtensionFixed;
    const size_t end = begin + static_cast<size_t>(dataSize);
    // Only the extended stream properties are of interest inside; the walk checks every size.
    size_t p = begin;
    while (p < end) {
      if (end - p < kObjectHeaderSize) return FailWalk(arMalformed, "object header cut short");
      const uint64_t osize = Le64(d_ + p + 16);
      if (osize < kObjectHeaderSize) return FailWalk(arMalformed, "object size below 24");
      if (osize > end - p) return FailWalk(arMalformed, "object runs past its parent");
      if (SameGuid(d_ + p, kExtStreamPropertiesGuid) && !ReadExtendedStreamProperties(p, static_cast<size_t>(osize))) return false;
      p += static_cast<size_t>(osize);
    }
    return true;
  }

  // An extended stream properties object may end in the stream's own Stream Properties object.
  bool ReadExtendedStreamProperties(size_t at, size_t size) {
    if (size < kExtStreamPropertiesFixed) return FailWalk(arMalformed, "extended stream properties too small");
    const uint8_t* o = d_ + at;
    const uint16_t nameCount = Le16(o + 84);
    const uint16_t extCount = Le16(o + 86);
    size_t p = kExtStreamPropertiesFixed;
    for (uint16_t i = 0; i < nameCount; ++i) {
      if (size - p < 4) return FailWalk(arMalformed, "stream name cut short");
      const size_t len = Le16(o + p + 2);
      if (size - p - 4 < len) return FailWalk(arMalformed, "stream name cut short");
      p += 4 + len;
    }
    for (uint16_t i = 0; i < extCount; ++i) {
      if (size - p < 22) return FailWalk(arMalformed, "payload extension cut short");
      const uint64_t len = Le32(o + p + 18);
      if (size - p - 22 < len) return FailWalk(arMalformed, "payload extension cut short");
      p += 22 + static_cast<size_t>(len);
    }
    if (p == size) return true;
    if (size - p < kObjectHeaderSize || !SameGuid(o + p, kAsfStreamPropertiesGuid))
      return FailWalk(arMalformed, "extended stream properties end in other bytes");
    const uint64_t inner = Le64(o + p + 16);
    if (inner < kObjectHeaderSize || inner > size - p)
      return FailWalk(arMalformed, "object runs past its parent");
    return ReadStreamProperties(at + p, static_cast<size_t>(inner));
  }

  void ReadDataObjectHeader(size_t at) {
    if (n_ - at < kAsfDataObjectHeaderSize || !SameGuid(d_ + at, kAsfDataObjectGuid)) return;
    const uint64_t size = Le64(d_ + at + 16);
    if (size < kAsfDataObjectHeaderSize) {
      Fail(arMalformed, "data object size below 50");
      return;
    }
    info_.HasDataObject = true;
    info_.DataObjectOffset = at;
    info_.DataObjectSize = size;
    info_.DataPacketCount = Le64(d_ + at + 40);
  }

  const uint8_t* d_;
  size_t n_;
  TAsfHeaderInfo info_;
};

}  // namespace

const std::array<uint8_t, 16> kAsfHeaderObjectGuid = GuidBytes("75B22630-668E-11CF-A6D9-00AA0062CE6C");
const std::array<uint8_t, 16> kAsfDataObjectGuid = GuidBytes("75B22636-668E-11CF-A6D9-00AA0062CE6C");
const std::array<uint8_t, 16> kAsfFilePropertiesGuid = GuidBytes("8CABDCA1-A947-11CF-8EE4-00C00C205365");
const std::array<uint8_t, 16> kAsfStreamPropertiesGuid = GuidBytes("B7DC0791-A9B7-11CF-8EE6-00C00C205365");
const std::array<uint8_t, 16> kAsfHeaderExtensionGuid = GuidBytes("5FBF03B5-A92E-11CF-8EE3-00C00C205365");
const std::array<uint8_t, 16> kAsfSimpleIndexObjectGuid = GuidBytes("33000890-E5B1-11CF-89F4-00A0C90349CB");
const std::array<uint8_t, 16> kAsfAudioMediaGuid = GuidBytes("F8699E40-5B4D-11CF-A8FD-00805F5C442B");
const std::array<uint8_t, 16> kAsfVideoMediaGuid = GuidBytes("BC19EFC0-5B4D-11CF-A8FD-00805F5C442B");

std::string AsfGuidText(const uint8_t* guid16) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string s(32, '0');
  for (int i = 0; i < 16; ++i) {
    s[2 * i] = kHex[guid16[i] >> 4];
    s[2 * i + 1] = kHex[guid16[i] & 15];
  }
  return s;
}

bool IsKnownAsfGuid(const std::string& guidText) {
  if (guidText.size() != 32) return false;
  const std::string up = UpperAscii(guidText);
  for (const auto& t : KnownGuidTexts())
    if (t == up) return true;
  return false;
}

bool IsKnownAsfGuid(const uint8_t* guid16) { return IsKnownAsfGuid(AsfGuidText(guid16)); }

TAsfHeaderInfo ReadAsfHeader(const uint8_t* data, size_t size) {
  return THeaderReader(data, size).Read();
}

TAsfHeaderCheck CheckAsfHeaderComplete(const uint8_t* data, size_t count) {
  if (count < 16) return ahIncomplete;
  // The first Header Object GUID.
  size_t g = 0;
  for (;; ++g) {
    if (count - g < 16) return ahIncomplete;
    if (SameGuid(data + g, kAsfHeaderObjectGuid)) break;
  }
  if (count - g < 24) return ahIncomplete;
  const uint64_t size = Le64(data + g + 16);
  if (size < kHeaderObjectFixed || size > 0x7FFFFFFFull - kAsfDataObjectHeaderSize) return ahMalformed;
  const uint64_t unit = size + kAsfDataObjectHeaderSize;
  if (g == 0) return unit <= count ? ahComplete : ahIncomplete;
  if (g < 12 || data[g - 12] != '$' || data[g - 11] != 'H') return ahIncomplete;
  const uint8_t flags = data[g - 3];
  if (flags == 0x0C) return g + unit <= count ? ahComplete : ahIncomplete;
  if (flags != 0x04) return ahIncomplete;
  // A header in several chunks: walk them to the one flagged as the last.
  size_t c = g - 12;
  for (int step = 0; step < kAsfHeaderChunkSteps; ++step) {
    if (count - c < 12) return ahIncomplete;
    if (data[c] != '$' || data[c + 1] != 'H') return ahMalformed;
    const size_t len = Le16(data + c + 2);
    if (len < 8) return ahMalformed;
    if (count - c < len + 4) return ahIncomplete;
    if (data[c + 9] == 0x08) return ahComplete;
    c += len + 4;
    if (c >= count) return ahIncomplete;
  }
  return ahMalformed;
}

TAsfReadStatus ParseAsfHeader(TDelvorThread& th, const uint8_t* bytes, int32_t length, int32_t set) {
  const TAsfHeaderInfo h = ReadAsfHeader(bytes, length > 0 ? static_cast<size_t>(length) : 0);
  DownTaskInfo& t = Task(th.TaskIndex);
  if (h.Status != arOk) {
    if (th.ConnectionNo >= 1 && static_cast<size_t>(th.ConnectionNo) <= t.ConnLogs.size())
      t.ConnLogs[th.ConnectionNo - 1].ConnState = csFailed;
    return h.Status;
  }
  const bool first = set != 2;
  const int32_t count = h.Broadcast ? 0 : static_cast<int32_t>(h.PacketCount);
  if (h.Broadcast) t.LiveStream = 1;
  (first ? t.AsfPacketCount : t.AsfPacketCount2) = count;
  (first ? t.TimeLength : t.TimeLength2) = h.DurationMs();
  (first ? t.AsfPreroll : t.AsfPreroll2) = static_cast<int32_t>(h.Preroll);
  (first ? t.AsfDataPacketSize : t.AsfDataPacketSize2) = static_cast<int32_t>(h.MinPacketSize);
  // Where the first data packet of a local file starts, and the File ID of the index objects
  // that the part join appends (the join is of stream set 1, so set 2 keeps set 1's File ID).
  (first ? t.AsfHeaderLength : t.AsfHeaderLength2) = static_cast<int32_t>(h.HeaderLength);
  if (first) {
    TLockGuard g(EngineLock);
    t.AsfFileId = h.FileIdText;
  }
  if (th.StartMode == 1 || th.StartMode == 2) {
    (first ? t.AsfAudioStreamCount : t.AsfAudioStreamCount2) = h.AudioStreamCount;
    (first ? t.AsfVideoStreamCount : t.AsfVideoStreamCount2) = h.VideoStreamCount;
  }
  th.AsfHeaderSeen = 1;
  return arOk;
}

bool HasCompleteAsfHeader(TDelvorThread& th, const uint8_t* bytes, int32_t count) {
  const TAsfHeaderCheck c = CheckAsfHeaderComplete(bytes, count > 0 ? static_cast<size_t>(count) : 0);
  if (c == ahComplete) return true;
  if (c == ahMalformed) {
    DownTaskInfo& t = Task(th.TaskIndex);
    if (th.ConnectionNo >= 1 && static_cast<size_t>(th.ConnectionNo) <= t.ConnLogs.size())
      t.ConnLogs[th.ConnectionNo - 1].ConnState = csFailed;
    PostMessage(th.SocketWindow, WM_QUIT, 0, 0);
  }
  return false;
}
