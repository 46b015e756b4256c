/*
 * Drives the file-backed secret store against real files in a temporary folder: text is protected,
 * read back, damaged, or handed to a store of another folder. No key file exists when a test
 * begins; protecting the first text makes one. Tests build further stores over the same folder to
 * show that the key comes from disk and not from the memory of one object. Where a read must fail,
 * the output string usually starts as "junk", because a failure has to clear it as well as return
 * false.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/SecretStore.h"
#include "tests/support/TestSupport.h"

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file, so a caller that
// must tell them apart needs another check.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The mask leaves at most 0777, so 0xFFFF can never be a real mode. Tests compare against it to
// show that a file does not exist.
unsigned ModeOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return 0xFFFF;
  return st.st_mode & 0777;
}

class SecretStoreTest : public ::testing::Test {
 protected:
  testsupport::TempDir tmp_;
  // Members are built in the order they are declared: folder_ needs tmp_, and store_ needs
  // folder_. Keep that order when adding members.
  std::string folder_ = tmp_ / "config/Strevant/";
  TFileSecretStore store_{folder_};
};

TEST_F(SecretStoreTest, RoundTrip) {
  std::string longText(1000, 'x');
  for (size_t i = 0; i < longText.size(); ++i) longText[i] = static_cast<char>('a' + i % 26);
  // The length 10 keeps the text behind the NUL; without it the string would end after "nul". The
  // last case starts with the prefix itself and must still be protected like any other text, not
  // taken for one already done.
  for (std::string plain : {std::string("p"), std::string("hunter2"), std::string("with = and ; and \"quotes\""),
                            std::string("line\nbreak\r\n"), std::string("\xe5\xaf\x86\xe7\xa0\x81"),
                            std::string("nul\0inside", 10), std::string(16, 'k'), longText,
                            std::string(kProtectedSecretPrefix) + "looks protected"}) {
    std::string stored = store_.Protect(plain);
    ASSERT_TRUE(IsProtectedSecret(stored)) << stored;
    // (a text of a letter or two may turn up in any encoded text by chance)
    if (plain.size() >= 6) EXPECT_EQ(stored.find(plain), std::string::npos);
    // Named secrets are kept one to a line, so a line break in the protected text would split an
    // entry.
    EXPECT_EQ(stored.find_first_of("\r\n"), std::string::npos);
    std::string back = "junk";
    ASSERT_TRUE(store_.Unprotect(stored, back)) << store_.LastError();
    EXPECT_EQ(back, plain);
  }
  // The same password protects differently each time.
  EXPECT_NE(store_.Protect("hunter2"), store_.Protect("hunter2"));
  // Nothing to protect: nothing stored.
  EXPECT_EQ(store_.Protect(""), "");
}

TEST_F(SecretStoreTest, KeyFileIsPrivateAndKeptAcrossInstances) {
  std::string stored = store_.Protect("hunter2");
  ASSERT_FALSE(stored.empty()) << store_.LastError();
  EXPECT_EQ(ModeOf(store_.KeyFile()), 0600u);
  EXPECT_EQ(ModeOf(folder_), 0700u);
  EXPECT_EQ(ReadFile(store_.KeyFile()).size(), 32u);

  // A new object has seen no key yet, so reading the text back shows that the key came from the
  // file.
  TFileSecretStore later(folder_);
  std::string back;
  ASSERT_TRUE(later.Unprotect(stored, back));
  EXPECT_EQ(back, "hunter2");

  // A key file that others can read is narrowed when it is used.
  ASSERT_EQ(chmod(store_.KeyFile().c_str(), 0644), 0);
  // Another new instance is needed here, as it has to go to the key file itself and so meets the
  // 0644 mode.
  TFileSecretStore loose(folder_);
  ASSERT_TRUE(loose.Unprotect(stored, back));
  EXPECT_EQ(ModeOf(store_.KeyFile()), 0600u);
}

TEST_F(SecretStoreTest, ProcessesThatStartTogetherShareOneKey) {
  // Each child makes the key (or finds the one another child made) and protects a password;
  // afterwards every text reads back with the one key on disk.
  const int kChildren = 4;
  std::vector<pid_t> pids;
  for (int i = 0; i < kChildren; ++i) {
    // Nothing has been protected in this folder yet, so the children really compete to make the
    // key.
    pid_t pid = fork();
    if (pid == 0) {
      TFileSecretStore s(folder_);
      std::string stored = s.Protect("pw" + std::to_string(i));
      // The temporary stream is closed at the end of this statement. That matters because _exit
      // flushes no stream buffers.
      std::ofstream(tmp_ / ("out" + std::to_string(i))) << stored;
      // Returning instead would let the child run on as a second copy of the test program and run
      // the fixture's destructors on the folder that the others still use.
      _exit(stored.empty() ? 1 : 0);
    }
    pids.push_back(pid);
  }
  // The output files are complete only once every child has ended, so all are waited for before
  // any is read.
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  TFileSecretStore reader(folder_);
  for (int i = 0; i < kChildren; ++i) {
    std::string back;
    // Had two children kept different keys, at least one of these texts would not match the key on
    // disk.
    EXPECT_TRUE(reader.Unprotect(ReadFile(tmp_ / ("out" + std::to_string(i))), back)) << i;
    EXPECT_EQ(back, "pw" + std::to_string(i));
  }
}

TEST_F(SecretStoreTest, TamperedTextGivesNothing) {
  std::string stored = store_.Protect("hunter2-is-my-password");
  ASSERT_FALSE(stored.empty());
  // Index of the first character behind the prefix. The prefix stays whole in every bad text,
  // since a text without it counts as plain and would be returned with success.
  const size_t body = kProtectedSecretPrefix.size();
  std::vector<std::string> bad;
  // Every character of the encoded part changed in turn.
  for (size_t i = body; i < stored.size(); ++i) {
    std::string t = stored;
    // An 'A' turns into 'B' and anything else into 'A', so the character really changes and stays
    // in the base64 alphabet.
    t[i] = t[i] == 'A' ? 'B' : 'A';
    if (t[i] == '=' || stored[i] == '=') continue;
    bad.push_back(t);
  }
  // Four characters are one base64 group, so the shortened text can still decode and has to be
  // refused for its content.
  bad.push_back(stored.substr(0, stored.size() - 4));
  bad.push_back(stored + "AAAA");
  bad.push_back(stored.substr(0, body + 8));
  bad.push_back(std::string(kProtectedSecretPrefix));
  bad.push_back(std::string(kProtectedSecretPrefix) + "not base64 at all!");
  // Valid base64, but only three bytes long: decoding without an error must not be enough.
  bad.push_back(std::string(kProtectedSecretPrefix) + "QUJD");
  std::string padded = stored;
  // A space after the first group. A decoder that skips white space would accept it, so this
  // demands a strict one.
  padded.insert(body + 4, " ");
  bad.push_back(padded);
  for (const std::string& t : bad) {
    std::string back = "junk";
    EXPECT_FALSE(store_.Unprotect(t, back)) << t;
    EXPECT_EQ(back, "") << t;
  }
}

TEST_F(SecretStoreTest, TextOfAnotherKeyDoesNotReadBack) {
  TFileSecretStore other(tmp_ / "other/");
  std::string stored = other.Protect("hunter2");
  ASSERT_FALSE(stored.empty());
  std::string back = "junk";
  EXPECT_FALSE(store_.Unprotect(stored, back));
  EXPECT_EQ(back, "");
}

// A key made during a read could not fit text that already exists, so a missing key must be a
// failure that leaves the folder without a key file.
TEST_F(SecretStoreTest, UnprotectWithoutAKeyFileFailsAndMakesNone) {
  TFileSecretStore other(tmp_ / "other/");
  std::string stored = other.Protect("hunter2");
  std::string back = "junk";
  EXPECT_FALSE(store_.Unprotect(stored, back));
  EXPECT_EQ(back, "");
  EXPECT_EQ(ModeOf(store_.KeyFile()), 0xFFFFu);
}

TEST_F(SecretStoreTest, PlainTextPassesThrough) {
  // The later cases just miss the prefix: cut short, in upper case, or behind a leading space.
  // Each must come back unchanged and count as success.
  for (std::string plain : {"", "oldpassword", "svsec", "SVSEC1:upper case is not the prefix", " svsec1:x"}) {
    std::string back = "junk";
    EXPECT_TRUE(store_.Unprotect(plain, back)) << plain;
    EXPECT_EQ(back, plain);
  }
  // Reading plain values needs no key.
  EXPECT_EQ(ModeOf(store_.KeyFile()), 0xFFFFu);
}

TEST_F(SecretStoreTest, NamedSecretsStoreLoadErase) {
  ASSERT_TRUE(store_.Store("proxy/http", "hunter2")) << store_.LastError();
  ASSERT_TRUE(store_.Store("site:127.0.0.1", "s3cret"));
  // An empty value is still an entry: Load returns true with "", while a name that was never
  // stored returns false.
  ASSERT_TRUE(store_.Store("empty", ""));
  std::string v;
  ASSERT_TRUE(store_.Load("proxy/http", v));
  EXPECT_EQ(v, "hunter2");
  ASSERT_TRUE(store_.Load("site:127.0.0.1", v));
  EXPECT_EQ(v, "s3cret");
  ASSERT_TRUE(store_.Load("empty", v));
  EXPECT_EQ(v, "");
  // Replacing keeps one entry.
  ASSERT_TRUE(store_.Store("proxy/http", "changed"));
  // Loading through a new instance shows that the replacement reached the file.
  ASSERT_TRUE(TFileSecretStore(folder_).Load("proxy/http", v));
  EXPECT_EQ(v, "changed");

  std::string file = ReadFile(store_.SecretsFile());
  EXPECT_EQ(file.find("hunter2"), std::string::npos);
  EXPECT_EQ(file.find("s3cret"), std::string::npos);
  EXPECT_EQ(file.find("changed"), std::string::npos);
  EXPECT_EQ(ModeOf(store_.SecretsFile()), 0600u);

  EXPECT_TRUE(store_.Erase("proxy/http"));
  EXPECT_FALSE(store_.Load("proxy/http", v));
  // v held "changed" before this call, so the failed Load must have cleared it.
  EXPECT_EQ(v, "");
  EXPECT_TRUE(store_.Load("site:127.0.0.1", v));
  EXPECT_TRUE(store_.Erase("proxy/http"));  // already gone
  EXPECT_FALSE(store_.Load("never-stored", v));

  // Names that would break the file's lines are refused.
  for (const char* key : {"", "a=b", "line\nbreak", "sp ace"}) {
    // '=' separates name and value and a newline ends the entry. Load refuses the same names as
    // Store.
    EXPECT_FALSE(store_.Store(key, "x")) << key;
    EXPECT_FALSE(store_.Load(key, v)) << key;
  }
}

TEST_F(SecretStoreTest, DamagedNamedSecretDoesNotLoad) {
  ASSERT_TRUE(store_.Store("proxy", "hunter2"));
  std::string file = ReadFile(store_.SecretsFile());
  size_t eq = file.find('=');
  // The first '=' ends the name, so this position lies inside the stored value. Swapping one
  // letter keeps the length and the line layout intact.
  file[eq + 12] = file[eq + 12] == 'A' ? 'B' : 'A';
  std::ofstream(store_.SecretsFile(), std::ios::trunc) << file;
  std::string v = "junk";
  EXPECT_FALSE(store_.Load("proxy", v));
  EXPECT_EQ(v, "");
  // A value written in the clear by hand is not taken for a stored secret.
  std::ofstream(store_.SecretsFile(), std::ios::trunc) << "proxy=hunter2\n";
  // Unprotect would pass this plain value through with success, so Load has to be stricter and
  // insist on a protected one.
  EXPECT_FALSE(store_.Load("proxy", v));
}

TEST_F(SecretStoreTest, ProcessWideFunctionsUseTheInstalledStore) {
  // The previous store is put back at the end of the test; store_ dies with the fixture, and the
  // process must not keep a pointer to it.
  ISecretStore* previous = InstallSecretStore(&store_);
  std::string stored = ProtectSecret("hunter2");
  EXPECT_TRUE(IsProtectedSecret(stored));
  EXPECT_EQ(UnprotectSecret(stored), "hunter2");
  EXPECT_EQ(UnprotectSecret("plain"), "plain");
  std::string bad = stored;
  bad.back() = bad.back() == 'A' ? 'B' : 'A';
  std::string v = "junk";
  EXPECT_FALSE(UnprotectSecret(bad, v));
  EXPECT_EQ(v, "");
  // This form returns the text itself, so a failure looks the same as an empty secret. Callers
  // that need to know use the form with the output argument.
  EXPECT_EQ(UnprotectSecret(bad), "");
  EXPECT_TRUE(StoreSecret("k", "v"));
  EXPECT_TRUE(LoadSecret("k", v));
  EXPECT_EQ(v, "v");
  EXPECT_TRUE(EraseSecret("k"));
  EXPECT_FALSE(LoadSecret("k", v));
  EXPECT_EQ(InstallSecretStore(previous), &store_);
}

TEST(SecretMask, HidesEverything) {
  // The mask is the same for an empty text and for 100 characters, so it gives away neither the
  // length nor whether a secret is set.
  for (std::string s : {std::string(), std::string("a"), std::string("hunter2"), std::string(100, 'p')}) EXPECT_EQ(MaskSecret(s), "******");
}

}  // namespace
