// What an FTP connection makes of the server's replies and of the listing of its URL: the log
// with the password masked, sizes beyond 4 GiB, and folders becoming group tasks whose entries
// wait at the front of the queue as child tasks.
#include <memory>

#include "app/engine/DelvorThread.h"
#include "app/engine/PageParsers.h"
#include "app/engine/TaskHooks.h"
#include "app/engine/UrlKinds.h"
#include "app/protocols/http/FtpReplies.h"
#include "app/protocols/http/FtpSession.h"
#include "tests/core/CoreFixture.h"

namespace {

// Plays the part of the connection by hand: a test creates a task, sets the session's phase, then
// calls the display or request-done handler with text of its own and checks the task table, the
// waiting queue, the log and the listing file. AddFtpTask has to come first, because it creates
// the session the other helpers work on. A listing travels through the file named in the session:
// ListingArrives writes it, and the handler turns it either into a size for the task or into a
// folder with child tasks.
class FtpListingTest : public CoreTest {
 protected:
  // The URL folders of the entries' paths come through the hooks every program installs.
  void SetUp() override {
    CoreTest::SetUp();
    InstallUrlTaskHooks();
  }
  // A task for url and a session of its connection 1 whose next request completes in phase.
  int AddFtpTask(const std::string& url, int phase = fpList) {
    TAddTaskParams p;
    p.URL = url;
    // The category and the thread count are chosen so that the folder test can recognise them
    // again in the child tasks.
    p.CategoryKey = "30";
    p.ThreadCount = 3;
    const int i = AddTaskIndex(p);
    th = std::make_unique<TDelvorThread>();
    th->TaskIndex = i;
    th->ConnectionNo = 1;
    s = std::make_unique<TFtpSession>(*th);
    s->ListFileName = FtpListFileName(i, 1);
    s->FtpPhase = phase;
    // Without this OnFtpDisplay would neither log a line nor read a size from it.
    s->DisplayEnabled = 1;
    return i;
  }
  // The server's LIST answer arrives in the listing file and the request completes.
  void ListingArrives(const std::string& text) {
    // The file has to be there before the handler runs, as the listing is handed over in no other
    // way.
    WriteFile(s->ListFileName, text);
    OnFtpRequestDone(*s, ftpDirAsync, 0);
  }
  std::vector<std::string> Log(int i) { return ConnLogLines(i, 1); }
  static bool LogHas(const std::vector<std::string>& lines, const std::string& text) {
    // Only the end of a line is compared, so whatever the log puts in front of the message does
    // not matter. The length test comes first because l.size() - text.size() is unsigned and would
    // wrap round for a line shorter than the text.
    for (const auto& l : lines)
      if (l.size() >= text.size() && l.compare(l.size() - text.size(), text.size(), text) == 0) return true;
    return false;
  }

  // The session is built on *th, so th is declared first: members are destroyed in reverse order,
  // and the session goes before its thread.
  std::unique_ptr<TDelvorThread> th;
  std::unique_ptr<TFtpSession> s;
};

TEST_F(FtpListingTest, ListingFileNameHasTheTaskAndConnectionInFourDigits) {
  // The name is "tmp1", the task index, "2" and the connection number. Four digits are a minimum
  // width: 7 becomes 0007, while 12345 keeps all five.
  EXPECT_EQ(FtpListFileName(7, 3), tmp.path() + "tmp1000720003");
  EXPECT_EQ(FtpListFileName(12345, 10), tmp.path() + "tmp11234520010");
}

TEST_F(FtpListingTest, SizeFieldOfListingLines) {
  // A folder mark, a negative number and a line without a size field all give 0, so 0 does not
  // tell an empty file from an unreadable line. The two large sizes do not fit in 32 bits.
  struct Case {
    const char* line;
    int64_t size;
  } cases[] = {
      {"-rw-r--r--   1 ftp  ftp   1234 Jan 15 10:30 a.bin", 1234},
      {"-rw-r--r--   1 ftp  ftp   6442450944 Jan 15 10:30 big.iso", 6442450944LL},  // 6 GiB
      {"2019-01-15  10:30   5000000000 huge.bin", 5000000000LL},
      {"2019-01-15 10:30 <DIR> sub", 0},
      {"-rw-r--r-- 1 ftp ftp -5 Jan 15 10:30 neg", 0},
      {"total 12", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(FtpListLineSize(c.line), c.size) << c.line;
}

TEST_F(FtpListingTest, PasswordNeverReachesTheLog) {
  const int i = AddFtpTask("ftp://h/a.bin", fpPass);
  std::string cmd = "> PASS s3cret-word";
  OnFtpDisplay(*s, cmd);
  std::string reply = "< 230 Login successful.";
  OnFtpDisplay(*s, reply);
  EXPECT_EQ(cmd, "> PASS s3cret-word");  // the message itself is left alone
  const auto log = Log(i);
  ASSERT_EQ(log.size(), 2u);
  // Eight asterisks stand for a password of eleven characters, so the mask does not give away the
  // length either.
  EXPECT_TRUE(LogHas(log, "PASS ********"));
  EXPECT_TRUE(LogHas(log, "230 Login successful."));
  for (const auto& l : log) EXPECT_EQ(l.find("s3cret"), std::string::npos) << l;
}

TEST_F(FtpListingTest, DisplayIsQuietWhenSwitchedOffOrTheTaskIsComplete) {
  const int i = AddFtpTask("ftp://h/a.bin", fpSize);
  s->DisplayEnabled = 0;
  std::string m = "< 213 99";
  OnFtpDisplay(*s, m);
  // Switched on again so that only the Percent of 100 can silence the second call.
  s->DisplayEnabled = 1;
  Task(i).Percent = 100;
  OnFtpDisplay(*s, m);
  EXPECT_TRUE(Log(i).empty());
  // The phase is fpSize, where a 213 line would set the size; that it stays 0 shows the line was
  // not even read.
  EXPECT_EQ(s->RemoteSize, 0);
}

TEST_F(FtpListingTest, SizeReplyIsReadAsSixtyFourBits) {
  AddFtpTask("ftp://h/a.bin", fpSize);
  struct Case {
    const char* msg;
    int64_t size;
  } cases[] = {
      {"< 213 1048576", 1048576},
      {"< 213 4294967301", 4294967301LL},  // 4 GiB + 5
      {"< 213 12abc", 0},
      {"< 213 -7", 0},
  };
  for (const auto& c : cases) {
    // The value left from before makes the bad replies tell: "12abc" and "-7" have to write 0, not
    // leave 123 standing. A size cut to 32 bits would turn 4294967301 into 5.
    s->RemoteSize = 123;
    std::string m = c.msg;
    OnFtpDisplay(*s, m);
    EXPECT_EQ(s->RemoteSize, c.size) << c.msg;
  }
  // Outside the SIZE request a 213 line is only logged.
  s->FtpPhase = fpType;
  s->RemoteSize = 0;
  std::string m = "< 213 77";
  OnFtpDisplay(*s, m);
  EXPECT_EQ(s->RemoteSize, 0);
}

TEST_F(FtpListingTest, FolderOfThreeFilesAndASubFolderBecomesAGroupWithChildTasks) {
  // This task is already waiting, so the queue check below can show that the entries go in before
  // it.
  const int before = AddPlain("http://example.com/waiting.mp3", true);
  const int i = AddFtpTask("ftp://example.com/pub/music");
  Task(i).SaveDir = saveDir;
  Task(i).AuthName = "u";
  Task(i).UseAuthentication = 1;
  const int startsAsked = CountPosted(WM_START_QUEUED_TASKS);
  ListingArrives(
      "total 16\r\n"
      "-rw-r--r--   1 ftp  ftp   100 Jan 15 10:30 a.mp3\r\n"
      "-rw-r--r--   1 ftp  ftp   5000000000 Jan 15 10:30 b.iso\r\n"
      "-rw-r--r--   1 ftp  ftp   300 Jan 15 10:30 c d.txt\r\n"
      "drwxr-xr-x   2 ftp  ftp   4096 Jan 15 10:30 sub\r\n"
      "drwxr-xr-x   2 ftp  ftp   4096 Jan 15 10:30 .\r\n"
      "drwxr-xr-x   2 ftp  ftp   4096 Jan 15 10:30 ..\r\n");

  DownTaskInfo& f = Task(i);
  EXPECT_EQ(s->FolderListed, 1);
  EXPECT_EQ(f.LengthMode, 1);
  EXPECT_EQ(f.URL, "ftp://example.com/pub/music/");
  EXPECT_EQ(f.FolderLink, "ftp://example.com/pub/music");
  // Seven lines come in and four count: the "total" line, "." and ".." are dropped, while "c
  // d.txt" keeps its space and stays one entry.
  EXPECT_EQ(f.FileSize, 4);  // entries, not bytes
  EXPECT_EQ(s->RemoteSize, 0);
  EXPECT_FALSE(FileExists(s->ListFileName));

  // Task indexes start at 1, so TaskCount is also the index of the last task, and the four entries
  // are i + 1 to i + 4. The loop below reads all four, hence ASSERT.
  ASSERT_EQ(TaskCount, i + 4);
  // A sub folder gets size 0 although its line says 4096, and its URL ends in a slash.
  struct Want {
    const char* url;
    int64_t size;
    int folder;
    const char* link;
  } want[] = {
      {"ftp://example.com/pub/music/a.mp3", 100, 0, ""},
      {"ftp://example.com/pub/music/b.iso", 5000000000LL, 0, ""},
      {"ftp://example.com/pub/music/c d.txt", 300, 0, ""},
      {"ftp://example.com/pub/music/sub/", 0, 1, "../sub/"},
  };
  for (int k = 0; k < 4; ++k) {
    const DownTaskInfo& c = Task(i + 1 + k);
    EXPECT_EQ(c.URL, want[k].url);
    // A child names its parent by TaskId, not by the index i.
    EXPECT_EQ(c.ParentId, f.TaskId);
    EXPECT_EQ(c.State, tsQueued);
    EXPECT_EQ(c.FileSize, want[k].size);
    EXPECT_EQ(c.LengthMode, want[k].folder);
    EXPECT_EQ(c.FolderLink, want[k].link);
    EXPECT_EQ(c.ThreadCount, 3);
    EXPECT_EQ(c.NameFixed, 1);
    EXPECT_EQ(c.CategoryText, "30");
    EXPECT_EQ(c.AuthName, "u");
    EXPECT_EQ(c.UseAuthentication, 1);
    EXPECT_EQ(c.SaveName, MakeFileNameFromUrl(want[k].url));
    EXPECT_EQ(c.LocalFile, saveDir + UrlDirToLocalPath(want[k].url) + c.SaveName);
    // The local folder already exists when the child is only queued, before anything of it is
    // fetched.
    EXPECT_TRUE(DirectoryExists(ExtractFileDir(c.LocalFile)));
  }
  // The entries wait at the front in the reverse of the listing order.
  const std::vector<std::string> queue = WaitingQueue.Snapshot();
  // The queue holds task indexes as text. Each entry goes in at the very front, so the last one
  // listed, i + 4, comes out first and the task that was waiting before comes last.
  const std::vector<std::string> expect = {std::to_string(i + 4), std::to_string(i + 3), std::to_string(i + 2),
                                           std::to_string(i + 1), std::to_string(before)};
  EXPECT_EQ(queue, expect);
  EXPECT_EQ(Task(i).NodeExpanded, 1);
  // Nothing asks for the entries to start while the folder's own connection still runs.
  EXPECT_EQ(CountPosted(WM_START_QUEUED_TASKS), startsAsked);
}

TEST_F(FtpListingTest, DosListingGivesFoldersAndFiles) {
  const int i = AddFtpTask("ftp://h/dir/");
  Task(i).SaveDir = saveDir;
  ListingArrives(
      "2019-01-15  10:30       <DIR>          Old Stuff\r\n"
      "2019-01-16  11:00             2048     readme.txt\r\n"
      "garbage line that is no entry\r\n");
  // The line that is no entry makes no task and is not counted in the folder's FileSize of 2
  // either.
  ASSERT_EQ(TaskCount, i + 2);
  EXPECT_EQ(Task(i).FileSize, 2);
  EXPECT_EQ(Task(i + 1).URL, "ftp://h/dir/Old Stuff/");
  EXPECT_EQ(Task(i + 1).LengthMode, 1);
  EXPECT_EQ(Task(i + 1).FileSize, 0);
  EXPECT_EQ(Task(i + 2).URL, "ftp://h/dir/readme.txt");
  EXPECT_EQ(Task(i + 2).FileSize, 2048);
}

TEST_F(FtpListingTest, OneLineListingOfTheNamedFileGivesItsSize) {
  // The URL and the listing differ in upper and lower case and still count as the same name, so
  // this is a file and not a folder.
  const int i = AddFtpTask("ftp://h/pub/Movie.MKV");
  ListingArrives("-rw-r--r--   1 ftp  ftp   4294967296 Jan 15 10:30 movie.mkv\r\n");
  EXPECT_EQ(s->FolderListed, 0);
  EXPECT_EQ(Task(i).LengthMode, 0);
  // 4294967296 is 2 to the 32nd; cut to 32 bits it would be 0.
  EXPECT_EQ(s->RemoteSize, 4294967296LL);
  EXPECT_EQ(TaskCount, i);
  EXPECT_FALSE(FileExists(s->ListFileName));
}

TEST_F(FtpListingTest, OneLineListingOfAnotherNameIsAFolderWithOneEntry) {
  const int i = AddFtpTask("ftp://h/pub/dir");
  Task(i).SaveDir = saveDir;
  // The single name is only.txt while the URL ends in dir, and this difference alone makes the URL
  // a folder. Compare the test above, where the names match.
  ListingArrives("-rw-r--r--   1 ftp  ftp   10 Jan 15 10:30 only.txt\r\n");
  EXPECT_EQ(s->FolderListed, 1);
  EXPECT_EQ(Task(i).LengthMode, 1);
  ASSERT_EQ(TaskCount, i + 1);
  EXPECT_EQ(Task(i + 1).URL, "ftp://h/pub/dir/only.txt");
  EXPECT_EQ(Task(i).FileSize, 1);
}

TEST_F(FtpListingTest, EmptyListingOfAFolderUrlIsAnEmptyFolder) {
  const int i = AddFtpTask("ftp://h/empty/");
  // With no line to judge by, the result is a folder with 0 entries and no child tasks, not an
  // error or a file of size 0.
  ListingArrives("");
  EXPECT_EQ(s->FolderListed, 1);
  EXPECT_EQ(Task(i).LengthMode, 1);
  EXPECT_EQ(Task(i).FileSize, 0);
  EXPECT_EQ(TaskCount, i);
}

TEST_F(FtpListingTest, ListingNamesStayInsideTheSaveFolder) {
  const int i = AddFtpTask("ftp://h/x/");
  Task(i).SaveDir = saveDir;
  // The parsers take no name holding "/", so a traversal can only hide in what is left.
  ListingArrives(
      "-rw-r--r-- 1 ftp ftp 1 Jan 15 10:30 ..\r\n"
      "-rw-r--r-- 1 ftp ftp 1 Jan 15 10:30 ../../etc/passwd\r\n"
      "-rw-r--r-- 1 ftp ftp 1 Jan 15 10:30 a\x01" "b\r\n"
      "drwxr-xr-x 1 ftp ftp 1 Jan 15 10:30 ...\r\n");
  const int n = TaskCount;
  // How many of the four lines become tasks is left open, but at least one must, or the loop would
  // check nothing.
  EXPECT_GT(n, i);
  for (int k = i + 1; k <= n; ++k) {
    EXPECT_TRUE(IsPathInside(saveDir, Task(k).LocalFile)) << Task(k).LocalFile;
    // A name that dissolved into nothing would leave the save folder itself as the target file, so
    // that is ruled out separately.
    EXPECT_NE(NormalizePath(Task(k).LocalFile), NormalizePath(saveDir));
    // In the listing the literal is split after \x01 because a hex escape takes in every hex digit
    // that follows, and the b would become part of it.
    EXPECT_EQ(Task(k).SaveName.find('\x01'), std::string::npos);
  }
}

TEST_F(FtpListingTest, PassLogsAndRemovesAListingLeftFromAnEarlierAttempt) {
  const int i = AddFtpTask("ftp://h/a.bin", fpPass);
  WriteFile(s->ListFileName, "old line\r\n");
  OnFtpRequestDone(*s, ftpPassAsync, 0);
  EXPECT_FALSE(FileExists(s->ListFileName));
  EXPECT_TRUE(LogHas(Log(i), "old line"));
  // Requests beyond the first seven kinds are not looked at.
  WriteFile(s->ListFileName, "x\r\n");
  // Phase and file are now as they are when ListingArrives reports ftpDirAsync, so the kind of
  // request alone decides that the file stays.
  s->FtpPhase = fpList;
  OnFtpRequestDone(*s, ftpSizeAsync, 0);
  EXPECT_TRUE(FileExists(s->ListFileName));
}

}  // namespace
