// Protected secrets come back from settings, task and secrets files that anyone may have edited.
// The store's key is fixed here (a key file of 32 known bytes), so that seeds can hold valid
// protected texts. Byte 0 picks the input's use:
//   even: the rest is a stored text. Without the prefix it comes back as it stands; with it, a
//         text that reads back protects again to the same plain text, and one changed byte makes
//         it unreadable.
//   odd:  the rest is the secrets file. Storing and erasing one secret leaves what every other
//         name of the file reads back exactly as it was.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/SecretStore.h"
#include "tests/fuzz/support/FuzzWorld.h"

using fuzz::Check;

namespace {

struct World {
  World() : folder("strevant-secrets-fuzz"), store(folder.Path()) {
    std::string key;
    for (int i = 0; i < 32; ++i) key += static_cast<char>(i);
    fuzz::WriteBytes(store.KeyFile(), key);
  }
  fuzz::TScratchFolder folder;
  TFileSecretStore store;
};

void StoredText(TFileSecretStore& store, const std::string& stored) {
  std::string plain;
  const bool ok = store.Unprotect(stored, plain);
  if (!IsProtectedSecret(stored)) {
    Check(ok && plain == stored);
    return;
  }
  if (!ok) {
    Check(plain.empty());
    return;
  }
  const std::string again = store.Protect(plain);
  std::string back;
  Check(plain.empty() ? again.empty() : store.Unprotect(again, back) && back == plain);
  // Any change of a character after the prefix breaks it.
  std::string changed = stored;
  // (A text that reads back holds at least the nonce and the tag after its prefix.)
  const size_t at = kProtectedSecretPrefix.size() + plain.size() % (stored.size() - kProtectedSecretPrefix.size());
  changed[at] = changed[at] == 'A' ? 'B' : 'A';
  Check(!store.Unprotect(changed, back) && back.empty());
}

// What Load gives for each name the file's lines hold.
std::map<std::string, std::pair<bool, std::string>> Loaded(TFileSecretStore& store, const std::string& file) {
  std::map<std::string, std::pair<bool, std::string>> out;
  size_t pos = 0;
  while (pos < file.size()) {
    size_t end = file.find('\n', pos);
    if (end == std::string::npos) end = file.size();
    const std::string line = file.substr(pos, end - pos);
    pos = end + 1;
    const size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    const std::string name = line.substr(0, eq);
    std::string plain;
    const bool ok = store.Load(name, plain);
    out[name] = {ok, plain};
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World w;
  if (size < 1) return 0;
  const std::string rest(fuzz::Text(data + 1, size - 1));
  if ((data[0] & 1) == 0) {
    StoredText(w.store, rest);
    StoredText(w.store, std::string(kProtectedSecretPrefix) + rest);
    return 0;
  }
  fuzz::WriteBytes(w.store.SecretsFile(), rest);
  const auto before = Loaded(w.store, rest);
  const std::string name = "fuzz.example:written";
  Check(w.store.Store(name, "pass word"));
  std::string plain;
  Check(w.store.Load(name, plain) && plain == "pass word");
  Check(w.store.Erase(name));
  Check(!w.store.Load(name, plain) && plain.empty());
  const auto after = Loaded(w.store, rest);
  for (const auto& [key, result] : before)
    if (key != name) Check(after.at(key) == result);
  return 0;
}
