#include "libs/rtmprecord/RecordingFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "libs/rtmprecord/StreamJoin.h"

namespace ravelin {

namespace {

int OpenForWriting(const std::string& path, bool truncate, uint64_t& size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : 0), 0666);
  struct stat st {};
  if (fd >= 0 && ::fstat(fd, &st) != 0) {
    ::close(fd);
    return -1;
  }
  size = uint64_t(st.st_size);
  return fd;
}

}  // namespace

bool TRecordingFiles::Open(const std::string& dataPath, const std::string& indexPath, bool truncate, bool buffered,
                           TBlockWriter* writer) {
  Close();
  data_ = OpenForWriting(dataPath, truncate, position_);
  index_ = OpenForWriting(indexPath, truncate, indexPosition_);
  if (data_ < 0 || index_ < 0) {
    Close();
    return false;
  }
  dataFlushed_ = position_;
  indexFlushed_ = indexPosition_;
  failed_ = false;
  buffered_ = buffered;
  writer_ = buffered ? writer : nullptr;
  if (buffered) {
    dataBlock_ = TakeBlock(kDataBlock);
    indexBlock_ = TakeBlock(kIndexBlock);
  }
  return true;
}

TBlockWriter::TBlock TRecordingFiles::TakeBlock(size_t capacity) {
  return writer_ ? writer_->Take(capacity) : TBlockWriter::TBlock::WithCapacity(capacity);
}

bool TRecordingFiles::FlushBlocks() {
  if (!buffered_) return !failed_;
  const size_t data = dataBlock_.Size(), index = indexBlock_.Size();
  if (writer_) {
    // A block handed over comes back without its buffer: the next one is taken here.
    if (data) {
      writer_->Write(set_, data_, dataFlushed_, dataBlock_);
      dataBlock_ = writer_->Take(kDataBlock);
    }
    if (index) {
      writer_->Write(set_, index_, indexFlushed_, indexBlock_);
      indexBlock_ = writer_->Take(kIndexBlock);
    }
  } else {
    if (!WriteAllAt(data_, dataBlock_.Bytes.data(), data, dataFlushed_) ||
        !WriteAllAt(index_, indexBlock_.Bytes.data(), index, indexFlushed_))
      failed_ = true;
    dataBlock_.Bytes.clear();
    indexBlock_.Bytes.clear();
  }
  dataFlushed_ += data;
  indexFlushed_ += index;
  return !Failed();
}

bool TRecordingFiles::WriteHeader(int kind) {
  if (data_ < 0) return false;
  if (position_ > 0) return true;
  const char h[5] = {'B', 'R', 'D', char(kind), 0};
  if (buffered_) {
    dataBlock_.Append(h, 5);
  } else if (!WriteAllAt(data_, h, 5, 0)) {
    failed_ = true;
    return false;
  }
  position_ = 5;
  if (!buffered_) dataFlushed_ = 5;
  return !Failed();
}

bool TRecordingFiles::Append(uint32_t seq, const uint8_t* payload, size_t length, uint16_t packetLength) {
  if (data_ < 0 || Failed()) return false;
  for (size_t done = 0; done < length;) {
    const size_t n = length - done < kMaxIndexedLength ? length - done : kMaxIndexedLength;
    const std::string e = IndexEntryBytes(seq + uint32_t(done), uint32_t(position_), uint32_t(n), packetLength);
    if (!buffered_) {
      if (!WriteAllAt(data_, reinterpret_cast<const char*>(payload + done), n, position_) ||
          !WriteAllAt(index_, e.data(), e.size(), indexPosition_)) {
        failed_ = true;
        return false;
      }
    } else {
      // A piece that does not fit the data block fills it; the block goes out and the rest
      // starts the next one. The index block always has room for a whole entry.
      if (indexBlock_.Room() < e.size() && !FlushBlocks()) return false;
      indexBlock_.Append(e.data(), e.size());
      for (size_t put = 0; put < n;) {
        if (!dataBlock_.Room() && !FlushBlocks()) return false;
        const size_t take = std::min(n - put, dataBlock_.Room());
        dataBlock_.Append(payload + done + put, take);
        put += take;
      }
    }
    position_ += n;
    indexPosition_ += e.size();
    done += n;
  }
  if (!buffered_) {
    dataFlushed_ = position_;
    indexFlushed_ = indexPosition_;
  }
  return !Failed();
}

bool TRecordingFiles::Close() {
  bool ok = true;
  if (data_ >= 0 && index_ >= 0) {
    ok = FlushBlocks();
    if (writer_) ok = writer_->Wait(set_) && ok;
  }
  if (data_ >= 0) ::close(data_);
  if (index_ >= 0) ::close(index_);
  data_ = index_ = -1;
  if (writer_) {
    writer_->Give(std::move(dataBlock_));
    writer_->Give(std::move(indexBlock_));
  }
  dataBlock_ = TBlockWriter::TBlock{};
  indexBlock_ = TBlockWriter::TBlock{};
  writer_ = nullptr;
  buffered_ = false;
  return ok && !failed_;
}

}  // namespace ravelin
