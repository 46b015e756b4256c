/*
 * Checks a registry kept in a file: typed values, key paths, deletion, file rights and several
 * processes writing at once. TRegistry objects share no memory in these tests; what one writes,
 * another sees through the store file in the configuration folder. The fixture points that folder
 * into a temporary one before each test, so tests start with no keys and leave the user's own
 * settings alone. A key must be opened before its values are used, and paths with a leading
 * backslash start at the root.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Registry.h"
#include "tests/support/TestSupport.h"

namespace {

// GoogleTest builds a new object for each test. The member dir_ is made before SetUp and destroyed
// after TearDown, so the folder name stays valid for the whole test.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { SetConfigDir(dir_.path() + "config/"); }
  void TearDown() override { SetConfigDir(""); }
  testsupport::TempDir dir_;
};

// Runs a call that should fail and returns the message, so the tests can compare the exact text
// with the value's name in it. Exceptions of other types pass through and fail the test.
template <typename F>
std::string RegistryErrorOf(F&& f) {
  try {
    f();
  } catch (const ERegistryException& e) {
    return e.what();
  }
  return "no exception";
}

TEST_F(RegistryTest, TypedValuesSurviveAndWrongTypesRaise) {
  std::string binary;
  // All 256 byte values, among them zero and the line ends, which a text file cannot hold as they
  // are.
  for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
  // The store is an ini file, so this value packs in what has a meaning there: line breaks,
  // quotes, a section heading, "=" and ";". It must come back unchanged.
  const std::string tricky = "line1\nline2\t\"quoted\" back\\slash \x01 \xe4\xb8\xad [x] =;";
  {
    // The writing object is closed and destroyed before a second one reads, so the values must
    // have passed through the store.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Strevant\\settings", true));
    reg.WriteString("SaveTo", "/home/u/Documents/Strevant/");
    reg.WriteString("Tricky", tricky);
    reg.WriteString("", "default value");
    reg.WriteInteger("ConvID", -7);
    reg.WriteBool("NeedConvert", true);
    reg.WriteBinaryData("Columns", binary.data(), static_cast<int64_t>(binary.size()));
    // A null pointer is accepted here because the size is 0.
    reg.WriteBinaryData("EmptyBlob", nullptr, 0);
    reg.CloseKey();
  }
  TRegistry reg;
  // Without a leading backslash the path is relative, but with no key open it starts at the root
  // and finds the key written above.
  ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Strevant\\settings"));
  EXPECT_EQ(reg.ReadString("SaveTo"), "/home/u/Documents/Strevant/");
  EXPECT_EQ(reg.ReadString("Tricky"), tricky);
  EXPECT_EQ(reg.ReadString(""), "default value");
  EXPECT_EQ(reg.ReadInteger("ConvID"), -7);
  EXPECT_TRUE(reg.ReadBool("NeedConvert"));
  EXPECT_EQ(reg.ReadBinaryData("Columns"), binary);
  EXPECT_EQ(reg.ReadBinaryData("EmptyBlob"), "");
  // Ten bytes cannot hold the 256 stored. The call must raise instead of cutting the data, with
  // the same message as for a wrong type.
  char small[10];
  EXPECT_EQ(RegistryErrorOf([&] { reg.ReadBinaryData("Columns", small, sizeof small); }), "Invalid data type for 'Columns'");
  std::vector<char> big(300);
  // The result is the number of bytes stored, 256, not the 300 the buffer has room for.
  EXPECT_EQ(reg.ReadBinaryData("Columns", big.data(), 300), 256);
  EXPECT_EQ(std::string(big.data(), 256), binary);

  EXPECT_EQ(reg.GetDataType("ConvID"), rdInteger);
  EXPECT_EQ(reg.GetDataType("SaveTo"), rdString);
  EXPECT_EQ(reg.GetDataType("Columns"), rdBinary);
  EXPECT_EQ(reg.GetDataType("absent"), rdUnknown);
  // An integer takes 4 bytes; -1 marks a missing value, which 0 could not do because an empty blob
  // is allowed.
  EXPECT_EQ(reg.GetDataSize("ConvID"), 4);
  EXPECT_EQ(reg.GetDataSize("absent"), -1);

  EXPECT_EQ(RegistryErrorOf([&] { reg.ReadInteger("SaveTo"); }), "Invalid data type for 'SaveTo'");
  EXPECT_EQ(RegistryErrorOf([&] { reg.ReadString("ConvID"); }), "Invalid data type for 'ConvID'");
  EXPECT_EQ(RegistryErrorOf([&] { reg.ReadBinaryData("SaveTo"); }), "Invalid data type for 'SaveTo'");
  // A missing integer raises with a message of its own, different from the one for a wrong type,
  // while a missing string does not raise.
  EXPECT_EQ(RegistryErrorOf([&] { reg.ReadInteger("absent"); }), "Failed to get data for 'absent'");
  EXPECT_EQ(reg.ReadString("absent"), "");
  // A key opened read-only takes no writes.
  EXPECT_EQ(RegistryErrorOf([&] { reg.WriteInteger("ConvID", 1); }), "Failed to set data for 'ConvID'");
  // Unlike a write, a refused deletion is reported by the return value.
  EXPECT_FALSE(reg.DeleteValue("ConvID"));
  EXPECT_EQ(reg.ReadInteger("ConvID"), -7);

  // Overwriting changes the type.
  TRegistry w;
  ASSERT_TRUE(w.OpenKey("Software\\Strevant\\settings", false));
  w.WriteString("ConvID", "3");
  // reg was opened before w wrote and still reads the new value, so it must not answer from an old
  // copy.
  EXPECT_EQ(reg.ReadString("ConvID"), "3");
}

TEST_F(RegistryTest, KeyPathsIgnoreCaseAndKeepTheirSpelling) {
  TRegistry reg;
  EXPECT_EQ(reg.RootKey(), HKEY_CURRENT_USER);
  // With false as second argument a missing key is not created. The next line proves that the
  // failed attempt left no part of the path behind.
  EXPECT_FALSE(reg.OpenKey("Software\\Strevant\\settings", false));
  EXPECT_FALSE(reg.KeyExists("Software"));
  ASSERT_TRUE(reg.OpenKey("Software\\Strevant\\Settings", true));
  EXPECT_EQ(reg.CurrentPath(), "Software\\Strevant\\Settings");
  reg.WriteInteger("MaxJobs", 5);

  TRegistry other;
  // Case, the leading backslash and the closing one make no difference to which key is found.
  ASSERT_TRUE(other.OpenKey("\\SOFTWARE\\strevant\\SETTINGS\\", false));
  EXPECT_EQ(other.ReadInteger("maxjobs"), 5);
  EXPECT_TRUE(other.ValueExists("MAXJOBS"));
  // The lookup used other spellings, but the list gives the name as it was first written.
  EXPECT_EQ(other.GetValueNames(), (std::vector<std::string>{"MaxJobs"}));
  EXPECT_TRUE(other.KeyExists("\\software"));
  EXPECT_TRUE(other.KeyExists("\\software\\STREVANT"));
  // Path parts are compared whole, so the beginning of a name is not enough.
  EXPECT_FALSE(other.KeyExists("\\software\\STREV"));

  // Relative paths go below the open key.
  ASSERT_TRUE(other.OpenKey("\\Software", false));
  // This path has no leading backslash and a key is open, so it continues from Software. Only
  // Columns is new.
  ASSERT_TRUE(other.OpenKey("Strevant\\Columns", true));
  EXPECT_EQ(other.CurrentPath(), "Software\\Strevant\\Columns");
  ASSERT_TRUE(other.OpenKey("\\software\\strevant", false));
  // Direct subkeys come in the order they were created; sorted by name, Columns would be first.
  EXPECT_EQ(other.GetKeyNames(), (std::vector<std::string>{"Settings", "Columns"}));

  // Each root is its own tree.
  TRegistry lm;
  // The same path below another root is a separate key. It gets 9, and the 5 under the first root
  // must stay.
  lm.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(lm.KeyExists("\\Software\\Strevant\\Settings"));
  ASSERT_TRUE(lm.OpenKey("\\Software\\Strevant\\Settings", true));
  lm.WriteInteger("MaxJobs", 9);
  EXPECT_EQ(other.KeyExists("\\Software\\Strevant\\Settings"), true);
  ASSERT_TRUE(other.OpenKey("\\Software\\Strevant\\Settings", false));
  EXPECT_EQ(other.ReadInteger("MaxJobs"), 5);
  // An unknown root is refused at once, before any key is opened.
  EXPECT_THROW(lm.SetRootKey(12345), ERegistryException);
  // Key names with line breaks cannot be stored.
  EXPECT_FALSE(reg.OpenKey("\\Software\\bad\nname", true));
}

TEST_F(RegistryTest, DeleteKeyTakesSubkeysAndValues) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Strevant\\settings\\Sub", true));
  reg.WriteString("a", "1");
  ASSERT_TRUE(reg.OpenKey("\\Software\\Strevant\\settings", false));
  reg.WriteString("b", "2");
  // The value was written as "b". Deleting it as "B" works, and the second attempt returns false
  // because nothing is left.
  EXPECT_TRUE(reg.DeleteValue("B"));
  EXPECT_FALSE(reg.DeleteValue("b"));
  EXPECT_FALSE(reg.ValueExists("b"));
  reg.CloseKey();
  // Deleting a key takes everything below it, even though settings still has a subkey. The parent,
  // Software, stays.
  EXPECT_TRUE(reg.DeleteKey("\\Software\\STREVANT"));
  EXPECT_FALSE(reg.KeyExists("\\Software\\Strevant\\settings\\Sub"));
  EXPECT_FALSE(reg.KeyExists("\\Software\\Strevant"));
  EXPECT_TRUE(reg.KeyExists("\\Software"));
  EXPECT_FALSE(reg.DeleteKey("\\Software\\Strevant"));
  EXPECT_FALSE(reg.DeleteKey("\\"));  // never a whole root
}

TEST_F(RegistryTest, StoreFileIsPrivate) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Strevant\\settings", true));
  reg.WriteString("SaveTo", "/x/");
  EXPECT_EQ(TRegistry::StoreFileName(), dir_.path() + "config/registry.ini");
  struct stat st {};
  ASSERT_EQ(stat(TRegistry::StoreFileName().c_str(), &st), 0);
  // The store may hold private settings, so others get no rights to the file or, below, to its
  // folder.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((dir_.path() + "config").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Nothing but the store and its lock is left in the folder.
  EXPECT_EQ(FindFiles(ConfigDir()), (std::vector<std::string>{"registry.ini", "registry.ini.lock"}));
}

// Three processes add 40 values each to one key. If a writer saved the store from an outdated
// copy, it would drop values of the others, and fewer than 120 would remain.
TEST_F(RegistryTest, TwoProcessesWritingAtOnceBothSurvive) {
  constexpr int kWriters = 3;
  constexpr int kValuesEach = 40;
  // The writers wait on a pipe so that they all start together.
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> pids;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child must close its own copy of the write end. The read below returns 0 only when no
      // process holds that end open any more, so otherwise it would wait for ever.
      close(go[1]);
      char c;
      if (read(go[0], &c, 1) != 0) _exit(3);  // returns 0 when the parent closes its end
      try {
        // The object is made after the fork, so each writer has its own and they meet only in the
        // store.
        TRegistry reg;
        if (!reg.OpenKey("\\Software\\Strevant\\settings", true)) _exit(1);
        // The number tells writer and step: writer 2 stores 2039 under w2_39. A value mixed up
        // between writers would show.
        for (int i = 0; i < kValuesEach; ++i) reg.WriteInteger("w" + std::to_string(w) + "_" + std::to_string(i), w * 1000 + i);
      } catch (...) {
        // No exception may leave the child, or it would carry on with the parent's test code. The
        // codes 1, 2 and 3 tell a failed open, an exception and a failed start apart.
        _exit(2);
      }
      _exit(0);
    }
    pids.push_back(pid);
  }
  close(go[0]);
  // This closes the last write end and releases all the writers together.
  close(go[1]);
  // All the children must have ended before the values are counted.
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Strevant\\settings"));
  EXPECT_EQ(reg.GetValueNames().size(), size_t{kWriters} * kValuesEach);
  for (int w = 0; w < kWriters; ++w)
    for (int i = 0; i < kValuesEach; ++i) {
      std::string name = "w" + std::to_string(w) + "_" + std::to_string(i);
      ASSERT_TRUE(reg.ValueExists(name)) << name;
      EXPECT_EQ(reg.ReadInteger(name), w * 1000 + i);
    }
}

}  // namespace
