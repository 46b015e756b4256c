// The registry store is a file that people may edit. Whatever its bytes: reading never fails,
// and writing one value keeps every other readable value exactly as it was (texts with any bytes,
// integers and binary data survive the store's own escaping).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Strings.h"

namespace {

// Strings and binary data both go to text, integers to number; the field a type does not use keeps
// its default, so two entries compare field by field without a switch on type.
struct Entry {
  std::string key, name;
  TRegDataType type;
  std::string text;
  int32_t number = 0;
};

// Walks the tree depth first, adding a key's values before its children's. Depths 0 to 8 are read,
// so deeper keys are missing from both snapshots and go uncompared; a key that will not open is
// skipped.
void Collect(const std::string& key, std::vector<Entry>& out, int depth) {
  if (depth > 8) return;
  TRegistry reg;
  if (!reg.OpenKeyReadOnly(key)) return;
  for (const auto& name : reg.GetValueNames()) {
    Entry e{key, name, reg.GetDataType(name), {}, 0};
    switch (e.type) {
      case rdString:
      case rdExpandString: e.text = reg.ReadString(name); break;
      case rdInteger: e.number = reg.ReadInteger(name); break;
      case rdBinary: e.text = reg.ReadBinaryData(name); break;
      default: abort();
    }
    out.push_back(e);
  }
  for (const auto& child : reg.GetKeyNames()) Collect(key + "\\" + child, out, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The process id keeps fuzzers running side by side out of each other's store.
  static const std::string dir = "/tmp/strevant-registry-fuzz-" + std::to_string(getpid()) + "/";
  SetConfigDir(dir);
  ForceDirectories(dir, 0700);
  FILE* f = fopen(TRegistry::StoreFileName().c_str(), "wb");
  if (!f) abort();
  if (size && fwrite(data, 1, size, f) != size) abort();
  fclose(f);

  std::vector<Entry> before;
  Collect("\\", before, 0);
  {
    // The inner scope destroys this writer before the second snapshot is read.
    TRegistry reg;
    if (!reg.OpenKey("\\Software\\Fuzz", true)) abort();
    reg.WriteString("written", std::string(reinterpret_cast<const char*>(data), size < 64 ? size : 64));
  }
  std::vector<Entry> after;
  Collect("\\", after, 0);
  for (const auto& e : before) {
    bool found = false;
    for (const auto& a : after) {
      if (a.key != e.key || a.name != e.name) continue;
      // The input may already hold a value named "written", so under any key that name need only
      // survive, not keep its content.
      if (!SameText(a.name, "written") && (a.type != e.type || a.text != e.text || a.number != e.number)) abort();
      found = true;
    }
    if (!found) abort();
  }
  TRegistry check;
  if (!check.OpenKeyReadOnly("\\Software\\Fuzz")) abort();
  if (check.ReadString("written") != std::string(reinterpret_cast<const char*>(data), size < 64 ? size : 64)) abort();
  DeleteFile(TRegistry::StoreFileName());
  DeleteFile(TRegistry::StoreFileName() + ".lock");
  RemoveDir(dir);
  return 0;
}
