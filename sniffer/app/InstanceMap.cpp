#include "sniffer/app/InstanceMap.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/Process.h"

namespace sniffer {

std::string TSharedMemory::PathOf(const std::string& name) { return RuntimeObjectPath(name, ".map"); }

TSharedMemory::TSharedMemory(const std::string& name, size_t size) : size_(size) {
  // O_NOFOLLOW: a planted link in a shared /tmp must not redirect the mapping.
  const int fd = ::open(PathOf(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_uid == ::getuid() && (size_t(st.st_size) >= size || ::ftruncate(fd, off_t(size)) == 0)) {
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p != MAP_FAILED) data_ = p;
  }
  ::close(fd);
}

TSharedMemory::~TSharedMemory() {
  if (data_) ::munmap(data_, size_);
}

bool TSharedMemory::Write(const void* record, size_t size) {
  if (!data_ || size > size_) return false;
  std::memcpy(data_, record, size);
  return true;
}

bool TSharedMemory::Read(void* record, size_t size) const {
  if (!data_ || size > size_) return false;
  std::memcpy(record, data_, size);
  return true;
}

}  // namespace sniffer
