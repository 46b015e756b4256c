#include "app/protocols/rtsp/RealMediaAssembly.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/engine/RangePlanning.h"
#include "app/engine/TaskDriver.h"
#include "app/protocols/rtsp/RdtReceiver.h"
#include "app/protocols/rtsp/RealMediaFormat.h"
#include "platform/Files.h"
#include "platform/Streams.h"
#include "platform/Sync.h"

namespace {

struct TJoinError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A data packet of the output, as the duplicate walk needs it.
struct TOutPacket {
  int64_t Offset = 0;
  uint32_t Size = 0;
  int Stream = 0;
  uint32_t Timestamp = 0;
};

struct TStreamJoin {
  int64_t Packets = 0;
  uint32_t LastTs = 0;
  int32_t Interval = 1;
  std::string Records;  // the 14-byte index records
};

std::string ReadAll(const std::string& path, const char* what) {
  if (!FileExists(path)) throw TJoinError(std::string("The ") + what + " " + path + " is missing");
  try {
    TFileStream f(path, fmOpenRead | fmShareDenyNone);
    std::string s(size_t(f.Size()), '\0');
    f.ReadBuffer(s.data(), int64_t(s.size()));
    return s;
  } catch (const EStreamError& e) {
    throw TJoinError(std::string("The ") + what + " " + path + " cannot be read: " + e.what());
  }
}

class TJoin : public IRdtSink {
 public:
  TJoin(TFileStream& out, std::vector<TOutPacket>& packets, std::vector<TStreamJoin>& streams, bool keyframes)
      : out_(out), packets_(packets), streams_(streams), keyframes_(keyframes) {}

  int64_t End = 0;           // the output's size
  std::vector<int32_t> Sizes;  // the packet-size list
  bool Passed[2] = {false, false};

  void RdtPacket(const TRdtPacket& p) override {
    const int s = p.Stream;
    if (s < 0 || s >= int(streams_.size())) return;
    const int group = s == 0 ? 0 : 1;
    if (!Passed[group]) {
      switch (Walk(p, group)) {
        case kDuplicate:
        case kNoResult: return;
        case kNewer: Passed[group] = true; break;
      }
    }
    Append(p, s);
  }
  void RdtServerRequest(int) override {}

 private:
  enum TWalk { kDuplicate, kNewer, kNoResult };

  // From the output's last packet backwards: a packet of the same stream group with the frame's
  // timestamp and payload means the frame is held already; one with an earlier timestamp means
  // the frame is newer than everything the output holds of that group.
  TWalk Walk(const TRdtPacket& p, int group) {
    for (size_t k = packets_.size(); k-- > 0;) {
      const TOutPacket& o = packets_[k];
      if ((o.Stream == 0 ? 0 : 1) != group) continue;
      if (o.Timestamp == p.Timestamp && o.Size == p.PayloadLength + kRmPacketHeaderSize) {
        std::string held(p.PayloadLength, '\0');
        out_.Seek(o.Offset + int64_t(kRmPacketHeaderSize), soBeginning);
        out_.ReadBuffer(held.data(), int64_t(held.size()));
        if (held.compare(0, held.size(), reinterpret_cast<const char*>(p.Payload), p.PayloadLength) == 0) return kDuplicate;
        continue;
      }
      if (p.Timestamp > o.Timestamp) return kNewer;
    }
    return packets_.empty() ? kNewer : kNoResult;
  }

  void Append(const TRdtPacket& p, int s) {
    TStreamJoin& st = streams_[size_t(s)];
    ++st.Packets;
    st.LastTs = std::max(st.LastTs, p.Timestamp);
    bool key, index;
    if (keyframes_) {
      key = p.KeyFrame;
      index = p.KeyFrame;
    } else {
      key = index = (st.Packets - 1) % std::max(1, st.Interval) == 0;
    }
    if (index) {
      int64_t n = st.Packets;
      if (streams_.size() > 1) n = streams_[0].Packets + streams_[1].Packets;
      uint8_t rec[kRmIndexRecordSize];
      MakeRmIndexRecord(rec, p.Timestamp, uint32_t(End), uint32_t(n));
      st.Records.append(reinterpret_cast<const char*>(rec), sizeof rec);
    }
    uint8_t head[kRmPacketHeaderSize];
    MakeRmPacketHeader(head, p.PayloadLength, uint16_t(s), p.Timestamp, key);
    out_.Seek(End, soBeginning);
    out_.WriteBuffer(head, sizeof head);
    out_.WriteBuffer(p.Payload, int64_t(p.PayloadLength));
    const uint32_t size = uint32_t(p.PayloadLength + kRmPacketHeaderSize);
    packets_.push_back({End, size, s, p.Timestamp});
    Sizes.push_back(int32_t(size));
    End += size;
  }

  TFileStream& out_;
  std::vector<TOutPacket>& packets_;
  std::vector<TStreamJoin>& streams_;
  bool keyframes_;
};

void Put32(TFileStream& f, uint64_t at, uint32_t v) {
  uint8_t b[4];
  PutBE32(b, v);
  f.Seek(int64_t(at), soBeginning);
  f.WriteBuffer(b, 4);
}

}  // namespace

bool AssembleRealMedia(int i, const std::function<void(int level, const std::string&)>& log, std::string& error) {
  if (i < 1 || !ValidTaskIndex(i)) {
    error = "The RealMedia join has no task";
    return false;
  }
  DownTaskInfo& t = Task(i);
  // What the join reads of the task, taken at once: its connections have ended.
  std::string localFile;
  bool live;
  std::vector<TPartFileInfo> parts;
  std::vector<TStreamJoin> streams;
  TRdtSetup setup;
  bool keyframes;
  uint32_t duration;
  {
    TLockGuard g(EngineLock);
    localFile = t.LocalFile;
    live = t.LiveStream == 1;
    const int n = std::clamp<int>(t.PacketSegmentCount, 0, int(t.PacketSegments.size()));
    for (int k = 0; k < n; ++k)
      if (t.PacketSegments[size_t(k)].PartSkip == 0) parts.push_back(t.PacketSegments[size_t(k)]);
    std::stable_sort(parts.begin(), parts.end(), [](const TPartFileInfo& a, const TPartFileInfo& b) { return a.PartStart < b.PartStart; });
    for (const auto& s : t.RtspStreams) {
      TStreamJoin j;
      j.Interval = std::max(1, s.IndexInterval);
      streams.push_back(j);
    }
    setup.StreamCount = int(t.RtspStreams.size());
    setup.Set0 = t.HasAudioStream, setup.Set1 = t.HasVideoStream;
    setup.Set2 = t.HasDataStream, setup.Set0Alt = t.HasApplicationStream;
    setup.Live = true;  // a gap inside a part is passed over, not an end
    keyframes = t.KeyframeIndexing == 1;
    duration = uint32_t(t.TimeLength.Load());
    if (!live) {
      const int r = RangeTableCount(t.Ranges, t.RangeCount);
      for (int k = 0; k < r; ++k)
        if (t.Ranges[size_t(k)].RangeState != 2) {
          error = "The RealMedia parts cannot be joined: range " + std::to_string(k + 1) + " was not received";
          if (log) log(llError, error);
          return false;
        }
    }
  }
  if (streams.empty()) {
    error = "The RealMedia parts cannot be joined: the stream table is empty";
    if (log) log(llError, error);
    return false;
  }
  if (!live && parts.empty()) {
    error = "The RealMedia parts cannot be joined: there are no parts";
    if (log) log(llError, error);
    return false;
  }
  const std::string first = live ? localFile : localFile + ".sv@" + std::to_string(parts[0].PartNo);
  std::unique_ptr<TFileStream> out;
  int64_t origSize = -1;
  std::string origHead;
  try {
    if (!FileExists(first)) throw TJoinError("The first part " + first + " is missing");
    try {
      out = std::make_unique<TFileStream>(first, fmOpenReadWrite | fmShareDenyNone);
    } catch (const EStreamError& e) {
      throw TJoinError("The first part " + first + " cannot be opened: " + e.what());
    }
    origSize = out->Size();
    origHead.assign(size_t(std::min<int64_t>(origSize, 1 << 20)), '\0');
    out->ReadBuffer(origHead.data(), int64_t(origHead.size()));
    const auto chunks = WalkRmChunks(origHead, uint64_t(origSize));
    if (chunks.empty() || chunks.back().Id != "DATA") throw TJoinError("The first part " + first + " is no RealMedia file");
    const TRmChunk data = chunks.back();
    const int64_t dataStart = int64_t(data.Offset + kRmDataHeaderSize);
    origHead.resize(size_t(dataStart));

    // The first part's packets, by the size list (live files have none: their packets are read).
    std::vector<int32_t> sizes;
    if (!live) {
      const std::string ffi = ReadAll(localFile + ".ffi", "packet-size list");
      const auto* d = reinterpret_cast<const uint8_t*>(ffi.data());
      if (ffi.size() < 4 || ffi.size() != 4 + 4 * uint64_t(GetBE32(d))) throw TJoinError("The packet-size list " + localFile + ".ffi is damaged");
      for (size_t k = 4; k < ffi.size(); k += 4) sizes.push_back(int32_t(GetBE32(d + k)));
    }
    std::vector<TOutPacket> packets;
    int64_t pos = dataStart;
    std::string h(kRmPacketHeaderSize, '\0');
    for (size_t k = 0; live ? pos + int64_t(kRmPacketHeaderSize) <= origSize : k < sizes.size(); ++k) {
      if (pos + int64_t(kRmPacketHeaderSize) > origSize) throw TJoinError("The first part is shorter than its packet-size list");
      out->Seek(pos, soBeginning);
      out->ReadBuffer(h.data(), int64_t(h.size()));
      const auto* b = reinterpret_cast<const uint8_t*>(h.data());
      const uint32_t size = live ? GetBE16(b + 2) : uint32_t(sizes[k]);
      if (size < kRmPacketHeaderSize || pos + int64_t(size) > origSize) {
        if (live) break;  // a packet the recording did not finish
        throw TJoinError("The packet-size list does not match the first part");
      }
      const int s = int(GetBE16(b + 4));
      const uint32_t ts = GetBE32(b + 6);
      packets.push_back({pos, size, s, ts});
      if (s >= 0 && s < int(streams.size())) {
        ++streams[size_t(s)].Packets;
        streams[size_t(s)].LastTs = std::max(streams[size_t(s)].LastTs, ts);
      }
      if (live) sizes.push_back(int32_t(size));
      pos += size;
    }
    for (size_t s = 0; s < streams.size(); ++s) {
      const std::string name = localFile + ".strm" + std::to_string(s);
      if (FileExists(name)) {
        std::string rec = ReadAll(name, "index file");
        rec.resize(rec.size() / kRmIndexRecordSize * kRmIndexRecordSize);
        streams[s].Records = rec;
      }
    }

    TJoin join(*out, packets, streams, keyframes);
    join.End = pos;
    join.Sizes = sizes;
    for (size_t k = 1; k < parts.size() && !live; ++k) {
      const std::string name = localFile + ".sv@" + std::to_string(parts[k].PartNo);
      const std::string bytes = ReadAll(name, "part");
      TRdtReceiver r;
      r.Setup(setup);
      join.Passed[0] = join.Passed[1] = false;
      // Whole frames only: a frame cut off at the end of the part ends the part.
      r.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), join);
      {
        TLockGuard g(EngineLock);
        t.JoinedPartCount = int32_t(k);
        t.MergePercent = int32_t(k * 100 / std::max<size_t>(1, parts.size() - 1));
      }
    }
    const int64_t indexAt = join.End;
    out->SetSize(indexAt);
    // The header: packet count, duration and index offset in PROP, each stream's duration, DATA.
    const uint32_t total = uint32_t(join.Sizes.size());
    int mdpr = 0;
    for (const auto& ch : chunks) {
      if (ch.Id == "PROP") {
        Put32(*out, ch.Offset + 26, total);
        if (live) {
          for (const auto& s : streams) duration = std::max(duration, s.LastTs);
        }
        Put32(*out, ch.Offset + 30, duration);
        Put32(*out, ch.Offset + 38, uint32_t(indexAt));
        Put32(*out, ch.Offset + 42, uint32_t(data.Offset));
      } else if (ch.Id == "MDPR" && mdpr < int(streams.size())) {
        Put32(*out, ch.Offset + 36, streams[size_t(mdpr)].LastTs);
        ++mdpr;
      }
    }
    Put32(*out, data.Offset + 4, uint32_t(indexAt - int64_t(data.Offset)));
    Put32(*out, data.Offset + 10, total);
    // One index chunk for stream 0 and one for stream 1.
    const size_t indexed = std::min<size_t>(streams.size(), 2);
    int64_t at = indexAt;
    for (size_t s = 0; s < indexed; ++s) {
      const std::string& rec = streams[s].Records;
      const int64_t next = s + 1 < indexed ? at + int64_t(kRmIndexHeaderSize + rec.size()) : 0;
      std::string c = "INDX";
      AppendBE32(c, uint32_t(kRmIndexHeaderSize));
      AppendBE16(c, 0);
      AppendBE32(c, uint32_t(rec.size() / kRmIndexRecordSize));
      AppendBE16(c, uint32_t(s));
      AppendBE32(c, uint32_t(next));
      c += rec;
      out->Seek(at, soBeginning);
      out->WriteBuffer(c.data(), int64_t(c.size()));
      at += int64_t(c.size());
    }
    if (!out->Flush()) throw TJoinError("The joined file " + first + " cannot be written to the disk");
  } catch (const std::exception& e) {
    error = std::string("The RealMedia parts cannot be joined: ") + e.what();
    // Everything back as it was: the first part at its size with its header.
    if (out && origSize >= 0) {
      try {
        out->SetSize(origSize);
        out->Seek(0, soBeginning);
        out->WriteBuffer(origHead.data(), int64_t(origHead.size()));
      } catch (const EStreamError&) {
      }
    }
    if (log) log(llError, error);
    return false;
  }
  out.reset();
  std::string target = localFile;
  if (!live) {
    if (FileExists(localFile)) {
      if (!MakeUniqueLocalName(i)) {
        error = "Changing filename failed";
        if (log) log(llError, error);
        return false;
      }
      TLockGuard g(EngineLock);
      target = t.LocalFile;
    }
    if (!RenameFile(first, target)) {
      error = "Changing filename failed";
      if (log) log(llError, error);
      return false;
    }
  }
  // The side files of the name the task had at the start, and the other parts.
  DeleteFile(localFile + ".ffi");
  for (size_t s = 0; s < std::max<size_t>(streams.size(), 3); ++s) DeleteFile(localFile + ".strm" + std::to_string(s));
  for (size_t k = live ? 0 : 1; k < parts.size(); ++k) DeleteFile(localFile + ".sv@" + std::to_string(parts[k].PartNo));
  {
    TLockGuard g(EngineLock);
    for (auto& p : t.PacketSegments)
      if (p.PartSkip) DeleteFile(localFile + ".sv@" + std::to_string(p.PartNo));
    t.MergePercent = 100;
    t.Percent = 100;
  }
  if (log) log(llSuccess, "The download task is finished");
  return true;
}
