// The reader of the task list file "svdata" on arbitrary bytes: it must fail cleanly or load,
// never read out of bounds or allocate beyond what the input can hold. The checksum is not
// checked, so that mutated inputs reach every section; what decodes is put into the store too.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "app/core/TaskList.h"
#include "platform/SecretStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A secret store without a key: protected texts read back as empty, nothing is written.
  static TFileSecretStore* noKey = [] {
    auto* s = new TFileSecretStore((std::filesystem::temp_directory_path() / "strevant-svdata-fuzz-nokey").string());
    InstallSecretStore(s);
    SetTaskListNoticeHandler([](const std::string&) {});
    return s;
  }();
  (void)noKey;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string error;
  tasklist::ApplyTaskListImage(bytes, error, /*verifyChecksum=*/false);
  return 0;
}
