/*
 * Seals short texts with a per-folder key and keeps named ones in a small text file that is
 * rewritten whole on each change. A plain text goes through Protect, which loads or creates the
 * key, and Seal, which encrypts and then authenticates it; Unprotect and Open run the same path
 * backwards and check before decrypting. Store, Load and Erase add a name-to-sealed-text map on
 * top, changed under a file lock between processes and a mutex between threads. The free functions
 * at the end forward to whichever store is installed, or to a default one made on first use.
 */
#include "platform/SecretStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

extern "C" {
#include <libavutil/aes.h>
#include <libavutil/hmac.h>
#include <libavutil/mem.h>
}

#include "platform/Base64.h"
#include "platform/Files.h"
#include "platform/detail/FileText.h"

namespace {

using TKey = std::array<uint8_t, 32>;
using TBytes = std::vector<uint8_t>;

// One AES block, because the nonce is used directly as the first counter block.
constexpr size_t kNonceSize = 16;
constexpr size_t kTagSize = 32;

// --- Helpers -----------------------------------------------------------------------------------

bool RandomBytes(uint8_t* out, size_t n) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = getrandom(out + got, n - got, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}

// The volatile pointer keeps the compiler from dropping these writes as dead stores just before
// the memory is released.
void Wipe(void* p, size_t n) {
  volatile uint8_t* v = static_cast<volatile uint8_t*>(p);
  while (n--) *v++ = 0;
}

// Looks at all n bytes and collects differences instead of stopping at the first, so the running
// time does not tell how much of a tag matched.
bool SameBytes(const uint8_t* a, const uint8_t* b, size_t n) {
  uint8_t diff = 0;
  for (size_t i = 0; i < n; ++i) diff |= static_cast<uint8_t>(a[i] ^ b[i]);
  return diff == 0;
}

// Strict: only the canonical padded alphabet.
bool Base64Decode(std::string_view in, TBytes& out) {
  out.clear();
  if (in.size() % 4 != 0) return false;
  auto val = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  for (size_t i = 0; i < in.size(); i += 4) {
    bool last = i + 4 == in.size();
    int pad = 0;
    // Padding counts only in the last group; an "=" anywhere else reaches val, gives -1 and fails
    // the decode.
    if (last && in[i + 3] == '=') pad = in[i + 2] == '=' ? 2 : 1;
    int v[4];
    for (int k = 0; k < 4 - pad; ++k) {
      v[k] = val(in[i + k]);
      if (v[k] < 0) return false;
    }
    // Four 6-bit values fill 24 bits from the top. "QUI=" gives 16, 20 and 8, so n is 0x414200:
    // bytes 0x41 and 0x42 with a zero low byte. "QUJ=" gives 0x414240, whose leftover 0x40 makes
    // it rejected below.
    uint32_t n = (uint32_t(v[0]) << 18) | (uint32_t(v[1]) << 12);
    if (pad < 2) n |= uint32_t(v[2]) << 6;
    if (pad < 1) n |= uint32_t(v[3]);
    out.push_back(static_cast<uint8_t>(n >> 16));
    if (pad < 2) out.push_back(static_cast<uint8_t>(n >> 8));
    if (pad < 1) out.push_back(static_cast<uint8_t>(n));
    // Bits below the padding must be zero, so that every stored form has one spelling.
    if ((pad == 1 && (n & 0xFF)) || (pad == 2 && (n & 0xFFFF))) return false;
  }
  return true;
}

// HMAC-SHA256 over the parts, one after the other.
void Hmac(const uint8_t* key, size_t keyLen, std::initializer_list<std::pair<const uint8_t*, size_t>> parts,
          uint8_t out[32]) {
  AVHMAC* h = av_hmac_alloc(AV_HMAC_SHA256);
  av_hmac_init(h, key, static_cast<unsigned>(keyLen));
  for (auto& p : parts) av_hmac_update(h, p.first, static_cast<unsigned>(p.second));
  av_hmac_final(h, out, 32);
  av_hmac_free(h);
}

// AES-256 in counter mode: the 16-byte nonce is the first counter block, counted up big-endian.
void AesCtr(const uint8_t key[32], const uint8_t nonce[kNonceSize], const uint8_t* in, uint8_t* out, size_t n) {
  AVAES* aes = av_aes_alloc();
  av_aes_init(aes, key, 256, 0);
  uint8_t counter[16];
  uint8_t stream[16];
  std::memcpy(counter, nonce, 16);
  for (size_t off = 0; off < n; off += 16) {
    av_aes_crypt(aes, stream, counter, 1, nullptr, 0);
    // The last block may be short: 20 bytes take one round of 16 and one of 4, so the output is as
    // long as the input and needs no padding.
    size_t len = n - off < 16 ? n - off : 16;
    for (size_t i = 0; i < len; ++i) out[off + i] = static_cast<uint8_t>(in[off + i] ^ stream[i]);
    // Adds one with carry from the last byte: an ending of 00 FF becomes 01 00, and the loop stops
    // at the first byte that did not wrap to zero.
    for (int i = 15; i >= 0; --i)
      if (++counter[i] != 0) break;
  }
  Wipe(stream, sizeof stream);
  av_free(aes);
}

// Derives separate encryption and authentication keys from the master key, one per label, and
// wipes them when it goes out of scope. The labels are part of the stored format: changing one
// makes existing sealed texts unreadable. The "- 1" leaves out the terminating zero.
struct TSubKeys {
  uint8_t enc[32];
  uint8_t mac[32];
  explicit TSubKeys(const TKey& master) {
    static const char kEnc[] = "strevant secret encryption";
    static const char kMac[] = "strevant secret authentication";
    Hmac(master.data(), master.size(), {{reinterpret_cast<const uint8_t*>(kEnc), sizeof kEnc - 1}}, enc);
    Hmac(master.data(), master.size(), {{reinterpret_cast<const uint8_t*>(kMac), sizeof kMac - 1}}, mac);
  }
  ~TSubKeys() {
    Wipe(enc, sizeof enc);
    Wipe(mac, sizeof mac);
  }
};

// The blob is nonce, ciphertext, tag: an 8-byte text gives 16 + 8 + 32 = 56 bytes before Base64.
// The fresh nonce makes two seals of the same text differ. An empty result means that no random
// bytes were available.
std::string Seal(const TKey& master, const std::string& plain) {
  TSubKeys keys(master);
  TBytes blob(kNonceSize + plain.size() + kTagSize);
  if (!RandomBytes(blob.data(), kNonceSize)) return {};
  AesCtr(keys.enc, blob.data(), reinterpret_cast<const uint8_t*>(plain.data()), blob.data() + kNonceSize,
         plain.size());
  const auto* prefix = reinterpret_cast<const uint8_t*>(kProtectedSecretPrefix.data());
  // The tag covers the prefix and the nonce as well as the ciphertext, so a change to any of them
  // is detected.
  Hmac(keys.mac, sizeof keys.mac,
       {{prefix, kProtectedSecretPrefix.size()}, {blob.data(), kNonceSize + plain.size()}},
       blob.data() + kNonceSize + plain.size());
  return std::string(kProtectedSecretPrefix) + Base64Encode(std::string_view(reinterpret_cast<const char*>(blob.data()), blob.size()));
}

// The caller must have checked the prefix with IsProtectedSecret, because substr throws when
// stored is shorter than the prefix.
bool Open(const TKey& master, std::string_view stored, std::string& plain) {
  TBytes blob;
  if (!Base64Decode(stored.substr(kProtectedSecretPrefix.size()), blob)) return false;
  // Has to come before the subtraction below, which would wrap around for a short blob. Exactly 48
  // bytes is accepted and stands for an empty text.
  if (blob.size() < kNonceSize + kTagSize) return false;
  const size_t n = blob.size() - kNonceSize - kTagSize;
  TSubKeys keys(master);
  uint8_t tag[32];
  const auto* prefix = reinterpret_cast<const uint8_t*>(kProtectedSecretPrefix.data());
  Hmac(keys.mac, sizeof keys.mac, {{prefix, kProtectedSecretPrefix.size()}, {blob.data(), kNonceSize + n}}, tag);
  // Nothing is decrypted until the tag matches, so altered data or a wrong key leaves plain
  // untouched here.
  if (!SameBytes(tag, blob.data() + kNonceSize + n, kTagSize)) return false;
  plain.assign(n, '\0');
  AesCtr(keys.enc, blob.data(), blob.data() + kNonceSize, reinterpret_cast<uint8_t*>(plain.data()), n);
  return true;
}

// Names are written as "name=value" lines, so "=" and line breaks must stay excluded or an entry
// would be parsed back differently.
bool ValidKeyName(const std::string& key) {
  if (key.empty()) return false;
  for (char c : key) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              std::strchr(".-_:/@", c) != nullptr;
    // strchr also finds the terminating zero of its list, so a zero byte in the name would count
    // as allowed without the second test.
    if (!ok || c == '\0') return false;
  }
  return true;
}

// Reads errno, so it has to run before any clean-up call that could overwrite it.
std::string ErrnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

// --- The file store --------------------------------------------------------------------------------

struct TFileSecretStore::TImpl {
  std::mutex mu;
  bool haveKey = false;
  TKey key{};
  std::string error;
};

// File names are formed by plain concatenation, so "cfg" becomes "cfg/". An empty folder stays
// empty and gives names relative to the working directory.
TFileSecretStore::TFileSecretStore(std::string folder) : folder_(std::move(folder)), impl_(new TImpl) {
  if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
}

TFileSecretStore::~TFileSecretStore() {
  Wipe(impl_->key.data(), impl_->key.size());
  delete impl_;
}

std::string TFileSecretStore::LastError() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->error;
}

namespace {

// Opens the key file (creating it first when asked and missing) and reads the key. Runs under the
// store's lock. A key file that others could read is narrowed to 0600 first.
bool ReadOrCreateKey(const std::string& folder, const std::string& path, bool create, TKey& key, std::string& error) {
  // O_NOFOLLOW refuses a symbolic link as the key file itself.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0 && errno == ENOENT && create) {
    if (!ForceDirectories(folder, 0700)) {
      error = ErrnoText(folder);
      return false;
    }
    // Written in full under a temporary name, then linked into place: another process either
    // sees no key file or the whole key, and the first one linked wins.
    std::string tmp = path + ".XXXXXX";
    int t = mkostemp(tmp.data(), O_CLOEXEC);
    if (t < 0) {
      error = ErrnoText(path);
      return false;
    }
    TKey fresh{};
    // Mode, content and fsync are all completed before the link below makes the file visible under
    // its final name.
    bool ok = fchmod(t, 0600) == 0 && RandomBytes(fresh.data(), fresh.size()) &&
              platform_detail::WriteAll(t, fresh.data(), fresh.size()) && fsync(t) == 0;
    Wipe(fresh.data(), fresh.size());
    close(t);
    // EEXIST means another process linked its key first. That is no failure: the fresh key is
    // dropped, and the reopening below reads the winner's, so both processes seal with the same
    // key.
    if (ok && link(tmp.c_str(), path.c_str()) != 0 && errno != EEXIST) ok = false;
    if (!ok) error = ErrnoText(path);
    unlink(tmp.c_str());
    if (!ok) return false;
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  }
  if (fd < 0) {
    error = ErrnoText(path);
    return false;
  }
  struct stat st {};
  // Requires a regular file of exactly 32 bytes, so a truncated or unrelated file is not taken as
  // a key.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != static_cast<off_t>(key.size())) {
    error = path + ": not a key file";
    close(fd);
    return false;
  }
  if ((st.st_mode & 077) != 0) fchmod(fd, 0600);
  size_t got = 0;
  while (got < key.size()) {
    ssize_t r = read(fd, key.data() + got, key.size() - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  close(fd);
  if (got != key.size()) {
    error = path + ": not a key file";
    return false;
  }
  return true;
}

}  // namespace

// An empty text returns before the key is touched, so it creates no key file. When the key cannot
// be had, haveKey stays false and the next call tries again.
std::string TFileSecretStore::Protect(const std::string& plain) {
  if (plain.empty()) return {};
  std::lock_guard<std::mutex> lock(impl_->mu);
  if (!impl_->haveKey) {
    impl_->haveKey = ReadOrCreateKey(folder_, KeyFile(), true, impl_->key, impl_->error);
    if (!impl_->haveKey) return {};
  }
  std::string out = Seal(impl_->key, plain);
  if (out.empty()) impl_->error = "no random bytes";
  return out;
}

// Text without the prefix is handed back without the lock or the key.
bool TFileSecretStore::Unprotect(std::string_view stored, std::string& plain) {
  plain.clear();
  if (!IsProtectedSecret(stored)) {
    plain.assign(stored);
    return true;
  }
  std::lock_guard<std::mutex> lock(impl_->mu);
  if (!impl_->haveKey) {
    // Without a key file nothing protected can be read; none is made for it.
    impl_->haveKey = ReadOrCreateKey(folder_, KeyFile(), false, impl_->key, impl_->error);
    if (!impl_->haveKey) return false;
  }
  if (!Open(impl_->key, stored, plain)) {
    plain.clear();
    impl_->error = "the protected text does not read back";
    return false;
  }
  return true;
}

namespace {

// The named secrets: one "name=protected form" per line.
std::map<std::string, std::string> ParseSecrets(const std::string& text) {
  std::map<std::string, std::string> m;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    m[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return m;
}

// Holds an exclusive lock on a sidecar file while the secrets file is read and rewritten, so that
// two processes never lose each other's changes.
class TStoreLock {
 public:
  explicit TStoreLock(const std::string& path) {
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ >= 0) {
      while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~TStoreLock() {
    if (fd_ >= 0) close(fd_);
  }
  bool Ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

bool ReadSecretsFile(const std::string& path, std::map<std::string, std::string>& m, std::string& error) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    // A missing file counts as an empty set, which lets the first Store begin from nothing.
    if (errno == ENOENT) {
      m.clear();
      return true;
    }
    error = ErrnoText(path);
    return false;
  }
  std::string text;
  bool ok = platform_detail::ReadAll(fd, text);
  close(fd);
  if (!ok) {
    error = ErrnoText(path);
    return false;
  }
  m = ParseSecrets(text);
  return true;
}

bool WriteSecretsFile(const std::string& path, const std::map<std::string, std::string>& m, std::string& error) {
  std::string text;
  for (const auto& [k, v] : m) text += k + "=" + v + "\n";
  // The temporary file is in the same folder so that rename can replace the target in one step.
  // Load reads without the sidecar lock and relies on this to see either the old file or the new
  // one, whole.
  std::string tmp = path + ".XXXXXX";
  int fd = mkostemp(tmp.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) {
    error = ErrnoText(path);
    return false;
  }
  bool ok = platform_detail::WriteAll(fd, text.data(), text.size()) && fsync(fd) == 0;
  // close stands first so that it runs even after a failed write.
  ok = close(fd) == 0 && ok;
  if (ok && rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    error = ErrnoText(path);
    unlink(tmp.c_str());
  }
  return ok;
}

// Reads the secrets file, lets change edit its entries and writes them back, under the sidecar
// lock (against other processes) and mu (against other threads). change returns false when it
// left nothing to write.
template <class Change>
bool UpdateSecretsFile(const std::string& path, std::mutex& mu, std::string& error, Change change) {
  // The file lock is taken before mu, so a wait for another process does not hold up threads that
  // only need the key. The caller must not hold mu, which is not recursive.
  TStoreLock fileLock(path + ".lock");
  std::lock_guard<std::mutex> lock(mu);
  if (!fileLock.Ok()) {
    error = ErrnoText(path + ".lock");
    return false;
  }
  std::map<std::string, std::string> m;
  if (!ReadSecretsFile(path, m, error)) return false;
  if (!change(m)) return true;
  return WriteSecretsFile(path, m, error);
}

}  // namespace

bool TFileSecretStore::Store(const std::string& key, const std::string& plain) {
  if (!ValidKeyName(key)) return false;
  // Runs before UpdateSecretsFile because each of them locks mu itself.
  std::string sealed = Protect(plain);
  // An empty result is an error only for a non-empty text. An empty secret is kept as "name=" and
  // loads back as "" with true.
  if (sealed.empty() && !plain.empty()) return false;
  // Protect makes the folder only when it creates a key, so it may still be missing here, and the
  // lock file needs it.
  if (!ForceDirectories(folder_, 0700)) return false;
  return UpdateSecretsFile(SecretsFile(), impl_->mu, impl_->error, [&](std::map<std::string, std::string>& m) {
    m[key] = sealed;
    return true;
  });
}

bool TFileSecretStore::Load(const std::string& key, std::string& plain) {
  plain.clear();
  if (!ValidKeyName(key)) return false;
  std::map<std::string, std::string> m;
  {
    // The inner scope releases mu before Unprotect locks it again.
    std::lock_guard<std::mutex> lock(impl_->mu);
    if (!ReadSecretsFile(SecretsFile(), m, impl_->error)) return false;
  }
  auto it = m.find(key);
  if (it == m.end()) return false;
  // Only protected forms are written here; anything else is not ours.
  if (!it->second.empty() && !IsProtectedSecret(it->second)) return false;
  return Unprotect(it->second, plain);
}

bool TFileSecretStore::Erase(const std::string& key) {
  if (!ValidKeyName(key)) return false;
  struct stat st {};
  // With no secrets file there is nothing to erase, and returning here avoids creating a lock
  // file.
  if (stat(SecretsFile().c_str(), &st) != 0 && errno == ENOENT) return true;
  // erase returns 0 for an unknown name; the file is then left as it is and the result is still
  // true.
  return UpdateSecretsFile(SecretsFile(), impl_->mu, impl_->error,
                           [&](std::map<std::string, std::string>& m) { return m.erase(key) != 0; });
}

// --- Process-wide store ----------------------------------------------------------------------------

namespace {

// Null selects the default store. An installed store is not owned here: whoever installs it must
// keep it alive while calls can reach it.
std::atomic<ISecretStore*> g_store{nullptr};

// Created on first use and never deleted, so it remains usable by code that runs during program
// exit.
ISecretStore& DefaultStore() {
  static TFileSecretStore* s = new TFileSecretStore(ConfigDir());
  return *s;
}

}  // namespace

ISecretStore* InstallSecretStore(ISecretStore* store) { return g_store.exchange(store); }

ISecretStore& SecretStore() {
  ISecretStore* s = g_store.load();
  return s ? *s : DefaultStore();
}

std::string ProtectSecret(const std::string& plain) { return SecretStore().Protect(plain); }

bool UnprotectSecret(std::string_view stored, std::string& plain) { return SecretStore().Unprotect(stored, plain); }

// An empty result can mean failure or an empty secret; use the two-argument form to tell them
// apart.
std::string UnprotectSecret(std::string_view stored) {
  std::string plain;
  if (!UnprotectSecret(stored, plain)) return {};
  return plain;
}

// Tests only the prefix, so true does not mean that the text will decrypt. A text shorter than the
// prefix gives false.
bool IsProtectedSecret(std::string_view stored) {
  return stored.substr(0, kProtectedSecretPrefix.size()) == kProtectedSecretPrefix;
}

bool StoreSecret(const std::string& key, const std::string& plain) { return SecretStore().Store(key, plain); }
bool LoadSecret(const std::string& key, std::string& plain) { return SecretStore().Load(key, plain); }
bool EraseSecret(const std::string& key) { return SecretStore().Erase(key); }

// The fixed result hides the length too.
std::string MaskSecret(std::string_view) { return "******"; }
