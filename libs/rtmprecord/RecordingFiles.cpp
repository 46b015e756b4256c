#include "libs/rtmprecord/RecordingFiles.h"

#include <cstdlib>

#include "libs/rtmprecord/StreamJoin.h"

namespace ravelin {

bool TRecordingFiles::Open(const std::string& dataPath, const std::string& indexPath, bool truncate, bool buffered) {
  Close();
  const char* mode = truncate ? "wb" : "ab";
  data_ = std::fopen(dataPath.c_str(), mode);
  index_ = std::fopen(indexPath.c_str(), mode);
  if (!data_ || !index_) {
    Close();
    return false;
  }
  buffered_ = buffered;
  if (buffered) {
    // Captured data goes to the disk in blocks of 256 KiB.
    constexpr size_t kDataBlock = 256 * 1024, kIndexBlock = 64 * 1024;
    dataBuffer_ = static_cast<char*>(std::malloc(kDataBlock));
    indexBuffer_ = static_cast<char*>(std::malloc(kIndexBlock));
    if (dataBuffer_) std::setvbuf(data_, dataBuffer_, _IOFBF, kDataBlock);
    if (indexBuffer_) std::setvbuf(index_, indexBuffer_, _IOFBF, kIndexBlock);
  }
  std::fseek(data_, 0, SEEK_END);
  position_ = std::ftell(data_);
  if (position_ < 0) {
    Close();
    return false;
  }
  return true;
}

bool TRecordingFiles::WriteHeader(int kind) {
  if (!data_) return false;
  if (position_ > 0) return true;
  const char h[5] = {'B', 'R', 'D', char(kind), 0};
  if (std::fwrite(h, 1, 5, data_) != 5) return false;
  position_ = 5;
  return true;
}

bool TRecordingFiles::Append(uint32_t seq, const uint8_t* payload, size_t length, uint16_t packetLength) {
  if (!data_) return false;
  long& pos = position_;
  for (size_t done = 0; done < length;) {
    const size_t n = length - done < kMaxIndexedLength ? length - done : kMaxIndexedLength;
    if (std::fwrite(payload + done, 1, n, data_) != n) return false;
    const std::string e = IndexEntryBytes(seq + uint32_t(done), uint32_t(pos), uint32_t(n), packetLength);
    if (std::fwrite(e.data(), 1, e.size(), index_) != e.size()) return false;
    pos += long(n);
    done += n;
  }
  return buffered_ || (std::fflush(data_) == 0 && std::fflush(index_) == 0);
}

void TRecordingFiles::Close() {
  if (data_) std::fclose(data_);
  if (index_) std::fclose(index_);
  data_ = index_ = nullptr;
  // Only once the files are closed (their last bytes written from them).
  std::free(dataBuffer_);
  std::free(indexBuffer_);
  dataBuffer_ = indexBuffer_ = nullptr;
}

}  // namespace ravelin
