// The record a running sniffer shares with later starts of the program: a named shared memory of
// exactly 268 bytes ("Orlenti_MapName"), here a file of mode 0600 in the runtime folder mapped
// into memory, read and written whole.
//
//   offset  width  field
//   0       4      Present: 1 once the running copy has written the record
//   4       4      MainWindow: the running copy's main dialog (its window handle)
//   8       260    FileName: NUL-terminated file name from a second copy's command line
#pragma once

#include <cstdint>
#include <string>

namespace sniffer {

#pragma pack(push, 1)
struct TInstanceMapRecord {
  int32_t Present = 0;
  int32_t MainWindow = 0;
  char FileName[260] = {};
};
#pragma pack(pop)
static_assert(sizeof(TInstanceMapRecord) == 268);

constexpr const char* kInstanceMapName = "Orlenti_MapName";

class TSharedMemory {
 public:
  // Opens (creating when needed) the named mapping of size bytes.
  TSharedMemory(const std::string& name, size_t size);
  ~TSharedMemory();
  TSharedMemory(const TSharedMemory&) = delete;
  TSharedMemory& operator=(const TSharedMemory&) = delete;
  bool Ok() const { return data_ != nullptr; }
  // Copies a whole record in or out; false when the mapping is not open.
  bool Write(const void* record, size_t size);
  bool Read(void* record, size_t size) const;
  static std::string PathOf(const std::string& name);

 private:
  void* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace sniffer
