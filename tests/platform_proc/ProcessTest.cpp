/*
 * Checks child processes (start, wait, kill, output capture), command line splitting, opening
 * targets through xdg-open, named mutexes and autostart entries. The process tests mainly run the
 * helper program kChild, whose first argument selects what it does, such as echoing its arguments
 * or waiting to be killed. The shell, mutex and autostart tests point PATH, the runtime folder or
 * XDG_CONFIG_HOME at a temporary folder through scoped objects, which must live as long as the
 * calls that depend on them. A child that was started without being waited for has to be collected
 * later with WaitForProcess.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/Files.h"
#include "platform/Process.h"
#include "tests/support/TestSupport.h"

namespace {

const std::string kChild = PROC_TEST_CHILD;

// Reads entries that each end in NUL, so an empty argument survives: "a", NUL, NUL gives "a" and
// "". A last piece without its NUL is kept as well, and empty input gives no entries.
std::vector<std::string> SplitNul(const std::string& s) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < s.size()) {
    size_t end = s.find('\0', pos);
    if (end == std::string::npos) end = s.size();
    out.push_back(s.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

// A missing file reads as an empty string, so the comparison in the test fails rather than this
// helper. Binary mode and the whole-buffer copy keep embedded NULs.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

TProcessOptions Captured(DWORD timeoutMs = 10000) {
  TProcessOptions o;
  o.Output = TProcessOutput::Capture;
  o.Wait = true;
  o.WaitTimeoutMs = timeoutMs;
  return o;
}

using testsupport::TScopedEnv;

TEST(Process, ArgumentsReachTheChildUnchanged) {
  std::vector<std::string> args = {"plain",        "with space", "two  spaces", "quote\"inside", "single'quote",
                                   "semi;colon",   "$HOME",      "`id`",        "$(id)",         "",
                                   "back\\slash",  "*",          "a|b&c>d<e",   "new\nline",     "-dash",
                                   "\xe4\xb8\xad\xe6\x96\x87"};
  // The first entry is the child's mode and is not echoed, which is why the result is compared
  // with args and not argv. The program name is not in the list; StartProcess takes it separately.
  std::vector<std::string> argv = {"args"};
  argv.insert(argv.end(), args.begin(), args.end());
  TProcessResult r = StartProcess(kChild, argv, Captured());
  ASSERT_TRUE(r.Started) << r.Error;
  ASSERT_TRUE(r.Finished);
  EXPECT_EQ(r.ExitCode, 0);
  // The child separates its output with NUL, the one character an argument cannot hold; a newline
  // would split one of the samples.
  EXPECT_EQ(SplitNul(r.Output), args);
}

TEST(Process, ShellChildGetsItsScriptAsOneArgument) {
  // The script text holds shell syntax; only the child shell reads it, with "$1" as a plain value.
  TProcessResult r = StartProcess("/bin/sh", {"-c", "printf '[%s]' \"$1\"", "sh", "a b; echo injected"}, Captured());
  ASSERT_TRUE(r.Started) << r.Error;
  // With sh -c, the word after the script becomes $0, so the last argument is $1. Had the text
  // been parsed again, the echo in it would have run.
  EXPECT_EQ(r.Output, "[a b; echo injected]");
}

TEST(Process, ExitCodesAreReported) {
  // Includes 255, the highest exit status a child can report.
  for (int code : {0, 1, 7, 42, 255}) {
    TProcessOptions o;
    o.Wait = true;
    TProcessResult r = StartProcess(kChild, {"exit", std::to_string(code)}, o);
    ASSERT_TRUE(r.Started) << r.Error;
    EXPECT_TRUE(r.Finished);
    EXPECT_EQ(r.ExitCode, code);
    EXPECT_EQ(r.Signal, 0);
    // A child that was waited for is no longer known.
    EXPECT_FALSE(WaitForProcess(r.Pid, 0));
    EXPECT_FALSE(KillProcess(r.Pid, 0));
  }
}

TEST(Process, MissingProgramDoesNotStart) {
  // An absolute path, a name to be searched in PATH and an empty name fail in different places,
  // but must all be reported the same way.
  for (const char* prog : {"/nonexistent/program", "strevant-no-such-program-in-path", ""}) {
    TProcessResult r = StartProcess(prog, {}, Captured());
    EXPECT_FALSE(r.Started) << prog;
    EXPECT_NE(r.Error, "") << prog;
    EXPECT_EQ(r.Pid, 0);
  }
}

TEST(Process, ProgramIsLookedUpInPath) {
  TProcessResult r = StartProcess("sh", {"-c", "exit 3"}, Captured());
  ASSERT_TRUE(r.Started) << r.Error;
  EXPECT_EQ(r.ExitCode, 3);
}

TEST(Process, KillEndsAStartedChildOnly) {
  TProcessResult r = StartProcess(kChild, {"wait"});
  ASSERT_TRUE(r.Started) << r.Error;
  // Without the Wait option StartProcess returns at once, with the child still running.
  EXPECT_FALSE(r.Finished);
  EXPECT_TRUE(IsProcessRunning(r.Pid));
  int code = 0, sig = 0;
  EXPECT_FALSE(WaitForProcess(r.Pid, 20, &code, &sig));  // still running
  EXPECT_TRUE(KillProcess(r.Pid, SIGKILL));
  ASSERT_TRUE(WaitForProcess(r.Pid, 10000, &code, &sig));
  EXPECT_EQ(sig, SIGKILL);
  // A child ended by a signal has no exit code, so -1 stands in its place and the signal number
  // tells the cause.
  EXPECT_EQ(code, -1);
  EXPECT_FALSE(IsProcessRunning(r.Pid));
  // The child has been collected, and the system may give its id to another process, so it must no
  // longer be signalled.
  EXPECT_FALSE(KillProcess(r.Pid));
  // Ids that StartProcess did not give out are refused (signal 0 only probes).
  EXPECT_FALSE(KillProcess(getpid(), 0));
  EXPECT_FALSE(KillProcess(1, 0));
  // To the kill system call, 0 means the caller's own process group and -1 every process it may
  // signal, so neither may be passed on.
  EXPECT_FALSE(KillProcess(0, 0));
  EXPECT_FALSE(KillProcess(-1, 0));
}

TEST(Process, WaitTimeOutLeavesTheChildRunning) {
  TProcessOptions o;
  o.Wait = true;
  o.WaitTimeoutMs = 30;
  TProcessResult r = StartProcess(kChild, {"wait"}, o);
  ASSERT_TRUE(r.Started) << r.Error;
  EXPECT_FALSE(r.Finished);
  EXPECT_TRUE(IsProcessRunning(r.Pid));
  // Without a second argument KillProcess sends SIGTERM, as the check of sig shows.
  EXPECT_TRUE(KillProcess(r.Pid));
  int sig = 0;
  ASSERT_TRUE(WaitForProcess(r.Pid, 10000, nullptr, &sig));
  EXPECT_EQ(sig, SIGTERM);
}

TEST(Process, CapturedOutputWithTimeOutStillEnds) {
  // The child is still running when the 30 ms are over, so a capture that read until the end of
  // the pipe would not come back in time.
  TProcessResult r = StartProcess(kChild, {"wait"}, Captured(30));
  ASSERT_TRUE(r.Started) << r.Error;
  EXPECT_FALSE(r.Finished);
  EXPECT_TRUE(KillProcess(r.Pid, SIGKILL));
  EXPECT_TRUE(WaitForProcess(r.Pid, 10000));
}

TEST(Process, OutputGoesToAFile) {
  testsupport::TempDir tmp;
  TProcessOptions o;
  o.Output = TProcessOutput::ToFile;
  o.OutputFile = tmp / "out.txt";
  o.Wait = true;
  TProcessResult r = StartProcess(kChild, {"args", "one", "two"}, o);
  ASSERT_TRUE(r.Started) << r.Error;
  EXPECT_EQ(r.ExitCode, 0);
  // The explicit length is needed because the text contains NULs: 3 + 1 + 3 + 1 = 8 bytes. Without
  // it the string would stop after "one".
  EXPECT_EQ(ReadFile(o.OutputFile), std::string("one\0two\0", 8));
  struct stat st {};
  ASSERT_EQ(stat(o.OutputFile.c_str(), &st), 0);
  // Only the owner may read or write the file, since a child's output can be private.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Standard error lands there too.
  r = StartProcess(kChild, {"err", "to error"}, o);
  ASSERT_TRUE(r.Started) << r.Error;
  // Equality also shows that the second run replaced the earlier text and did not append to it.
  EXPECT_EQ(ReadFile(o.OutputFile), "to error");

  o.OutputFile = tmp / "missing-folder/out.txt";
  r = StartProcess(kChild, {"exit", "0"}, o);
  // An output file that cannot be opened stops the start altogether; the child does not run with
  // its output lost.
  EXPECT_FALSE(r.Started);
  EXPECT_NE(r.Error.find("missing-folder"), std::string::npos);
}

TEST(Process, CaptureWithoutWaitHandsOutThePipe) {
  TProcessOptions o;
  o.Output = TProcessOutput::Capture;
  TProcessResult r = StartProcess(kChild, {"args", "piped"}, o);
  ASSERT_TRUE(r.Started) << r.Error;
  ASSERT_GE(r.OutputFd, 0);
  std::string out;
  char buf[256];
  ssize_t n;
  while ((n = read(r.OutputFd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  // The caller owns this descriptor once the capture is handed out, and has to close it. The pipe
  // is read to its end before the wait, so a child with more output than the pipe holds could not
  // block.
  close(r.OutputFd);
  EXPECT_EQ(out, std::string("piped\0", 6));
  // A value no exit can give, so a code that was never filled in would be noticed.
  int code = -5;
  ASSERT_TRUE(WaitForProcess(r.Pid, 10000, &code));
  EXPECT_EQ(code, 0);
}

TEST(Process, HiddenOutputLeavesOurOutputAlone) {
  // With our standard output redirected to a file, a hidden child writes nothing into it.
  testsupport::TempDir tmp;
  // Text still in the buffer would otherwise be written into the file after the redirection.
  fflush(stdout);
  int saved = dup(1);
  int fd = open((tmp / "ours.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  dup2(fd, 1);
  close(fd);
  TProcessOptions o;
  o.Wait = true;
  // Runs with the default output setting, which hides the child's output; only the second run
  // inherits ours.
  TProcessResult hidden = StartProcess(kChild, {"args", "hidden"}, o);
  o.Output = TProcessOutput::Inherit;
  TProcessResult shown = StartProcess(kChild, {"args", "shown"}, o);
  // Put back before the next assertion, which may leave the test and would otherwise leave all
  // later output going to the file.
  dup2(saved, 1);
  close(saved);
  ASSERT_TRUE(hidden.Started && shown.Started);
  EXPECT_EQ(ReadFile(tmp / "ours.txt"), std::string("shown\0", 6));
}

TEST(Process, ChildStartsInTheWorkingFolderWithoutOurDescriptors) {
  testsupport::TempDir tmp;
  TProcessOptions o = Captured();
  o.WorkingDir = tmp.path();
  TProcessResult r = StartProcess(kChild, {"cwd"}, o);
  ASSERT_TRUE(r.Started) << r.Error;
  char real[4096];
  // The child reports its folder with links resolved and without a trailing slash, so the expected
  // path is brought into the same form.
  ASSERT_NE(realpath(tmp.path().c_str(), real), nullptr);
  EXPECT_EQ(r.Output, real);

  // A descriptor opened without close-on-exec (as a careless library would) stays here.
  int leaky = open("/dev/null", O_RDONLY);
  ASSERT_GE(leaky, 0);
  r = StartProcess(kChild, {"fds"}, Captured());
  close(leaky);
  ASSERT_TRUE(r.Started) << r.Error;
  // The child lists the extra descriptors it finds open; leaky was open here when it started, and
  // still must not appear.
  EXPECT_EQ(r.Output, "");
}

TEST(Process, SplitCommandLineFollowsWindowsRules) {
  struct {
    const char* text;
    std::vector<std::string> args;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"/scan /quiet", {"/scan", "/quiet"}},
      {"  -a\t-b  ", {"-a", "-b"}},
      {"\"C:/Program Files/x\" -y", {"C:/Program Files/x", "-y"}},
      {"a\"b c\"d", {"ab cd"}},
      {"\"\"", {""}},
      {"say \"he said \"\"hi\"\"\"", {"say", "he said \"hi\""}},
      {"a\\\\b", {"a\\\\b"}},
      {"a\\\"b", {"a\"b"}},
      {"a\\\\\"b c\"", {"a\\b c"}},
      {"x;rm -rf y", {"x;rm", "-rf", "y"}},
  };
  // Backslashes count only before a quote: a\\b stays as it is, a\"b gives a"b, and in a\\"b c"
  // the pair becomes one backslash and the quote opens a quoted part, giving a\b c. A doubled
  // quote inside quotes stands for one quote. Shell characters such as ; have no meaning.
  for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.text), c.args) << c.text;
}

// A stand-in for xdg-open that records its arguments.
class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string script = tmp_ / "xdg-open";
    std::ofstream f(script);
    // Every run overwrites the record, so it holds the arguments of the latest call only, each
    // followed by NUL.
    f << "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"" << tmp_.path() << "record\"\n";
    // Closed before use: the text must be on disk, and Linux refuses to execute a file that is
    // still open for writing.
    f.close();
    chmod(script.c_str(), 0755);
    const char* old = getenv("PATH");
    path_ = std::make_unique<TScopedEnv>("PATH", tmp_.path() + ":" + (old ? old : "/usr/bin:/bin"));
  }
  std::vector<std::string> Recorded() { return SplitNul(ReadFile(tmp_ / "record")); }

  testsupport::TempDir tmp_;
  // Declared after tmp_ and therefore destroyed first, so PATH no longer names the folder when
  // that goes.
  std::unique_ptr<TScopedEnv> path_;
};

TEST_F(ShellTest, OpenPassesTheTargetAsOneArgument) {
  for (std::string target : {"https://example.invalid/a b?x=1&y=2;z", "/tmp/file with \"quotes\" and $(id)"}) {
    // The second argument makes the call wait for the script, without which the record might not
    // be written yet.
    ASSERT_TRUE(ShellOpen(target, true)) << target;
    EXPECT_EQ(Recorded(), std::vector<std::string>{target});
  }
  // A target that would read as an option is passed as a path.
  ASSERT_TRUE(ShellOpen("--help", true));
  // The added ./ keeps the leading dashes from being read as an option and still names the same
  // file.
  EXPECT_EQ(Recorded(), std::vector<std::string>{"./--help"});
  EXPECT_FALSE(ShellOpen("", true));
}

TEST_F(ShellTest, ExploreOpensTheFolderOfAFile) {
  std::string file = tmp_ / "a file.txt";
  std::ofstream(file) << "x";
  ASSERT_TRUE(ShellExplore(file, true));
  EXPECT_EQ(Recorded(), std::vector<std::string>{tmp_.path()});
  ASSERT_TRUE(ShellExplore(tmp_.path(), true));
  EXPECT_EQ(Recorded(), std::vector<std::string>{tmp_.path()});
  // An empty path means the home folder. The one named here is never created, so the path is
  // passed on without a check.
  TScopedEnv home("HOME", tmp_.path() + "home");
  ASSERT_TRUE(ShellExplore("", true));
  EXPECT_EQ(Recorded(), std::vector<std::string>{tmp_.path() + "home"});
}

TEST_F(ShellTest, FailingOpenIsReportedWhenWaited) {
  // Rewriting the existing script keeps its execute permission, so no second chmod is needed.
  std::ofstream f(tmp_ / "xdg-open");
  f << "#!/bin/sh\nexit 3\n";
  f.close();
  EXPECT_FALSE(ShellOpen("/nowhere", true));
}

// --- Named mutex ----------------------------------------------------------------------------------

class TScopedRuntimeDir {
 public:
  explicit TScopedRuntimeDir(const std::string& dir) { SetRuntimeDir(dir); }
  // An empty name ends the override, so that later tests do not use a folder that is gone.
  ~TScopedRuntimeDir() { SetRuntimeDir(""); }
};

// Runs fn in a forked child and returns its exit status.
template <typename Fn>
int InChild(Fn fn) {
  pid_t pid = fork();
  // _exit skips the exit handlers and the flushing of buffers copied from the parent, which would
  // otherwise run or be written twice.
  if (pid == 0) _exit(fn());
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal has no status of its own and gives -1, which none of the expected
  // results equals.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(NamedMutex, SecondProcessSeesItUntilReleased) {
  testsupport::TempDir tmp;
  TScopedRuntimeDir runtime(tmp.path());
  auto probe = [] {
    TNamedMutex m("STREVANT");
    // 1 means another holder exists and 0 that this object got the lock; 2, neither of them,
    // points to an error. The destructor gives the lock up again before the child ends.
    return m.AlreadyExists() ? 1 : m.Owned() ? 0 : 2;
  };
  {
    TNamedMutex first("STREVANT");
    ASSERT_TRUE(first.Owned()) << first.Error();
    EXPECT_FALSE(first.AlreadyExists());
    EXPECT_EQ(first.LockFile(), tmp / "STREVANT.lock");
    EXPECT_EQ(InChild(probe), 1);
    // Within the process, a second opener sees it too.
    TNamedMutex second("STREVANT");
    EXPECT_TRUE(second.AlreadyExists());
    EXPECT_FALSE(second.Owned());
    first.Release();
    EXPECT_EQ(InChild(probe), 0);
    // A mutex that lost out at first does not take over by itself when the holder lets go; it has
    // to ask again.
    EXPECT_TRUE(second.TryAcquire());
    EXPECT_TRUE(second.Owned());
  }
  // Released with its owner: a child that takes it and ends leaves it free.
  EXPECT_EQ(InChild([] {
              static TNamedMutex* held = new TNamedMutex("STREVANT");  // never released by hand
              return held->Owned() ? 0 : 1;
            }),
            0);
  TNamedMutex after("STREVANT");
  EXPECT_TRUE(after.Owned());
  // Other names are other mutexes.
  TNamedMutex other("STREVANT-2");
  EXPECT_TRUE(other.Owned());
}

TEST(NamedMutex, NamesAreSanitised) {
  testsupport::TempDir tmp;
  TScopedRuntimeDir runtime(tmp.path());
  EXPECT_EQ(TNamedMutex::LockFilePath("STREVANT"), tmp / "STREVANT.lock");
  // Every slash becomes an underscore, and a name that starts with a dot gets one in front:
  // ../../etc/passwd turns into _.._.._etc_passwd, a single file name that cannot leave the
  // folder.
  EXPECT_EQ(TNamedMutex::LockFilePath("../../etc/passwd"), tmp / "_.._.._etc_passwd.lock");
  EXPECT_EQ(TNamedMutex::LockFilePath("Global\\App Mutex"), tmp / "Global_App_Mutex.lock");
  EXPECT_EQ(TNamedMutex::LockFilePath(""), tmp / "_.lock");
  EXPECT_EQ(TNamedMutex::LockFilePath(".."), tmp / "_...lock");
}

TEST(NamedMutex, UnusableFolderGivesNoLockAndAnError) {
  TScopedRuntimeDir runtime("/nonexistent-strevant-folder/");
  TNamedMutex m("STREVANT");
  EXPECT_FALSE(m.Owned());
  // A failure is kept apart from a lock held elsewhere, so a caller does not take an unusable
  // folder for a second running program.
  EXPECT_FALSE(m.AlreadyExists());
  EXPECT_NE(m.Error(), "");
}

TEST(NamedMutex, PlantedLinkIsNotFollowed) {
  testsupport::TempDir tmp;
  TScopedRuntimeDir runtime(tmp.path());
  ASSERT_EQ(symlink((tmp / "target").c_str(), (tmp / "STREVANT.lock").c_str()), 0);
  TNamedMutex m("STREVANT");
  EXPECT_FALSE(m.Owned());
  struct stat st {};
  // The link's target did not exist beforehand; opening through the link would have created it.
  EXPECT_NE(lstat((tmp / "target").c_str(), &st), 0);
}

// --- Autostart -----------------------------------------------------------------------------------

TEST(Autostart, CreateQueryRemove) {
  testsupport::TempDir tmp;
  // Must stay in scope for the whole test, since each autostart call works out its path from this
  // variable.
  TScopedEnv config("XDG_CONFIG_HOME", tmp.path());
  EXPECT_EQ(AutostartFilePath("Varnock"), tmp / "autostart/Varnock.desktop");
  EXPECT_FALSE(AutostartExists("Varnock"));
  EXPECT_TRUE(RemoveAutostart("Varnock"));  // nothing there: nothing happens

  ASSERT_TRUE(SetAutostart("Varnock", "/opt/Strevant/bin/Strevant"));
  EXPECT_TRUE(AutostartExists("Varnock"));
  std::string text = ReadFile(tmp / "autostart/Varnock.desktop");
  EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
  EXPECT_NE(text.find("\nExec=/opt/Strevant/bin/Strevant\n"), std::string::npos) << text;

  // Every write replaces the entry.
  ASSERT_TRUE(SetAutostart("Varnock", "/opt/new/Strevant"));
  text = ReadFile(tmp / "autostart/Varnock.desktop");
  EXPECT_NE(text.find("\nExec=/opt/new/Strevant\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("/opt/Strevant/bin"), std::string::npos);

  EXPECT_TRUE(RemoveAutostart("Varnock"));
  EXPECT_FALSE(AutostartExists("Varnock"));
}

TEST(Autostart, ExecLineQuotesReservedCharacters) {
  testsupport::TempDir tmp;
  TScopedEnv config("XDG_CONFIG_HOME", tmp.path());
  struct {
    std::string program;
    std::vector<std::string> args;
    std::string exec;
  } cases[] = {
      {"/opt/my app/Strevant", {}, "\"/opt/my app/Strevant\""},
      {"/opt/a$b\"c`d/S", {}, "\"/opt/a\\\\$b\\\\\"c\\\\`d/S\""},
      {"/opt/100%/S", {"-min", "50%"}, "/opt/100%%/S -min 50%%"},
      {"/opt/S", {"a;b", ""}, "/opt/S \"a;b\" \"\""},
      {"/opt/back\\slash", {}, "\"/opt/back\\\\\\\\slash\""},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(SetAutostart("Varnock", c.program, c.args)) << c.program;
    std::string text = ReadFile(tmp / "autostart/Varnock.desktop");
    // Two rules apply in turn. Inside quotes a reserved character gets a backslash, and the entry
    // format then doubles each backslash: $ becomes \$ and then \\$, while one backslash grows to
    // four. A percent sign is doubled because a single one starts a field code.
    EXPECT_NE(text.find("\nExec=" + c.exec + "\n"), std::string::npos) << c.program << "\n" << text;
  }
}

TEST(Autostart, LineBreaksAndOddNamesCannotEscapeTheEntry) {
  testsupport::TempDir tmp;
  TScopedEnv config("XDG_CONFIG_HOME", tmp.path());
  // The newline would begin a second Exec line of the caller's choosing, so the whole request is
  // refused instead of being escaped.
  EXPECT_FALSE(SetAutostart("Varnock", "/opt/S\nExec=/bin/evil"));
  EXPECT_FALSE(SetAutostart("Varnock", "/opt/S", {"x\rTerminal=true"}));
  EXPECT_FALSE(SetAutostart("Varnock", ""));
  // The refused calls have left no file behind, not even an incomplete one.
  EXPECT_FALSE(AutostartExists("Varnock"));
  EXPECT_EQ(AutostartFilePath("../../evil"), tmp / "autostart/_.._.._evil.desktop");
  ASSERT_TRUE(SetAutostart("../../evil", "/opt/S"));
  EXPECT_TRUE(AutostartExists("../../evil"));
  struct stat st {};
  // This is where the raw name would have led from the autostart folder, two levels up.
  EXPECT_NE(stat((tmp / "../evil.desktop").c_str(), &st), 0);
}

}  // namespace
