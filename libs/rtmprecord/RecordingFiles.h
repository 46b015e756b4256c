// Writes one recording: the data file (5-byte header "BRD", kind, 0, then payloads back to back)
// and its index file (18-byte entries, see StreamJoin.h). A payload longer than an entry's
// length field can say gets one entry per 9999 bytes.
#pragma once

#include <cstdint>
#include <string>

#include "libs/rtmprecord/BlockWriter.h"

namespace ravelin {

class TRecordingFiles {
 public:
  // Buffered files collect appends in blocks of these sizes.
  static constexpr size_t kDataBlock = 256 * 1024, kIndexBlock = 64 * 1024;

  ~TRecordingFiles() { Close(); }
  // Opens both files (emptied when truncate, else appended to). False when either cannot be
  // opened; then nothing stays open. Unbuffered files reach the disk with every append;
  // buffered ones collect appends in blocks and are complete once closed. With a writer, full
  // blocks are written by the writer's thread (which must outlive the open files), so appends
  // never wait for the disk.
  bool Open(const std::string& dataPath, const std::string& indexPath, bool truncate, bool buffered = false,
            TBlockWriter* writer = nullptr);
  bool IsOpen() const { return data_ >= 0; }
  // Writes the header once per file (when the file is still empty).
  bool WriteHeader(int kind);
  // Appends a payload whose first byte has TCP sequence number seq, carried by a frame of IPv4
  // total length packetLength. False when it or an earlier write of the files failed.
  bool Append(uint32_t seq, const uint8_t* payload, size_t length, uint16_t packetLength);
  // Writes what the blocks hold and closes the files; false when a write failed.
  bool Close();

 private:
  // Hands the full or last blocks to the writer (or writes them at once without one).
  bool FlushBlocks();
  TBlockWriter::TBlock TakeBlock(size_t capacity);
  bool Failed() const { return failed_ || (writer_ && set_.Failed()); }

  int data_ = -1, index_ = -1;
  uint64_t position_ = 0;       // the data file's length: where the next payload goes
  uint64_t indexPosition_ = 0;  // the index file's length
  uint64_t dataFlushed_ = 0, indexFlushed_ = 0;  // where the blocks' bytes go
  bool buffered_ = false;
  bool failed_ = false;  // a write made on this thread failed
  TBlockWriter* writer_ = nullptr;
  TBlockWriter::TFileSet set_;
  TBlockWriter::TBlock dataBlock_, indexBlock_;
};

}  // namespace ravelin
