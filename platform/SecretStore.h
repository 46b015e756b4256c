// The one place where passwords are turned into the form that settings and task files keep.
// ProtectSecret gives a text that starts with a recognisable prefix and holds the password
// encrypted and authenticated with a key of this user (the desktop keyring's place is taken by a
// key file of mode 0600 in the configuration folder, created at first use). UnprotectSecret turns
// it back; a text without the prefix is an older plain value and comes back as it stands, a text
// that was changed or written with another key gives "" and false. Passwords never reach a log:
// MaskSecret stands in for them there.
#pragma once

#include <string>
#include <string_view>

// The start of every protected text.
inline constexpr std::string_view kProtectedSecretPrefix = "svsec1:";

class ISecretStore {
 public:
  virtual ~ISecretStore() = default;
  // The stored form of plain; "" for an empty plain text and when it cannot be protected (the
  // password is then not kept rather than kept in the clear).
  virtual std::string Protect(const std::string& plain) = 0;
  // See UnprotectSecret.
  virtual bool Unprotect(std::string_view stored, std::string& plain) = 0;
  // Keeps a secret under a key name (letters, digits and ".-_:/@" only); false when it cannot.
  virtual bool Store(const std::string& key, const std::string& plain) = 0;
  // The secret under key; false (and "") when there is none or it does not read back.
  virtual bool Load(const std::string& key, std::string& plain) = 0;
  // Removes the secret under key; true when none is left.
  virtual bool Erase(const std::string& key) = 0;
};

// Keeps its key in folder + "secret.key" (mode 0600) and the named secrets in folder + "secrets"
// (mode 0600), in their protected form. Several processes may use the same folder.
class TFileSecretStore final : public ISecretStore {
 public:
  explicit TFileSecretStore(std::string folder);
  ~TFileSecretStore() override;

  std::string Protect(const std::string& plain) override;
  bool Unprotect(std::string_view stored, std::string& plain) override;
  bool Store(const std::string& key, const std::string& plain) override;
  bool Load(const std::string& key, std::string& plain) override;
  bool Erase(const std::string& key) override;

  std::string KeyFile() const { return folder_ + "secret.key"; }
  std::string SecretsFile() const { return folder_ + "secrets"; }
  // The reason of the last failure ("" when none).
  std::string LastError() const;

 private:
  struct TImpl;
  std::string folder_;
  TImpl* impl_;
};

// Installs the process-wide store (null restores the default, a TFileSecretStore over the
// configuration folder) and returns the one installed before (null for the default).
ISecretStore* InstallSecretStore(ISecretStore* store);
ISecretStore& SecretStore();

std::string ProtectSecret(const std::string& plain);
// True with the password in plain; a text without the prefix is returned as it stands (true);
// a damaged or foreign protected text gives false and "".
bool UnprotectSecret(std::string_view stored, std::string& plain);
// As above, "" on failure.
std::string UnprotectSecret(std::string_view stored);
bool IsProtectedSecret(std::string_view stored);
bool StoreSecret(const std::string& key, const std::string& plain);
bool LoadSecret(const std::string& key, std::string& plain);
bool EraseSecret(const std::string& key);

// What logs write in place of a password: "******" whatever it is.
std::string MaskSecret(std::string_view secret);
