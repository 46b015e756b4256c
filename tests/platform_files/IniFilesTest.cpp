/*
 * Checks reading and writing of ini files, mostly by comparing the whole file byte for byte after
 * a change, so that any line touched by accident shows up. TIniFile puts every change on disk at
 * once and picks up what other objects wrote, while TMemIniFile collects changes until UpdateFile.
 * A sample text with the oddities of hand-edited files serves the tests of reading and rewriting.
 * Failed writes must raise EIniFileException, and one such case runs in a child process without
 * root rights.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/IniFiles.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

// A file as people and other programs write them: a leading comment, odd spacing, a CRLF line,
// duplicate keys, a key before any section and no line end at the very end.
const std::string kHandWritten =
    "; settings written by hand\n"
    "orphan=before any section\n"
    "\n"
    "[General]\n"
    "  MaxJobs =  5   \n"
    "Charset=gb2312\r\n"
    "; a comment inside the section\n"
    "Title=\"  quoted  \"\n"
    "Empty=\n"
    "maxjobs=99\n"
    "\n"
    "[ Proxy ]\n"
    "HTTPProxy\t=\t127.0.0.1\n"
    "no equals sign here\n"
    "# another comment\n"
    "\n"
    "[Display]\n"
    "DispGrid=1";

// Lookups ignore case and trim the space around names and values, yet the lists return the
// spelling found in the file. Where a key occurs twice, the first one counts.
TEST(IniFile, ReadsWhatHandWrittenFilesHold) {
  testsupport::TempDir dir;
  std::string path = dir / "vk.ini";
  WriteWholeFile(path, kHandWritten);
  TIniFile ini(path);
  // The line is "  MaxJobs =  5   ", so the spaces before the key, around "=" and after the value
  // all have to go.
  EXPECT_EQ(ini.ReadString("General", "MaxJobs", "x"), "5");
  EXPECT_EQ(ini.ReadInteger("general", "MAXJOBS", 0), 5);  // first of duplicates, any case
  EXPECT_EQ(ini.ReadString("GENERAL", "charset", ""), "gb2312");
  // One pair of quotes is taken off and the spaces within it stay. This is how a value can keep
  // leading or trailing spaces.
  EXPECT_EQ(ini.ReadString("General", "Title", ""), "  quoted  ");
  EXPECT_EQ(ini.ReadString("General", "Empty", "def"), "");
  EXPECT_EQ(ini.ReadString("General", "Missing", "def"), "def");
  // A key above the first heading belongs to no section, so asking for it under General yields the
  // default.
  EXPECT_EQ(ini.ReadString("General", "orphan", "def"), "def");
  EXPECT_EQ(ini.ReadString("proxy", "httpproxy", ""), "127.0.0.1");
  EXPECT_EQ(ini.ReadBool("Display", "DispGrid", false), true);
  // The heading reads "[ Proxy ]"; the spaces inside the brackets are not part of the name.
  EXPECT_TRUE(ini.SectionExists("PROXY"));
  EXPECT_FALSE(ini.SectionExists("Scheduler"));
  // A key with nothing after "=" still counts as present.
  EXPECT_TRUE(ini.ValueExists("general", "empty"));
  EXPECT_FALSE(ini.ValueExists("General", "; a comment inside the section"));
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"General", "Proxy", "Display"}));
  // maxjobs=99 is missing here because it repeats MaxJobs, and comment lines are not keys.
  EXPECT_EQ(ini.ReadSection("general"), (std::vector<std::string>{"MaxJobs", "Charset", "Title", "Empty"}));
  EXPECT_EQ(ini.ReadSectionValues("General"),
            (std::vector<std::string>{"MaxJobs=5", "Charset=gb2312", "Title=  quoted  ", "Empty="}));
  EXPECT_TRUE(ini.ReadSection("Absent").empty());
}

// A write must edit the one line it concerns and leave comments, blank lines, duplicates and
// foreign text alone.
TEST(IniFile, RewriteWithOneChangedKeyKeepsEveryOtherLine) {
  testsupport::TempDir dir;
  std::string path = dir / "vk.ini";
  WriteWholeFile(path, kHandWritten);
  TIniFile ini(path);
  ini.WriteString("GENERAL", "charset", "utf-8");
  // The changed line keeps its key spelling, its spacing and its own CRLF.
  std::string expected = kHandWritten;
  // 16 is the length of the old line with its CRLF: 8 for "Charset=", 6 for the value and 2 for
  // the line end.
  expected.replace(expected.find("Charset=gb2312\r\n"), 16, "Charset=utf-8\r\n");
  EXPECT_EQ(ReadWholeFile(path), expected);

  ini.WriteInteger("General", "MaxJobs", 7);
  // The old line is 18 bytes long. The spaces before the value stay and those after it go, while
  // the later duplicate maxjobs=99 keeps its value.
  expected.replace(expected.find("  MaxJobs =  5   \n"), 18, "  MaxJobs =  7\n");
  EXPECT_EQ(ReadWholeFile(path), expected);
  // Writing the value that is there already changes nothing.
  ini.WriteString("Display", "DispGrid", "1");
  EXPECT_EQ(ReadWholeFile(path), expected);
}

TEST(IniFile, NewKeysGoToTheirSectionNewSectionsToTheEnd) {
  testsupport::TempDir dir;
  std::string path = dir / "vk.ini";
  WriteWholeFile(path, kHandWritten);
  TIniFile ini(path);
  // The section goes on with a line without "=" and a comment. The new key must come before them,
  // directly below HTTPProxy.
  ini.WriteString("proxy", "FTPProxy", "ftp.local");   // after the section's last key
  ini.WriteBool("display", "ShowToolbar", true);       // after a last line without line end
  ini.WriteString("Scheduler", "StartTime", "083000");  // a new section
  std::string expected = kHandWritten;
  expected.replace(expected.find("HTTPProxy\t=\t127.0.0.1\n"), 22, "HTTPProxy\t=\t127.0.0.1\nFTPProxy=ftp.local\n");
  // The first "\n" ends the DispGrid line, which had no line end; without it the new key would run
  // into the old value. The second and third set a blank line before the new heading.
  expected += "\nShowToolbar=1\n\n[Scheduler]\nStartTime=083000\n";
  EXPECT_EQ(ReadWholeFile(path), expected);
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"General", "Proxy", "Display", "Scheduler"}));
}

TEST(IniFile, CreatesTheFileWithMode0600AndFollowsLineEndsOfTheFile) {
  testsupport::TempDir dir;
  std::string path = dir / "new.ini";
  {
    TIniFile ini(path);
    // Opening a path that does not exist is no error and behaves like an empty file. The file
    // appears with the first write.
    EXPECT_FALSE(ini.SectionExists("General"));
    ini.WriteInteger("General", "NeedDispNotify", -3);
    ini.WriteString("General", "Name", "a\nb");  // a line break cannot add lines of its own
  }
  EXPECT_EQ(ReadWholeFile(path), "[General]\nNeedDispNotify=-3\nName=a b\n");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A CRLF file gets CRLF lines; an existing file keeps its permission bits.
  std::string crlf = dir / "crlf.ini";
  WriteWholeFile(crlf, "[A]\r\nx=1\r\n");
  // 0644 differs from the 0600 given to new files, so the last check can tell a kept mode from a
  // fresh one.
  chmod(crlf.c_str(), 0644);
  // The object is a temporary that is gone at the end of this statement, so the text must be on
  // disk by then. The blank line, the heading and the key all take the CRLF already used in the
  // file.
  TIniFile(crlf).WriteString("B", "y", "2");
  EXPECT_EQ(ReadWholeFile(crlf), "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
  ASSERT_EQ(stat(crlf.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(IniFile, TypedValues) {
  testsupport::TempDir dir;
  std::string path = dir / "t.ini";
  // The section holds numbers in decimal and in both hexadecimal notations, plus values that must
  // be refused.
  WriteWholeFile(path, "[N]\nhex=$1F\nhex2=0x10\nneg=-12\nbad=12abc\nbig=4294967296\nallbits=$FFFFFFFF\nno=0\nyes=-1\n");
  TIniFile ini(path);
  // The default 77 marks a refused value. $1F is 1 * 16 + 15 = 31. "12abc" is refused as a whole,
  // not cut to 12. 4294967296 is 2^32 and does not fit in 32 bits, while $FFFFFFFF fits as a bit
  // pattern and reads as -1.
  struct Case {
    const char* key;
    int32_t value;
  } cases[] = {{"hex", 31}, {"hex2", 16}, {"neg", -12}, {"bad", 77}, {"big", 77}, {"allbits", -1}, {"missing", 77}};
  for (const auto& c : cases) EXPECT_EQ(ini.ReadInteger("N", c.key, 77), c.value) << c.key;
  // The text refused as a 32-bit number above is valid when read as 64 bits.
  EXPECT_EQ(ini.ReadInt64("N", "big", 0), 4294967296LL);
  EXPECT_FALSE(ini.ReadBool("N", "no", true));
  // Any number other than 0 should count as true; -1 stands for that case.
  EXPECT_TRUE(ini.ReadBool("N", "yes", false));
  EXPECT_TRUE(ini.ReadBool("N", "bad", true));  // unreadable: the default
  ini.WriteBool("N", "no", true);
  EXPECT_EQ(ini.ReadString("N", "no", ""), "1");
  ini.WriteInt64("N", "size", -9000000000LL);
  EXPECT_EQ(ini.ReadInt64("N", "SIZE", 0), -9000000000LL);

  // 3.25 has an exact binary form, so both the text and the value read back can be compared
  // without rounding trouble.
  ini.WriteFloat("F", "ver", 3.25);
  EXPECT_EQ(ini.ReadString("F", "ver", ""), "3.25");
  EXPECT_DOUBLE_EQ(ini.ReadFloat("F", "ver", 0), 3.25);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "bad", 1.5), 1.5);
  TDateTime when = EncodeDate(2013, 7, 14) + EncodeTime(21, 5, 9, 0);
  ini.WriteDateTime("F", "LastCheckDate", when);
  // The date goes through text and may lose its finest digits, so it has to agree only to a
  // hundredth of a second, written as a fraction of a day.
  EXPECT_NEAR(ini.ReadDateTime("F", "LastCheckDate", 0), when, 1.0 / 86400 / 100);
  EXPECT_EQ(ini.ReadDateTime("N", "bad", 42.0), 42.0);

  TStringList keys;
  // This entry must be gone afterwards: ReadSection replaces the content of the list instead of
  // adding to it.
  keys.Add("stale");
  ini.ReadSection("F", keys);
  EXPECT_EQ(keys.CommaText(), "ver,LastCheckDate");
}

TEST(IniFile, DeleteKeyAndEraseSection) {
  testsupport::TempDir dir;
  std::string path = dir / "d.ini";
  WriteWholeFile(path, "[A]\nx=1\ny=2\nX=3\n\n[B]\n; about b\nz=1\n[a]\nw=4\n[C]\nq=5\n");
  TIniFile ini(path);
  // Both x=1 and X=3 go, since names ignore case. The blank line after them stays.
  ini.DeleteKey("a", "X");  // both spellings in the first [A]
  EXPECT_EQ(ReadWholeFile(path), "[A]\ny=2\n\n[B]\n; about b\nz=1\n[a]\nw=4\n[C]\nq=5\n");
  // A section reaches from its heading to the next one, so the blank line before [B] goes with it.
  // The second section, [a], is removed too.
  ini.EraseSection("A");  // every section of that name
  EXPECT_EQ(ReadWholeFile(path), "[B]\n; about b\nz=1\n[C]\nq=5\n");
  // Deleting what is not there must neither raise nor alter the file.
  ini.DeleteKey("B", "absent");
  ini.EraseSection("absent");
  EXPECT_EQ(ReadWholeFile(path), "[B]\n; about b\nz=1\n[C]\nq=5\n");
}

TEST(IniFile, WritesThroughAndSeesOtherWriters) {
  testsupport::TempDir dir;
  std::string path = dir / "shared.ini";
  // Two objects on one path stand for two parts of a program, or two programs, that share the
  // file.
  TIniFile a(path), b(path);
  a.WriteString("S", "one", "1");
  b.WriteString("S", "two", "2");  // b reloads first: a's key survives
  // Object a last wrote before b did. If it wrote back its old copy, "two" would be lost.
  a.WriteString("S", "three", "3");
  EXPECT_EQ(a.ReadString("S", "two", ""), "2");
  EXPECT_EQ(ReadWholeFile(path), "[S]\none=1\ntwo=2\nthree=3\n");
  a.UpdateFile();  // nothing pending
  EXPECT_EQ(ReadWholeFile(path), "[S]\none=1\ntwo=2\nthree=3\n");
}

// Writes are visible to reads of the same object at once, but the file keeps its old text until
// UpdateFile.
TEST(MemIniFile, WritesOnlyAtUpdateFile) {
  testsupport::TempDir dir;
  std::string path = dir / "mem.ini";
  WriteWholeFile(path, "; keep me\n[S]\nk=v\n");
  TMemIniFile ini(path);
  // The write finds [S] and k despite the different case, and the saved file keeps the old
  // spelling.
  ini.WriteString("s", "K", "new");
  ini.WriteString("T", "n", "1");
  EXPECT_EQ(ini.ReadString("S", "k", ""), "new");
  EXPECT_EQ(ReadWholeFile(path), "; keep me\n[S]\nk=v\n");
  ini.UpdateFile();
  EXPECT_EQ(ReadWholeFile(path), "; keep me\n[S]\nk=new\n\n[T]\nn=1\n");

  // A new file is made at UpdateFile, with mode 0600.
  std::string fresh = dir / "fresh.ini";
  TMemIniFile f(fresh);
  f.WriteString("X", "y", "z");
  // Opening the file for reading serves as the test that it does not exist yet.
  EXPECT_FALSE(std::ifstream(fresh).good());
  f.UpdateFile();
  EXPECT_EQ(ReadWholeFile(fresh), "[X]\ny=z\n");
  struct stat st {};
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Returns the message of a failed write, or a fixed text when the write passes, so a missing
// exception shows up as a readable mismatch. Another exception type is not caught here and fails
// the test. It suits TIniFile, which raises at the write itself; TMemIniFile raises at UpdateFile.
std::string WriteErrorOf(TCustomIniFile& ini) {
  try {
    ini.WriteString("General", "Charset", "x");
  } catch (const EIniFileException& e) {
    return e.what();
  }
  return "no exception";
}

TEST(IniFile, UnwritableFileRaisesUnableToWrite) {
  testsupport::TempDir dir;
  std::string inMissingFolder = dir / "no/folder/vk.ini";
  // The constructor must accept the impossible path; the error belongs to the first write.
  TIniFile a(inMissingFolder);
  EXPECT_EQ(WriteErrorOf(a), "Unable to write to " + inMissingFolder);

  std::string isFolder = dir / "folder.ini";
  ASSERT_EQ(mkdir(isFolder.c_str(), 0755), 0);
  TIniFile b(isFolder);
  EXPECT_EQ(WriteErrorOf(b), "Unable to write to " + isFolder);

  TMemIniFile m(inMissingFolder);
  // This write succeeds because it stays in memory. The missing folder is noticed at UpdateFile.
  m.WriteString("A", "b", "c");
  EXPECT_THROW(m.UpdateFile(), EIniFileException);
}

TEST(IniFile, ReadOnlyFileStaysUntouched) {
  // A read-only vk.ini: the write fails with the message and the file keeps its content, even
  // though its folder is writable. Root may write anything, so the check runs as "nobody".
  testsupport::TempDir dir;
  std::string path = dir / "vk.ini";
  WriteWholeFile(path, "[General]\nCharset=gb2312\n");
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  // With the folder open to everyone, the child could replace the file by a rename. The refusal
  // must therefore come from the file's own mode.
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The group has to change first, because after setuid the process no longer has the right to
    // call setgid. Exit code 2 tells a failed switch from a wrong message, which gives 1.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    TIniFile ini(path);
    std::string msg = WriteErrorOf(ini);
    // _exit runs no destructors and no exit handlers, so the child neither destroys its copy of
    // dir nor goes on with the parent's test run.
    _exit(msg == "Unable to write to " + path ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // The exit code means something only if the child ended by itself; one killed by a signal fails
  // here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadWholeFile(path), "[General]\nCharset=gb2312\n");
}

}  // namespace
