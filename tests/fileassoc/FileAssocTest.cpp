// Loads libTiemark.so as installers do and checks both sides of an association on a temporary
// home: the file classes in the registry store, and the desktop entry, mimeapps.list and the
// answer of xdg-mime.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ReadWholeFile;
using testsupport::TempDir;
using testsupport::TScopedEnv;
using testsupport::WriteWholeFile;

using AssociateFn = int (*)(const char*, const char*);
using UnassociateFn = int (*)(const char*);
using MenuAddFn = int (*)(const char*, const char*, const char*);
using MenuDeleteFn = int (*)(const char*, const char*);

// Under this key Windows keeps the user's own choice of program for an extension, apart from the
// file classes.
const char* kFileExts = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\";

// The library is reached only through its four exported functions, and the results are read back
// from outside: the registry through TRegistry, the desktop side from the files in the home folder
// and from the standard desktop tools.
class FileAssocTest : public ::testing::Test {
 protected:
  // The environment is set before the library is loaded, so that it and the tools started later
  // all work in the temporary home. /usr/share stays in the data folders because the system's MIME
  // types are read from there.
  void SetUp() override {
    for (auto [name, value] : std::vector<std::pair<const char*, std::string>>{
             {"HOME", home_.path()},
             {"XDG_CONFIG_HOME", home_ / ".config"},
             {"XDG_DATA_HOME", home_ / ".local/share"},
             {"XDG_DATA_DIRS", "/usr/share"},
             {"XDG_CURRENT_DESKTOP", "X-Generic"}})
      env_.push_back(std::make_unique<TScopedEnv>(name, value));
    ForceDirectories(home_ / "bin");
    // The program's file name becomes the prefix of the classes that are made, as in
    // "Strevant.flv".
    program_ = home_ / "bin/Strevant";
    WriteWholeFile(program_, "#!/bin/sh\nexit 0\n");
    ::chmod(program_.c_str(), 0700);

    // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a test.
    lib_ = ::dlopen(testsupport::BinPath("libTiemark.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    // This must stop the setup, because on Linux dlsym with a null handle searches the whole
    // process instead of failing.
    ASSERT_NE(lib_, nullptr) << ::dlerror();
    associate_ = reinterpret_cast<AssociateFn>(::dlsym(lib_, "File_Associated"));
    unassociate_ = reinterpret_cast<UnassociateFn>(::dlsym(lib_, "File_Unassociated"));
    menuAdd_ = reinterpret_cast<MenuAddFn>(::dlsym(lib_, "ContextMenu_Add"));
    menuDelete_ = reinterpret_cast<MenuDeleteFn>(::dlsym(lib_, "ContextMenu_Delete"));
    ASSERT_TRUE(associate_ && unassociate_ && menuAdd_ && menuDelete_);
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when there may be no library to close.
    if (lib_) ::dlclose(lib_);
  }

  // The two markers keep a missing key, a missing value and an empty string apart, which the tests
  // on "OldValue" depend on. An empty value name means the key's default value.
  static std::string Read(HKEY root, const std::string& key, const std::string& value) {
    TRegistry reg;
    reg.SetRootKey(root);
    if (!reg.OpenKeyReadOnly(key)) return "<no key>";
    if (!reg.ValueExists(value)) return "<no value>";
    return reg.ReadString(value);
  }
  static void Write(HKEY root, const std::string& key, const std::string& value, const std::string& data) {
    TRegistry reg;
    reg.SetRootKey(root);
    // Passing true creates the key when it is missing. A failure here leaves only this helper, and
    // the calling test goes on.
    ASSERT_TRUE(reg.OpenKey(key, true));
    reg.WriteString(value, data);
  }
  static bool KeyExists(HKEY root, const std::string& key) {
    TRegistry reg;
    reg.SetRootKey(root);
    return reg.KeyExists(key);
  }
  std::string Store() const { return ReadWholeFile(TRegistry::StoreFileName()); }
  std::string MimeApps() const { return ReadWholeFile(home_ / ".config/mimeapps.list"); }
  std::string Command() const { return "\"" + program_ + "\" %1"; }

  static std::string Run(const std::vector<std::string>& argv, int* exitCode = nullptr) {
    TProcessOptions o;
    o.Output = TProcessOutput::Capture;
    o.Wait = true;
    o.WaitTimeoutMs = 20000;
    TProcessResult r = StartProcess(argv[0], {argv.begin() + 1, argv.end()}, o);
    // A program that did not end within the 20 seconds gives -1, so it cannot be taken for a
    // success.
    if (exitCode) *exitCode = r.Finished ? r.ExitCode : -1;
    while (!r.Output.empty() && r.Output.back() == '\n') r.Output.pop_back();
    return r.Output;
  }
  static std::string QueryDefault(const std::string& type) { return Run({"xdg-mime", "query", "default", type}); }

  // Our desktop entries (file names) in the applications folder.
  std::vector<std::string> Entries() const { return FindFiles(home_ / ".local/share/applications", "tiemark-*.desktop"); }
  std::string Entry(const std::string& id) const { return ReadWholeFile(home_ / ".local/share/applications/" + id); }

  // The first line of text that starts with key ("" when none does).
  static std::string Line(const std::string& text, const std::string& key) {
    // The key counts only at the start of a line: either the text begins with it or a line break
    // stands before it. In the second case the position found is that of the line break.
    size_t at = text.rfind(key, 0) == 0 ? 0 : text.find("\n" + key);
    if (at == std::string::npos) return "";
    // Steps over that line break. For "a\nExec=x" the position goes from 1 to 2. The test on
    // text[0] covers a text that begins with a line break, where the position found is 0 as well.
    if (at > 0 || text[0] == '\n') ++at;
    // On a last line without a line break find gives npos; the length is then huge and substr cuts
    // it at the end of the text.
    return text.substr(at, text.find('\n', at) - at);
  }

  TempDir home_;
  // Declared after home_ and so destroyed before it: the variables' guards end while the folder
  // they point to still exists.
  std::vector<std::unique_ptr<TScopedEnv>> env_;
  std::string program_;
  void* lib_ = nullptr;
  AssociateFn associate_ = nullptr;
  UnassociateFn unassociate_ = nullptr;
  MenuAddFn menuAdd_ = nullptr;
  MenuDeleteFn menuDelete_ = nullptr;
};

TEST_F(FileAssocTest, AssociationWorksOnTheDesktopAndIsUndone) {
  // A choice of the user's own is put in place first, because it would take precedence over the
  // class; associating has to remove it.
  Write(HKEY_CURRENT_USER, std::string(kFileExts) + ".flv", "Application", "other.exe");
  ASSERT_EQ(associate_(".flv", program_.c_str()), 1);

  // The registry: the user's own choice is gone, the made class opens the file with the program.
  EXPECT_EQ(Read(HKEY_CURRENT_USER, std::string(kFileExts) + ".flv", "Application"), "<no value>");
  EXPECT_EQ(Read(HKEY_CLASSES_ROOT, ".flv", ""), "Strevant.flv");
  EXPECT_EQ(Read(HKEY_CLASSES_ROOT, "Strevant.flv\\shell\\open\\command", ""), Command());
  // There was no command before, so "OldValue" is stored empty. It still has to exist, since a
  // class without it is left alone when the association is undone.
  EXPECT_EQ(Read(HKEY_CLASSES_ROOT, "Strevant.flv\\shell\\open\\command", "OldValue"), "");

  // The desktop: one valid entry that runs the program for FLV files, and it is the default.
  std::vector<std::string> entries = Entries();
  ASSERT_EQ(entries.size(), 1u);
  const std::string id = entries[0];
  const std::string entry = Entry(id);
  // The path has no reserved characters, so it stands without quotes; "%f" is the desktop's form
  // of the "%1" in the registry command.
  EXPECT_EQ(Line(entry, "Exec="), "Exec=" + program_ + " %f");
  EXPECT_NE(Line(entry, "MimeType=").find("video/x-flv;"), std::string::npos);
  int valid = -1;
  std::string complaints = Run({"desktop-file-validate", home_ / ".local/share/applications/" + id}, &valid);
  EXPECT_EQ(valid, 0) << complaints;
  EXPECT_NE(MimeApps().find("[Default Applications]\nvideo/x-flv=" + id + ";"), std::string::npos) << MimeApps();
  EXPECT_EQ(QueryDefault("video/x-flv"), id);
  // This cache is what update-desktop-database writes, so its presence shows that the tool ran on
  // the user's folder.
  EXPECT_TRUE(FileExists(home_ / ".local/share/applications/mimeinfo.cache"));

  ASSERT_EQ(unassociate_(".flv"), 1);
  // Undoing puts the stored old command back, here the empty one, and removes "OldValue", so the
  // class no longer counts as changed.
  EXPECT_EQ(Read(HKEY_CLASSES_ROOT, "Strevant.flv\\shell\\open\\command", ""), "");
  EXPECT_EQ(Read(HKEY_CLASSES_ROOT, "Strevant.flv\\shell\\open\\command", "OldValue"), "<no value>");
  EXPECT_TRUE(Entries().empty());
  EXPECT_EQ(MimeApps().find(id), std::string::npos) << MimeApps();
  EXPECT_NE(QueryDefault("video/x-flv"), id);
}

TEST_F(FileAssocTest, AnExistingClassKeepsItsNameAndTheFirstOldCommand) {
  const std::string other = "\"/usr/bin/otherplayer\" %1";
  Write(HKEY_CLASSES_ROOT, ".mp3", "", "mp3file");
  Write(HKEY_CLASSES_ROOT, "mp3file\\shell\\open\\command", "", other);
  Write(HKEY_CLASSES_ROOT, "mp3file\\DefaultIcon", "", "/usr/share/icons/mp3.png");
  ForceDirectories(home_ / ".config");
  // Another program is already the default, and there is a group that has nothing to do with file
  // types. Both have to come through the whole cycle unchanged.
  const std::string before =
      "[Default Applications]\naudio/mpeg=otherplayer.desktop;\n\n[Added Associations]\naudio/mpeg=otherplayer.desktop;\n"
      "\n[Other Group]\nkeep=this line;\n";
  WriteWholeFile(home_ / ".config/mimeapps.list", before);

  ASSERT_EQ(associate_(".mp3", program_.c_str()), 1);
  EXPECT_EQ(Read(HKEY_CLASSES_ROOT, ".mp3", ""), "mp3file");
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "Strevant.mp3"));
  EXPECT_EQ(Read(HKEY_CLASSES_ROOT, "mp3file\\shell\\open\\command", ""), Command());
  EXPECT_EQ(Read(HKEY_CLASSES_ROOT, "mp3file\\shell\\open\\command", "OldValue"), other);
  EXPECT_EQ(Read(HKEY_CLASSES_ROOT, "mp3file\\DefaultIcon", ""), "");
  ASSERT_EQ(Entries().size(), 1u);
  const std::string id = Entries()[0];
  EXPECT_EQ(QueryDefault("audio/mpeg"), id);
  // The new entry goes in front of the old one and does not replace it, so the earlier default is
  // still there to return to.
  EXPECT_NE(MimeApps().find("audio/mpeg=" + id + ";otherplayer.desktop;"), std::string::npos) << MimeApps();

  // The same association again writes nothing.
  const std::string store = Store();
  const std::string list = MimeApps();
  const std::string entry = Entry(id);
  // Each call returns 1, hence the sum of 2. The extension's letter case does not matter.
  // Repeating must not store the program's own command as the old one, or undoing would restore
  // that instead of the other player.
  ASSERT_EQ(associate_(".MP3", program_.c_str()) + associate_(".mp3", program_.c_str()), 2);
  EXPECT_EQ(Store(), store);
  EXPECT_EQ(MimeApps(), list);
  EXPECT_EQ(Entry(id), entry);

  ASSERT_EQ(unassociate_(".mp3"), 1);
  EXPECT_EQ(Read(HKEY_CLASSES_ROOT, "mp3file\\shell\\open\\command", ""), other);
  EXPECT_EQ(Read(HKEY_CLASSES_ROOT, "mp3file\\shell\\open\\command", "OldValue"), "<no value>");
  // The list has to match its first content to the last character, group order and blank lines
  // included.
  EXPECT_EQ(MimeApps(), before);
}

TEST_F(FileAssocTest, UnassociatingWhatWasNeverAssociatedChangesNothing) {
  Write(HKEY_CLASSES_ROOT, ".ogg", "", "oggfile");
  Write(HKEY_CLASSES_ROOT, "oggfile\\shell\\open\\command", "", "\"/usr/bin/p\" %1");
  const std::string store = Store();
  EXPECT_EQ(unassociate_(".ogg"), 1);   // a class without "OldValue"
  EXPECT_EQ(unassociate_(".none"), 1);  // no key at all
  // The extension now has a key but an empty class name, so there is no class whose command could
  // be restored.
  Write(HKEY_CLASSES_ROOT, ".wav", "", "");
  const std::string withWav = Store();
  EXPECT_EQ(unassociate_(".wav"), 1);  // no class name
  EXPECT_EQ(Store(), withWav);
  EXPECT_NE(store, withWav);
  EXPECT_FALSE(FileExists(home_ / ".config/mimeapps.list"));
}

TEST_F(FileAssocTest, ContextMenuVerbIsOfferedAndTakenBack) {
  ASSERT_EQ(menuAdd_(".flv", program_.c_str(), "Download"), 1);
  EXPECT_EQ(Read(HKEY_CLASSES_ROOT, ".flv", ""), "Strevant.flv");
  EXPECT_EQ(Read(HKEY_CLASSES_ROOT, "Strevant.flv\\shell\\Download\\command", ""), Command());
  // Only the named verb is made; a double click on such a file must not start the program because
  // of it.
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "Strevant.flv\\shell\\open"));
  // The desktop offers the program for the type, under the verb's name, without making it the
  // default.
  ASSERT_EQ(Entries().size(), 1u);
  const std::string id = Entries()[0];
  EXPECT_EQ(Line(Entry(id), "Name="), "Name=Download");
  EXPECT_NE(MimeApps().find("[Added Associations]\nvideo/x-flv=" + id + ";"), std::string::npos) << MimeApps();
  EXPECT_EQ(MimeApps().find("[Default Applications]"), std::string::npos) << MimeApps();
  int valid = -1;
  Run({"desktop-file-validate", home_ / ".local/share/applications/" + id}, &valid);
  EXPECT_EQ(valid, 0);

  // The verb was added as "Download", so this also shows that its name is matched without regard
  // to letter case.
  ASSERT_EQ(menuDelete_(".flv", "download"), 1);
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "Strevant.flv\\shell\\Download"));
  // Only the verb's own key goes. The parent stays, as it may hold other verbs.
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "Strevant.flv\\shell"));
  EXPECT_TRUE(Entries().empty());
  EXPECT_EQ(MimeApps().find(id), std::string::npos);
  EXPECT_EQ(menuDelete_(".flv", "Download"), 1);  // no longer there
  EXPECT_EQ(menuDelete_(".none", "Download"), 1);
}

TEST_F(FileAssocTest, AVerbThatCannotBeDeletedIsReportedAndKept) {
  ASSERT_EQ(menuAdd_(".flv", program_.c_str(), "Download"), 1);
  // The store's lock file cannot be opened while a folder has its name: every write fails.
  DeleteFile(ConfigDir() + "registry.ini.lock");
  // The lock file left by the call above has to be deleted first, because a folder cannot be
  // created while a file has its name.
  ASSERT_TRUE(CreateDir(ConfigDir() + "registry.ini.lock"));
  EXPECT_EQ(menuDelete_(".flv", "Download"), 0);
  EXPECT_EQ(associate_(".flv", program_.c_str()), 0);
  RemoveDir(ConfigDir() + "registry.ini.lock");
  // After the failed calls both sides still agree: the verb is in the registry and its desktop
  // entry exists. The same deletion then succeeds once the lock can be taken.
  EXPECT_EQ(Read(HKEY_CLASSES_ROOT, "Strevant.flv\\shell\\Download\\command", ""), Command());
  EXPECT_EQ(Entries().size(), 1u);
  EXPECT_EQ(menuDelete_(".flv", "Download"), 1);
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "Strevant.flv\\shell\\Download"));
}

TEST_F(FileAssocTest, AnExtensionTheDesktopDoesNotKnowGetsItsOwnType) {
  ASSERT_EQ(associate_(".zqx9", program_.c_str()), 1);
  // The type's package file is named after the extension without its dot, and the association's
  // removal must delete it too.
  const std::string package = home_ / ".local/share/mime/packages/tiemark-zqx9.xml";
  EXPECT_TRUE(FileExists(package));
  ASSERT_EQ(Entries().size(), 1u);
  const std::string id = Entries()[0];
  EXPECT_EQ(QueryDefault("application/x-extension-zqx9"), id);
  // The user's MIME database, rebuilt by update-mime-database, now gives the extension that type.
  EXPECT_NE(ReadWholeFile(home_ / ".local/share/mime/globs2").find(":application/x-extension-zqx9:*.zqx9"),
            std::string::npos);

  ASSERT_EQ(unassociate_(".zqx9"), 1);
  EXPECT_FALSE(FileExists(package));
  EXPECT_TRUE(Entries().empty());
}

TEST_F(FileAssocTest, TheExecLineQuotesAProgramPathWithReservedCharacters) {
  // The blank and the "$" are both reserved in an Exec line, so the path has to be put in quotes
  // there.
  const std::string odd = home_ / "my apps/Stre$vant";
  ForceDirectories(home_ / "my apps");
  WriteWholeFile(odd, "#!/bin/sh\n");
  ::chmod(odd.c_str(), 0700);
  ASSERT_EQ(associate_(".flv", odd.c_str()), 1);
  ASSERT_EQ(Entries().size(), 1u);
  const std::string id = Entries()[0];
  // Inside the quotes "$" is escaped by a backslash, which the entry's own escaping doubles.
  EXPECT_EQ(Line(Entry(id), "Exec="), "Exec=\"" + home_ / "my apps/Stre\\\\$vant\" %f");
  int valid = -1;
  std::string complaints = Run({"desktop-file-validate", home_ / ".local/share/applications/" + id}, &valid);
  EXPECT_EQ(valid, 0) << complaints;
}

TEST_F(FileAssocTest, ArgumentsThatNameNoExtensionAreRefused) {
  const std::string p = program_;
  struct Case {
    const char* ext;
    const char* program;
  };
  // Beyond null and empty arguments, an extension needs a dot with something after it. A slash
  // would change a file path built from it, a backslash would name a subkey in the registry, and a
  // line break would split a line in the text files.
  for (const Case& c : {Case{nullptr, p.c_str()}, Case{".flv", nullptr}, Case{"", p.c_str()}, Case{".flv", ""},
                        Case{"flv", p.c_str()}, Case{".", p.c_str()}, Case{".fl\nv", p.c_str()},
                        Case{".a/b", p.c_str()}, Case{".a\\shell", p.c_str()}, Case{".flv", "/bin/a\nb"}}) {
    SCOPED_TRACE(c.ext ? c.ext : "(null)");
    EXPECT_EQ(associate_(c.ext, c.program), 0);
    EXPECT_EQ(menuAdd_(c.ext, c.program, "Download"), 0);
  }
  EXPECT_EQ(menuAdd_(".flv", p.c_str(), nullptr), 0);
  EXPECT_EQ(unassociate_(nullptr), 0);
  EXPECT_EQ(menuDelete_(".flv", nullptr), 0);
  // Refusing has to come before the first write, so neither the store nor the applications folder
  // holds anything after all these calls.
  EXPECT_EQ(Store(), "");
  EXPECT_TRUE(Entries().empty());
}

}  // namespace
