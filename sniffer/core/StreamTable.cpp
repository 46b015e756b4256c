#include "sniffer/core/StreamTable.h"

#include <cstring>
#include <new>

namespace sniffer {

void TStreamRecord::CloseFiles() {
  std::lock_guard<std::mutex> g(FileLock);
  Files.Close();
  FilesOpen = 0;
}

TStreamTable::TStreamTable()
    : records_(new TStreamRecord[kCapacity]), connections_(new TRtmpConnection[kConnectionCapacity]) {}

void TStreamTable::Reset() {
  for (int i = 1; i <= kCapacity; ++i) Record(i).TitleLength = 0;
}

int TStreamTable::FindStream(const uint8_t server[4], const uint8_t client[4], int serverPort, int clientPort,
                             uint32_t ack) const {
  const int n = Count();
  for (int i = 1; i <= n; ++i) {
    const TStreamRecord& r = Record(i);
    if (r.ServerPort == serverPort && r.ClientPort == clientPort && std::memcmp(r.ServerAddress, server, 4) == 0 &&
        std::memcmp(r.ClientAddress, client, 4) == 0 && (r.Rtmp == 1 || r.ExpectedAck == ack))
      return i;
  }
  return 0;
}

int TStreamTable::NextStoppedStream() const {
  const int n = Count();
  for (int i = 1; i <= n; ++i)
    if (Record(i).State == kStreamStopped) return i;
  return 0;
}

int TStreamTable::Append(const std::function<void(TStreamRecord&, int)>& fill) {
  std::lock_guard<std::mutex> g(appendLock_);
  const int n = Count();
  if (n >= kCapacity) return 0;
  fill(Record(n + 1), n + 1);
  count_.store(n + 1, std::memory_order_release);
  return n + 1;
}

bool TStreamTable::AddConnection(const TRtmpConnection& c) {
  if (connectionCount_ >= kConnectionCapacity) return false;
  connections_[size_t(connectionCount_)] = c;
  ++connectionCount_;
  return true;
}

void TStreamTable::Clear() {
  const int n = Count();
  count_ = 0;
  // Only the records in use are made new; the connections are overwritten as they come.
  for (int i = 1; i <= n; ++i) {
    TStreamRecord& r = Record(i);
    r.CloseFiles();
    r.~TStreamRecord();
    new (&r) TStreamRecord();
  }
  connectionCount_ = 0;
}

}  // namespace sniffer
