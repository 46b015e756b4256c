// Writes one recording: the data file (5-byte header "BRD", kind, 0, then payloads back to back)
// and its index file (18-byte entries, see StreamJoin.h). A payload longer than an entry's
// length field can say gets one entry per 9999 bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace ravelin {

class TRecordingFiles {
 public:
  ~TRecordingFiles() { Close(); }
  // Opens both files (emptied when truncate, else appended to). False when either cannot be
  // opened; then nothing stays open. Unbuffered files reach the disk with every append;
  // buffered ones collect appends in blocks and are complete once closed.
  bool Open(const std::string& dataPath, const std::string& indexPath, bool truncate, bool buffered = false);
  bool IsOpen() const { return data_ != nullptr; }
  // Writes the header once per file (when the file is still empty).
  bool WriteHeader(int kind);
  // Appends a payload whose first byte has TCP sequence number seq, carried by a frame of IPv4
  // total length packetLength.
  bool Append(uint32_t seq, const uint8_t* payload, size_t length, uint16_t packetLength);
  void Close();

 private:
  std::FILE* data_ = nullptr;
  std::FILE* index_ = nullptr;
  // The buffers of buffered files (stdio keeps its own small one unless it is given one).
  char* dataBuffer_ = nullptr;
  char* indexBuffer_ = nullptr;
  long position_ = 0;  // the data file's length: where the next payload goes
  bool buffered_ = false;
};

}  // namespace ravelin
