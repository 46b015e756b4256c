#include "libs/flvcapture/SegmentOrder.h"

#include "libs/flvcapture/FlvRecognise.h"

namespace zqrec {

namespace {
// a before b in sequence order.
bool Before(uint32_t a, uint32_t b) { return int32_t(a - b) < 0; }
}  // namespace

bool RecordPayload(const std::string& payload, std::string& out) {
  if (payload.find("HTTP/1.") == std::string::npos) {
    out = payload;
    return true;
  }
  const size_t end = payload.find("\r\n\r\n");
  if (end == std::string::npos) return false;
  out = end + 5 <= payload.size() ? payload.substr(end + 5) : std::string();
  return true;
}

bool TSegmentOrder::Write(const TSegment& s) {
  std::string data;
  const bool holdsStop =
      HoldsPlayStatus(reinterpret_cast<const uint8_t*>(s.Payload.data()), s.Payload.size(), true);
  if (RecordPayload(s.Payload, data)) {
    uint8_t flag = anyWritten_ && s.Seq != writtenEnd_ ? 0x20 : 0;
    for (size_t p = 0; p < data.size(); p += 0xffff) {
      const size_t n = std::min<size_t>(0xffff, data.size() - p);
      std::string record;
      record += char(flag);
      record += char(n & 0xff);
      record += char(n >> 8);
      record.append(data, p, n);
      sink_(record);
      written_ += uint32_t(n);
      flag = 0;
    }
  }
  anyWritten_ = true;
  writtenEnd_ = s.End();
  return holdsStop;
}

void TSegmentOrder::TrimAfter(size_t i) {
  // Segments wholly inside segment i carry nothing new; a partly covered one keeps its own bytes
  // and segment i ends where it begins.
  while (i + 1 < segments_.size() && !Before(segments_[i].End(), segments_[i + 1].End()))
    segments_.erase(segments_.begin() + std::ptrdiff_t(i + 1));
  if (i + 1 < segments_.size() && Before(segments_[i + 1].Seq, segments_[i].End()))
    segments_[i].Payload.resize(segments_[i + 1].Seq - segments_[i].Seq);
}

TSegmentOrder::TResult TSegmentOrder::Add(uint32_t seq, std::string payload) {
  TResult r;
  if (payload.empty()) return r;
  if (anyWritten_) {
    const uint32_t end = seq + uint32_t(payload.size());
    if (!Before(writtenEnd_, end)) return r;  // all of it was written
    if (Before(seq, writtenEnd_)) {
      payload.erase(0, writtenEnd_ - seq);
      seq = writtenEnd_;
    }
  }
  size_t at = 0;
  for (size_t i = segments_.size(); i-- > 0;) {
    if (segments_[i].Seq == seq) {
      if (payload.size() > segments_[i].Payload.size()) {
        segments_[i].Payload = std::move(payload);
        TrimAfter(i);
      }
      return r;
    }
    if (Before(segments_[i].Seq, seq)) {
      at = i + 1;
      break;
    }
  }
  segments_.insert(segments_.begin() + std::ptrdiff_t(at), TSegment{seq, std::move(payload)});
  if (at > 0) TrimAfter(at - 1);
  TrimAfter(at);

  // Ready run.
  if (segments_.size() >= kCapacity) {
    r.PlayStop = Write(segments_.front());
    if (written_ < kLossBytes) r.Loss = true;
    segments_.erase(segments_.begin());
    if (r.PlayStop) return r;
  }
  if (segments_.size() >= 2) {
    size_t run = 0;
    while (run + 1 < segments_.size() && segments_[run].End() == segments_[run + 1].Seq) ++run;
    for (size_t k = 0; k < run; ++k) {
      const bool stop = Write(segments_.front());
      segments_.erase(segments_.begin());
      if (stop) {
        r.PlayStop = true;
        return r;
      }
    }
  }
  if (!segments_.empty() &&
      HoldsPlayStatus(reinterpret_cast<const uint8_t*>(segments_.front().Payload.data()),
                      segments_.front().Payload.size(), true)) {
    Write(segments_.front());
    segments_.erase(segments_.begin());
    r.PlayStop = true;
  }
  return r;
}

void TSegmentOrder::FlushAll() {
  for (const TSegment& s : segments_) Write(s);
  segments_.clear();
}

}  // namespace zqrec
