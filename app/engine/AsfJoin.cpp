#include "app/engine/AsfJoin.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/engine/AsfFormat.h"
#include "app/engine/TaskDriver.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/Streams.h"
#include "platform/Sync.h"

// Simple Index Object, as appended (integers little-endian):
//   0 16  object GUID 33000890-E5B1-11CF-89F4-00A0C90349CB
//  16  8  object size 62
//  24 16  File ID (AsfFileId)
//  40  8  index entry time interval 10000 (1 ms in 100-ns units)
//  48  4  maximum packet count 1
//  52  4  index entries count 1
//  56  4  entry 1: packet number 0
//  60  2  entry 1: packet count 1

namespace {

constexpr size_t kKeyOffset = 30;
constexpr size_t kKeySize = 14;
constexpr int64_t kBufferTarget = 1024 * 1024;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

void PutLe(uint8_t* p, uint64_t v, int bytes) {
  for (int k = 0; k < bytes; ++k) p[k] = static_cast<uint8_t>(v >> (8 * k));
}

bool BeginsDataPacket(const uint8_t* p) { return p[0] == 0x82 && p[1] == 0x00 && p[2] == 0x00; }

}  // namespace

std::array<uint8_t, 16> AsfFileIdBytes(const std::string& hex) {
  std::array<uint8_t, 16> id{};
  for (size_t k = 0; k < id.size(); ++k) {
    const int hi = 2 * k < hex.size() ? HexValue(hex[2 * k]) : 0;
    const int lo = 2 * k + 1 < hex.size() ? HexValue(hex[2 * k + 1]) : 0;
    id[k] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return id;
}

// --- The part reader -------------------------------------------------------------------------------

TAsfPartJoiner::TAsfPartJoiner(const TAsfJoinLayout& layout) : layout_(layout) {
  const int64_t p = std::clamp<int64_t>(layout_.PacketSize, kAsfJoinMinPacketSize, kAsfMaxPacketSize);
  layout_.PacketSize = static_cast<int32_t>(p);
  if (layout_.HeaderLength < 0) layout_.HeaderLength = 0;
  // ASF numbers its streams 1 to 127.
  layout_.VideoStreamCount = std::clamp(layout_.VideoStreamCount, 0, 127);
  buffer_.resize(static_cast<size_t>(std::max<int64_t>(1, kBufferTarget / p) * p));
  confirm_.resize(static_cast<size_t>(p));
}

void TAsfPartJoiner::LoadOutputKeys(TStream& out, int64_t end) {
  keys_.clear();
  const int64_t p = layout_.PacketSize;
  // Backwards from the end, packet by packet, over the packets that lie after the header.
  for (int64_t pos = end - p; pos >= layout_.HeaderLength && keys_.size() < kAsfDuplicateSearchDepth; pos -= p) {
    TOutputKey k;
    k.Position = pos;
    if (out.Seek(pos + kKeyOffset, soBeginning) != pos + static_cast<int64_t>(kKeyOffset))
      throw EReadError("Cannot seek in the joined file");
    out.ReadBuffer(k.Key.data(), kKeySize);
    keys_.push_back(k);
  }
}

bool TAsfPartJoiner::IsDuplicate(TStream& out, const uint8_t* packet) {
  const int64_t rest = layout_.PacketSize - static_cast<int64_t>(kKeyOffset);
  for (const TOutputKey& k : keys_) {
    if (memcmp(packet + kKeyOffset, k.Key.data(), kKeySize) != 0) continue;
    // Payload bytes repeat in real streams (a still picture codes alike): the rest of the packet
    // from the same offset must match too, or a packet the output lacks would be dropped.
    if (out.Seek(k.Position + kKeyOffset, soBeginning) != k.Position + static_cast<int64_t>(kKeyOffset))
      throw EReadError("Cannot seek in the joined file");
    out.ReadBuffer(confirm_.data(), rest);
    if (memcmp(packet + kKeyOffset, confirm_.data(), static_cast<size_t>(rest)) == 0) return true;
  }
  return false;
}

TAsfPartJoiner::TPartResult TAsfPartJoiner::AppendPart(TStream& out, TStream& part) {
  TPartResult r;
  const int64_t p = layout_.PacketSize;
  const int64_t size = part.Size();
  const int64_t packets = size / p;
  r.TrailingBytes = size - packets * p;
  const int64_t end = out.Size();
  LoadOutputKeys(out, end);
  if (part.Seek(0, soBeginning) != 0) throw EReadError("Cannot seek in a stream part");
  // The search phase: leading packets that the output holds are dropped. The packet that ends
  // the search is the first one appended; from it on the rest of the part is copied as it is.
  const int64_t perChunk = static_cast<int64_t>(buffer_.size()) / p;
  int64_t start = packets;
  for (int64_t done = 0; done < packets && start == packets;) {
    const int64_t n = std::min(perChunk, packets - done);
    part.ReadBuffer(buffer_.data(), n * p);
    for (int64_t k = 0; k < n; ++k) {
      const uint8_t* packet = buffer_.data() + k * p;
      if (!BeginsDataPacket(packet)) {
        r.DataPackets = false;
        return r;
      }
      if (!IsDuplicate(out, packet)) {
        start = done + k;
        break;
      }
      ++r.Duplicates;
    }
    done += n;
  }
  if (start < packets) {
    if (out.Seek(0, soEnd) != end) throw EWriteError("Cannot seek in the joined file");
    CopyRange(part, start * p, out, (packets - start) * p);
    r.Appended = packets - start;
  }
  return r;
}

void TAsfPartJoiner::CopyRange(TStream& from, int64_t offset, TStream& to, int64_t count) {
  // File to file the kernel copies without passing the bytes through this process.
  auto* src = dynamic_cast<TFileStream*>(&from);
  auto* dst = dynamic_cast<TFileStream*>(&to);
  if (src && dst) {
    loff_t in = offset;
    loff_t at = to.Position();
    int64_t left = count;
    while (left > 0) {
      const ssize_t n = copy_file_range(src->Handle(), &in, dst->Handle(), &at,
                                        static_cast<size_t>(std::min<int64_t>(left, 1 << 30)), 0);
      if (n > 0) {
        left -= n;
        continue;
      }
      if (n == 0) throw EReadError("A stream part ended before its last packet: " + src->FileName());
      if (errno == EINTR) continue;
      // A file system or kernel without it: the copy below does the whole range.
      if (left == count && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) break;
      throw EWriteError("Cannot write " + dst->FileName() + ": " + strerror(errno));
    }
    if (left == 0) {
      to.Seek(0, soEnd);
      return;
    }
  }
  if (from.Seek(offset, soBeginning) != offset) throw EReadError("Cannot seek in a stream part");
  const int64_t chunk = static_cast<int64_t>(buffer_.size());
  for (int64_t left = count; left > 0;) {
    const int64_t n = std::min(chunk, left);
    from.ReadBuffer(buffer_.data(), n);
    to.WriteBuffer(buffer_.data(), n);
    left -= n;
  }
}

void TAsfPartJoiner::AppendBlankPackets(TStream& out, int64_t count) {
  if (count <= 0) return;
  const int64_t p = layout_.PacketSize;
  const int64_t perChunk = std::min(static_cast<int64_t>(buffer_.size()) / p, count);
  std::fill(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(perChunk * p), 0);
  for (int64_t k = 0; k < perChunk; ++k) buffer_[static_cast<size_t>(k * p)] = 0x82;
  if (out.Seek(0, soEnd) < 0) throw EWriteError("Cannot seek in the joined file");
  for (int64_t left = count; left > 0;) {
    const int64_t n = std::min(perChunk, left);
    out.WriteBuffer(buffer_.data(), n * p);
    left -= n;
  }
}

void TAsfPartJoiner::AppendSimpleIndexes(TStream& out) {
  if (layout_.VideoStreamCount <= 0) return;
  uint8_t index[kAsfSimpleIndexSize] = {};
  memcpy(index, kAsfSimpleIndexObjectGuid.data(), 16);
  PutLe(index + 16, kAsfSimpleIndexSize, 8);
  memcpy(index + 24, layout_.FileId.data(), 16);
  PutLe(index + 40, 10000, 8);
  PutLe(index + 48, 1, 4);
  PutLe(index + 52, 1, 4);
  PutLe(index + 56, 0, 4);
  PutLe(index + 60, 1, 2);
  if (out.Seek(0, soEnd) < 0) throw EWriteError("Cannot seek in the joined file");
  for (int k = 0; k < layout_.VideoStreamCount; ++k) out.WriteBuffer(index, kAsfSimpleIndexSize);
}

// --- The join of a task's parts ----------------------------------------------------------------------

namespace {

// What the join reads of the task, copied under EngineLock.
struct TJoinInput {
  std::string LocalFile;
  std::vector<TPartFileInfo> Segments;
  TAsfJoinLayout Layout;
  bool Broadcast = false;
};

TJoinInput ReadJoinInput(int i) {
  TJoinInput in;
  TLockGuard g(EngineLock);
  const DownTaskInfo& t = Task(i);
  in.LocalFile = t.LocalFile;
  in.Broadcast = t.LiveStream != 0;
  const size_t n = std::min<size_t>(static_cast<size_t>(std::max(0, t.PacketSegmentCount)), t.PacketSegments.size());
  in.Segments.assign(t.PacketSegments.begin(), t.PacketSegments.begin() + static_cast<std::ptrdiff_t>(n));
  in.Layout.PacketSize = t.AsfDataPacketSize;
  in.Layout.PacketCount = t.AsfPacketCount;
  in.Layout.HeaderLength = t.AsfHeaderLength;
  in.Layout.VideoStreamCount = t.AsfVideoStreamCount;
  in.Layout.FileId = AsfFileIdBytes(t.AsfFileId);
  return in;
}

// The parts that take part, in ascending PartStart order; equal starts keep the table's order.
std::vector<size_t> JoinOrder(const std::vector<TPartFileInfo>& segments) {
  std::vector<size_t> order;
  for (size_t k = 0; k < segments.size(); ++k)
    if (segments[k].PartSkip == 0) order.push_back(k);
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return segments[a].PartStart < segments[b].PartStart; });
  return order;
}

// Gives the joined file the task's file name (a free one when a file has that name already);
// target receives the name.
bool RenameJoinedFile(int i, const std::string& joined, std::string& target) {
  TLockGuard g(EngineLock);
  DownTaskInfo& t = Task(i);
  const std::string oldName = t.SaveName, oldFile = t.LocalFile;
  if (FileExists(t.LocalFile) && !MakeUniqueLocalName(i)) return false;
  target = t.LocalFile;
  if (RenameFile(joined, t.LocalFile)) return true;
  t.SaveName = oldName;
  t.LocalFile = oldFile;
  return false;
}

}  // namespace

bool AssembleAsfFile(int i, const std::function<void(int level, const std::string&)>& log, std::string& error) {
  auto say = [&](int level, const std::string& text) {
    if (log) log(level, text);
  };
  auto fail = [&](const std::string& text) {
    error = text;
    say(llError, text);
    return false;
  };
  if (!ValidTaskIndex(i)) return fail("The task does not exist");
  const TJoinInput in = ReadJoinInput(i);
  const TAsfJoinLayout& layout = in.Layout;
  if (layout.PacketSize < kAsfJoinMinPacketSize || static_cast<uint32_t>(layout.PacketSize) > kAsfMaxPacketSize)
    return fail("The stream's packet size " + IntToStr(layout.PacketSize) + " cannot be joined");
  std::vector<size_t> order = JoinOrder(in.Segments);
  std::vector<std::string> paths;
  for (size_t k : order) paths.push_back(in.LocalFile + ".sv@" + IntToStr(in.Segments[k].PartNo));
  int64_t packets = order.empty() ? 0 : in.Segments[order[0]].PartPacketCount;
  if (order.empty() && in.Broadcast && FileExists(in.LocalFile + ".sv@")) {
    // A broadcast is recorded into one file, LocalFile + ".sv@", header first: it is the only
    // part, and has every packet the recording counted.
    paths.push_back(in.LocalFile + ".sv@");
    packets = layout.PacketCount;
  }
  if (paths.empty()) return fail("There are no stream parts to join");
  // Every part is there before anything changes.
  for (const std::string& path : paths) {
    if (!FileExists(path)) {
      say(llError, "can not find File " + path);
      return fail("The stream part " + path + " is missing");
    }
  }

  std::unique_ptr<TFileStream> out;
  int64_t before = 0;
  try {
    out = std::make_unique<TFileStream>(paths[0], fmOpenReadWrite | fmShareDenyNone);
    before = out->Size();
  } catch (const EStreamError& e) {
    return fail("The stream part " + paths[0] + " cannot be opened: " + e.Message());
  }
  // A failed join leaves the first part as it was.
  auto undo = [&](const std::string& text) {
    try {
      out->SetSize(before);
    } catch (const EStreamError& e) {
      say(llError, "The first stream part could not be cut back: " + e.Message());
    }
    out.reset();
    return fail(text);
  };

  TAsfPartJoiner joiner(layout);
  try {
    {
      TLockGuard g(EngineLock);
      Task(i).JoinedPartCount = 1;
    }
    for (size_t k = 1; k < paths.size(); ++k) {
      TFileStream part(paths[k], fmOpenRead | fmShareDenyNone);
      const TAsfPartJoiner::TPartResult r = joiner.AppendPart(*out, part);
      if (!r.DataPackets) return undo("The stream part " + paths[k] + " does not hold ASF data packets");
      if (r.TrailingBytes > 0)
        say(llProgress, IntToStr(r.TrailingBytes) + " bytes after the last whole packet of " + paths[k] + " are left out");
      packets += r.Appended;
      TLockGuard g(EngineLock);
      Task(i).JoinedPartCount = static_cast<int32_t>(k + 1);
    }
    const int64_t missing = layout.PacketCount - packets;
    if (missing > 0) {
      // A stream that ended nearly complete counts as finished: the gap is filled.
      say(llProgress, "The stream parts hold " + IntToStr(packets) + " of " + IntToStr(layout.PacketCount) +
                          " packets; " + IntToStr(missing) + " blank packets fill the rest");
      joiner.AppendBlankPackets(*out, missing);
    }
    joiner.AppendSimpleIndexes(*out);
  } catch (const EStreamError& e) {
    return undo("Joining the stream parts failed: " + e.Message());
  }
  std::string target;
  if (!RenameJoinedFile(i, paths[0], target)) return undo("Failed to rename filename");
  out.reset();
  for (size_t k = 1; k < paths.size(); ++k) DeleteFile(paths[k]);
  {
    TLockGuard g(EngineLock);
    DownTaskInfo& t = Task(i);
    const size_t f = order.empty() ? t.PacketSegments.size() : order[0];
    if (f < t.PacketSegments.size()) t.PacketSegments[f].PartPacketCount = static_cast<int32_t>(std::min<int64_t>(packets, INT32_MAX));
  }
  say(llSuccess, "Joined " + IntToStr(static_cast<int64_t>(paths.size())) + " stream parts into " + target);
  return true;
}

namespace {
// Bytes read from the front of the second stream's file for its header (any header fits).
constexpr int64_t kHeaderProbeBytes = 4 * 1024 * 1024;
}  // namespace

bool FinishSecondStreamSet(int i, const std::function<void(int level, const std::string&)>& log, std::string& error) {
  auto fail = [&](const std::string& text) {
    error = text;
    if (log) log(llError, text);
    return false;
  };
  if (!ValidTaskIndex(i)) return fail("The task does not exist");
  std::string file;
  {
    TLockGuard g(EngineLock);
    file = Task(i).LocalFile2;
  }
  const std::string path = file + ".sv@";
  if (file.empty() || !FileExists(path)) return fail("The second stream's file " + path + " is missing");
  try {
    TFileStream out(path, fmOpenReadWrite | fmShareDenyNone);
    // The file is its own description: its header, then the packets in slot order.
    std::vector<uint8_t> head(static_cast<size_t>(std::min<int64_t>(out.Size(), kHeaderProbeBytes)));
    if (!head.empty()) out.ReadBuffer(head.data(), static_cast<int64_t>(head.size()));
    const TAsfHeaderInfo h = ReadAsfHeader(head.data(), head.size());
    if (h.Status != arOk) return fail("The second stream's header cannot be read: " + h.Error);
    TAsfJoinLayout layout;
    layout.PacketSize = static_cast<int32_t>(h.MinPacketSize);
    layout.HeaderLength = static_cast<int64_t>(h.HeaderLength);
    layout.VideoStreamCount = h.VideoStreamCount;
    layout.FileId = h.FileId;
    if (layout.PacketSize < kAsfJoinMinPacketSize || static_cast<uint32_t>(layout.PacketSize) > kAsfMaxPacketSize)
      return fail("The second stream's packet size " + IntToStr(layout.PacketSize) + " cannot be finished");
    const int64_t data = std::max<int64_t>(out.Size() - layout.HeaderLength, 0);
    const int64_t packets = data / layout.PacketSize;
    // A broadcast's header counts no packets: its recording is what it holds.
    layout.PacketCount = h.Broadcast ? packets : static_cast<int64_t>(h.PacketCount);
    out.SetSize(layout.HeaderLength + packets * layout.PacketSize);
    TAsfPartJoiner joiner(layout);
    const int64_t missing = layout.PacketCount - packets;
    if (missing > 0) {
      if (log)
        log(llProgress, "The second stream holds " + IntToStr(packets) + " of " + IntToStr(layout.PacketCount) +
                            " packets; " + IntToStr(missing) + " blank packets fill the rest");
      joiner.AppendBlankPackets(out, missing);
    }
    joiner.AppendSimpleIndexes(out);
  } catch (const EStreamError& e) {
    return fail("Finishing the second stream failed: " + e.Message());
  }
  std::string target;
  {
    TLockGuard g(EngineLock);
    DownTaskInfo& t = Task(i);
    target = t.LocalFile2;
    if (FileExists(target)) {
      // A file of that name is kept: the recording takes the next free name, as a first set's
      // file does.
      const std::string folder = ExtractFilePath(target), name = ExtractFileName(target);
      const std::string ext = ExtractFileExt(name), stem = name.substr(0, name.size() - ext.size());
      for (int n = 1; FileExists(target); ++n) target = folder + stem + "[" + std::to_string(n) + "]" + ext;
      t.LocalFile2 = target;
      t.SaveName2 = ExtractFileName(target);
    }
    if (!RenameFile(path, target)) return fail("Failed to rename filename " + path);
    t.ResultStreamSet = 2;
  }
  if (log) log(llSuccess, "The second stream is in " + target);
  return true;
}
