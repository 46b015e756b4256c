// A fake browser loads libNPBRASK.so, registers it and creates instances for embeds, as a browser
// does. The main program is a script in the test's install folder that records how it was
// started; the main window is a window of this test behind the class socket.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Messages.h"
#include "platform/Registry.h"
#include "platform/Strings.h"
#include "platform/WindowClassSocket.h"
#include "plugin/NpTypes.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiFakes.h"

namespace {

using testsupport::ReadWholeFile;
using testsupport::TempDir;
using testsupport::TRecordingUi;
using testsupport::TScopedEnv;
using testsupport::WriteWholeFile;

// Drives the plug-in library through its C entry points: SetUp loads it, Initialize exchanges the
// function tables, and Embed creates and destroys an instance with given attributes. Results come
// back by several routes. Scripts append what they were called with to a file and then signal
// through a FIFO, the test window collects this notice message, and FakeBrowser records the
// plug-in's calls in static members. Tests that expect nothing to happen finish with an embed that
// does work, and then check that its traces are the only ones.
constexpr UINT kNotice = WM_USER + 6;

// The browser's side of the tables.
struct FakeBrowser {
  // The members are static because the functions in the browser table are plain pointers, and the
  // memory functions get no argument that could lead to an object. They outlive a test, so SetUp
  // resets the counters.
  static inline int Allocs = 0;
  static inline int Frees = 0;
  static inline bool FailAlloc = false;
  static inline std::vector<NPReason> DestroyReasons;
  // Must point to a filled table before a stream is destroyed, since DestroyStream calls through
  // it. Initialize sets it.
  static inline NPPluginFuncs* Plugin = nullptr;

  static void* MemAlloc(uint32_t size) {
    if (FailAlloc) return nullptr;
    ++Allocs;
    return std::malloc(size);
  }
  static void MemFree(void* p) {
    ++Frees;
    std::free(p);
  }
  // As a browser does, ending a stream tells the plug-in through its NPP_DestroyStream.
  static NPError DestroyStream(NPP instance, NPStream* stream, NPReason reason) {
    DestroyReasons.push_back(reason);
    // DestroyStream and the plug-in call each other, so a plug-in that answered each report with
    // another destruction would recurse without end. The eleventh call breaks the chain.
    if (DestroyReasons.size() > 10) return NPERR_GENERIC_ERROR;  // a loop: the test fails on the count
    Plugin->destroystream(instance, stream, reason);
    // The tests expect this same 42 from newstream and destroystream, which shows that the plug-in
    // passes the browser's result on.
    return 42;
  }

  static NPNetscapeFuncs Table(uint16_t version) {
    // Value initialisation leaves every slot not set below null, so these three functions are all
    // that the plug-in can call.
    NPNetscapeFuncs f{};
    f.size = sizeof f;
    f.version = version;
    f.destroystream = DestroyStream;
    f.memalloc = MemAlloc;
    f.memfree = MemFree;
    return f;
  }
};

using InitializeFn = NPError (*)(NPNetscapeFuncs*, NPPluginFuncs*);
using ShutdownFn = NPError (*)();
using MimeFn = const char* (*)();

class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.push_back(std::make_unique<TScopedEnv>("XDG_CONFIG_HOME", root_ / "config"));
    env_.push_back(std::make_unique<TScopedEnv>("XDG_RUNTIME_DIR", root_ / "run"));
    const char* path = std::getenv("PATH");
    // The fake folder comes first, so a lookup of xdg-open by name finds the script. The old PATH
    // stays behind it so that ordinary commands can still be found, among them the "touch" in the
    // hostile addresses, which would then leave its marker.
    env_.push_back(std::make_unique<TScopedEnv>("PATH", root_ / "fakebin:" + std::string(path ? path : "/usr/bin:/bin")));
    ::mkdir((root_ / "config").c_str(), 0700);
    ::mkdir((root_ / "run").c_str(), 0700);
    ::mkdir((root_ / "fakebin").c_str(), 0700);
    ::mkdir((root_ / "install").c_str(), 0700);
    ASSERT_EQ(::mkfifo(Fifo().c_str(), 0600), 0);
    // Read and write ends in one: the scripts' writes never block, and poll sleeps until a line.
    fifo_ = ::open(Fifo().c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifo_, 0);
    // Writes one record, "folder|argument count|first argument", before it signals. Once the test
    // has read the letter, the record is therefore already in the file.
    MakeScript(root_ / "install/Strevant",
               "printf '%s|%s|%s\\n' \"$PWD\" \"$#\" \"$1\" >> '" + root_ / "started" + "'\nprintf 's\\n' 1<>'" +
                   Fifo() + "'\n");
    MakeScript(root_ / "fakebin/xdg-open",
               "printf '%s\\n' \"$1\" >> '" + root_ / "opened" + "'\nprintf 'o\\n' 1<>'" + Fifo() + "'\n");

    // RTLD_NOW makes an unresolved symbol fail at this point instead of at a later call.
    lib_ = ::dlopen(testsupport::BinPath("libNPBRASK.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib_, nullptr) << ::dlerror();
    init_ = reinterpret_cast<InitializeFn>(::dlsym(lib_, "NP_Initialize"));
    shutdown_ = reinterpret_cast<ShutdownFn>(::dlsym(lib_, "NP_Shutdown"));
    mime_ = reinterpret_cast<MimeFn>(::dlsym(lib_, "NP_GetMIMEDescription"));
    ASSERT_TRUE(init_ && shutdown_ && mime_);
    FakeBrowser::Allocs = FakeBrowser::Frees = 0;
    FakeBrowser::FailAlloc = false;
    FakeBrowser::DestroyReasons.clear();
  }

  // Also runs when an assertion has stopped SetUp half way, hence the checks. The listener goes
  // before the window it was given, and the shutdown call before dlclose, because its code lies in
  // the library.
  void TearDown() override {
    listener_.reset();
    if (window_) DeallocateHWnd(window_);
    if (shutdown_) shutdown_();
    if (lib_) ::dlclose(lib_);
    if (fifo_ >= 0) ::close(fifo_);
  }

  std::string Fifo() const { return root_ / "signal.fifo"; }

  static void MakeScript(const std::string& path, const std::string& body) {
    WriteWholeFile(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0700);
  }

  // A failed assertion returns from this helper only; the calling test goes on.
  void SetInstallDir(const std::string& dir) {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Varnock", true));
    reg.WriteString("Install Dir", dir);
  }

  // The main window: records the notices that reach it through the class socket.
  void OpenMainWindow() {
    // The handler stores into the fixture, so the window must be gone before the fixture is;
    // TearDown sees to that.
    window_ = AllocateHWnd([this](HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
      if (msg == kNotice) notices_.push_back({w, l});
      return 0;
    });
    listener_ = std::make_unique<TWindowClassListener>("STREVANT", window_, std::vector<UINT>{kNotice});
    ASSERT_TRUE(listener_->Listening()) << listener_->Error();
  }

  // Waits until count notices have arrived (bounded).
  bool WaitForNotices(size_t count) {
    // At most 100 rounds of 50 ms. More notices than asked for also count as success, so tests
    // that need an exact number check the size of notices_ themselves.
    for (int i = 0; i < 100 && notices_.size() < count; ++i) {
      MsgWaitForEvent(nullptr, 50);
      ProcessMessages();
    }
    return notices_.size() >= count;
  }

  // Waits for the next line a script signals ("s" started, "o" opened), at most five seconds.
  std::string NextSignal() {
    pollfd p{fifo_, POLLIN, 0};
    if (::poll(&p, 1, 5000) != 1) return "";
    char c[2] = {};
    // Takes exactly one letter and its newline, so when two scripts have signalled, each call
    // consumes one signal. A timeout gives an empty string, which fails the caller's comparison.
    if (::read(fifo_, c, 2) != 2) return "";
    return std::string(1, c[0]);
  }

  // Relies on each record ending in a newline, as the script writes it, for j + 1 to move on to
  // the next one.
  std::vector<std::string> Started() const {
    std::vector<std::string> lines;
    std::string text = ReadWholeFile(root_ / "started");
    size_t i = 0;
    while (i < text.size()) {
      size_t j = text.find('\n', i);
      lines.push_back(text.substr(i, j - i));
      i = j + 1;
    }
    return lines;
  }

  // The record expected for one start: working folder "install", exactly one argument, and that
  // argument the address. The root's path already ends in a delimiter.
  std::string StartLine(const std::string& url) const { return root_.path() + "install|1|" + url; }

  void Initialize(uint16_t version = 9) {
    browser_ = FakeBrowser::Table(version);
    plugin_ = NPPluginFuncs{};
    // The plug-in checks the size before it fills the table, so it has to be set first.
    plugin_.size = sizeof plugin_;
    FakeBrowser::Plugin = &plugin_;
    ASSERT_EQ(init_(&browser_, &plugin_), NPERR_NO_ERROR);
  }

  // Creates and destroys an instance for an embed with the given attributes.
  NPError Embed(std::vector<std::pair<std::string, std::string>> attrs) {
    std::vector<char*> names, values;
    for (auto& a : attrs) {
      names.push_back(a.first.data());
      values.push_back(a.second.data());
    }
    NPP_t instance{};
    char type[] = "application/zip";
    NPError r = plugin_.newp(type, &instance, 1, static_cast<int16_t>(attrs.size()), names.data(), values.data(), nullptr);
    if (r == NPERR_NO_ERROR) plugin_.destroy(&instance, nullptr);
    return r;
  }

  // Declared first and so destroyed last: the folder outlasts the members that were set up with
  // paths inside it.
  TempDir root_;
  std::vector<std::unique_ptr<TScopedEnv>> env_;
  TRecordingUi ui_;
  void* lib_ = nullptr;
  InitializeFn init_ = nullptr;
  ShutdownFn shutdown_ = nullptr;
  MimeFn mime_ = nullptr;
  int fifo_ = -1;
  NPNetscapeFuncs browser_{};
  NPPluginFuncs plugin_{};
  HWND window_ = 0;
  std::unique_ptr<TWindowClassListener> listener_;
  std::vector<std::pair<WPARAM, LPARAM>> notices_;
};

// A recognisable value for the urlnotify slot: finding it after the call means that the plug-in
// left the slot alone.
void UrlNotifySentinel(NPP, const char*, NPReason, void*) {}

TEST_F(PluginTest, ClaimsTheDownloadTypesWithOneExtentEach) {
  std::vector<std::string> entries;
  std::string text = mime_();
  size_t i = 0;
  // With <= the text after the last ";" is still taken, and a trailing ";" would add an empty
  // entry and fail the comparison.
  while (i <= text.size()) {
    size_t j = text.find(';', i);
    if (j == std::string::npos) j = text.size();
    entries.push_back(text.substr(i, j - i));
    i = j + 1;
  }
  const std::vector<std::string> expected = {
      "application/zip:zip:",          "application/x-gtar:tar:", "application/x-tar:tar:",
      "application/x-msdownload:exe:", "application/x-zip-compressed:zip:", "application/x-arj:arj:",
      "application/x-rar-compressed:rar:"};
  EXPECT_EQ(entries, expected);
}

TEST_F(PluginTest, InitializeChecksTheTablesAndVersions) {
  NPNetscapeFuncs browser = FakeBrowser::Table(9);
  NPPluginFuncs plugin{};
  plugin.size = sizeof plugin;
  EXPECT_EQ(init_(nullptr, &plugin), NPERR_INVALID_FUNCTABLE_ERROR);
  EXPECT_EQ(init_(&browser, nullptr), NPERR_INVALID_FUNCTABLE_ERROR);
  // A table too small for the slots the plug-in fills is not written beyond its end.
  NPPluginFuncs small{};
  // The size claims that the table ends just before the event slot. That newp is still null
  // afterwards shows that the check comes before any slot is filled.
  small.size = offsetof(NPPluginFuncs, event);
  EXPECT_EQ(init_(&browser, &small), NPERR_INVALID_FUNCTABLE_ERROR);
  EXPECT_EQ(small.newp, nullptr);

  struct Case {
    uint16_t version;
    NPError result;
    bool urlNotifyFilled;
  };
  // The high byte is the major version: 0x0100 is 1.0 and is refused, while 8, 9 and 27 are minor
  // versions of 0.
  for (const Case& c : {Case{0x0100, NPERR_INCOMPATIBLE_VERSION_ERROR, false}, Case{8, NPERR_NO_ERROR, false},
                        Case{9, NPERR_NO_ERROR, true}, Case{27, NPERR_NO_ERROR, true}}) {
    SCOPED_TRACE(c.version);
    browser.version = c.version;
    plugin = NPPluginFuncs{};
    plugin.size = sizeof plugin;
    // These slots start out non-null, so finding null later proves that the plug-in cleared them.
    plugin.asfile = plugin.writeready = plugin.write = plugin.print = plugin.event = &plugin;
    plugin.urlnotify = UrlNotifySentinel;
    plugin.javaClass = &plugin;
    EXPECT_EQ(init_(&browser, &plugin), c.result);
    // This and the next two checks hold for the refused version as well: the table is filled in
    // even when the call reports an error.
    EXPECT_EQ(plugin.version, 9);
    EXPECT_TRUE(plugin.newp && plugin.destroy && plugin.setwindow && plugin.newstream && plugin.destroystream);
    EXPECT_TRUE(!plugin.asfile && !plugin.writeready && !plugin.write && !plugin.print && !plugin.event);
    // From version 9 on, urlnotify is replaced and javaClass cleared. For the other two versions
    // both keep the values set above.
    EXPECT_EQ(plugin.urlnotify != UrlNotifySentinel, c.urlNotifyFilled);
    EXPECT_EQ(plugin.javaClass == nullptr, c.urlNotifyFilled);
    EXPECT_EQ(shutdown_(), NPERR_NO_ERROR);
  }
}

TEST_F(PluginTest, InstancesAreKeptInBrowserMemoryAndEveryStreamIsRefused) {
  Initialize();
  char type[] = "application/zip";
  EXPECT_EQ(plugin_.newp(type, nullptr, 1, 0, nullptr, nullptr, nullptr), NPERR_INVALID_INSTANCE_ERROR);
  NPP_t instance{};
  ASSERT_EQ(plugin_.newp(type, &instance, 1, 0, nullptr, nullptr, nullptr), NPERR_NO_ERROR);
  EXPECT_NE(instance.pdata, nullptr);
  EXPECT_EQ(FakeBrowser::Allocs, 1);

  NPWindow window{};
  EXPECT_EQ(plugin_.setwindow(&instance, nullptr), NPERR_INVALID_INSTANCE_ERROR);
  EXPECT_EQ(plugin_.setwindow(&instance, &window), NPERR_NO_ERROR);

  // A new stream is destroyed at once with "user break"; the browser's report of that very
  // destruction is not answered with another one.
  NPStream stream{};
  uint16_t stype = 0;
  EXPECT_EQ(plugin_.newstream(nullptr, type, &stream, 0, &stype), NPERR_INVALID_INSTANCE_ERROR);
  EXPECT_EQ(plugin_.newstream(&instance, type, &stream, 0, &stype), 42);
  EXPECT_EQ(FakeBrowser::DestroyReasons, std::vector<NPReason>{NPRES_USER_BREAK});
  EXPECT_EQ(plugin_.destroystream(nullptr, &stream, NPRES_DONE), NPERR_INVALID_INSTANCE_ERROR);
  // The plug-in answers this report by destroying the stream for the same reason, and the fake
  // browser reports that back in turn. The nested report also carries NPRES_NETWORK_ERR, yet it
  // must not be answered: the list grows by one entry, not more.
  EXPECT_EQ(plugin_.destroystream(&instance, &stream, NPRES_NETWORK_ERR), 42);
  EXPECT_EQ(FakeBrowser::DestroyReasons, (std::vector<NPReason>{NPRES_USER_BREAK, NPRES_NETWORK_ERR}));

  EXPECT_EQ(plugin_.destroy(nullptr, nullptr), NPERR_INVALID_INSTANCE_ERROR);
  EXPECT_EQ(plugin_.destroy(&instance, nullptr), NPERR_NO_ERROR);
  // The pointer is cleared as well as freed, and the one free matches the one allocation above.
  EXPECT_EQ(instance.pdata, nullptr);
  EXPECT_EQ(FakeBrowser::Frees, 1);

  FakeBrowser::FailAlloc = true;
  EXPECT_EQ(plugin_.newp(type, &instance, 1, 0, nullptr, nullptr, nullptr), NPERR_OUT_OF_MEMORY_ERROR);
}

// The version is judged before the instance: newp has not run, so this instance holds no data, and
// the answer is still the version error.
TEST_F(PluginTest, OldBrowsersAreNotCalled) {
  Initialize(7);
  NPP_t instance{};
  NPStream stream{};
  uint16_t stype = 0;
  char type[] = "application/zip";
  EXPECT_EQ(plugin_.newstream(&instance, type, &stream, 0, &stype), NPERR_INCOMPATIBLE_VERSION_ERROR);
  EXPECT_EQ(plugin_.destroystream(&instance, &stream, NPRES_DONE), NPERR_INCOMPATIBLE_VERSION_ERROR);
  EXPECT_TRUE(FakeBrowser::DestroyReasons.empty());
}

TEST_F(PluginTest, EachSrcStartsTheProgramWithTheAddressAsItsOneArgument) {
  SetInstallDir(root_ / "install");
  OpenMainWindow();
  Initialize();
  // The address is full of characters that a shell would act on. It arriving unchanged as one
  // argument shows that none interpreted it.
  const std::string a = "http://127.0.0.1/files/a;b.zip?x=1&y=$(id)`id`";
  const std::string b = "RTMP://127.0.0.1/live/it's";
  // Attribute names match in either case, and each match starts the program once more.
  ASSERT_EQ(Embed({{"type", "application/zip"}, {"src", a}, {"SRC", b}}), NPERR_NO_ERROR);
  ASSERT_EQ(NextSignal(), "s");
  ASSERT_EQ(NextSignal(), "s");
  std::vector<std::string> started = Started();
  // The two programs run side by side and may write their records in either order.
  std::sort(started.begin(), started.end());
  std::vector<std::string> expected = {StartLine(a), StartLine(b)};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(started, expected);
  // Each start is followed by the notice to the main window, an address in both parameters.
  ASSERT_TRUE(WaitForNotices(2));
  for (const auto& n : notices_) {
    EXPECT_NE(n.first, 0u);
    EXPECT_EQ(static_cast<LPARAM>(n.first), n.second);
  }
  EXPECT_EQ(ui_.Count(TRecordingUi::TCallKind::MessageBox), 0u);
}

// A refused address is not an error for the browser: newp still succeeds, and no message box
// appears. The marker file would exist if the "touch" in one of the values had been run.
TEST_F(PluginTest, HostileSrcValuesStartNothing) {
  SetInstallDir(root_ / "install");
  OpenMainWindow();
  Initialize();
  const std::string marker = root_ / "injected";
  const std::vector<std::string> hostile = {
      "\"; touch " + marker + "; \"",
      "http://127.0.0.1/a\"; touch " + marker,
      "http://127.0.0.1/a\ntouch " + marker,
      "http://127.0.0.1/a\rb",
      "file:///etc/passwd",
      "FILE://localhost/etc/passwd",
      "javascript:alert(1)",
      "javascript://127.0.0.1/%0aalert(1)",
      "-platform offscreen",
      "http:/127.0.0.1/one-slash",
      "http:///no-host",
      "http://",
      "",
  };
  for (const std::string& src : hostile) {
    SCOPED_TRACE(src);
    EXPECT_EQ(Embed({{"src", src}}), NPERR_NO_ERROR);
  }
  EXPECT_EQ(Embed({{"type", "application/zip"}}), NPERR_NO_ERROR);
  // A good address afterwards is the only start and the only notice: notices and starts come in
  // order, so none of the ones before went out.
  const std::string good = "ftp://127.0.0.1/pub/file.zip";
  EXPECT_EQ(Embed({{"src", good}}), NPERR_NO_ERROR);
  ASSERT_EQ(NextSignal(), "s");
  ASSERT_TRUE(WaitForNotices(1));
  EXPECT_EQ(Started(), std::vector<std::string>{StartLine(good)});
  EXPECT_EQ(notices_.size(), 1u);
  EXPECT_FALSE(FileExists(marker));
  EXPECT_EQ(ui_.Count(TRecordingUi::TCallKind::MessageBox), 0u);
}

TEST_F(PluginTest, LongAddressesAreCutTo511Characters) {
  SetInstallDir(root_ / "install");
  OpenMainWindow();
  Initialize();
  // 18 characters and 600 letters make 618, so the cut leaves the first 18 and 493 letters.
  const std::string url = "https://127.0.0.1/" + std::string(600, 'a');
  EXPECT_EQ(Embed({{"src", url}}), NPERR_NO_ERROR);
  ASSERT_EQ(NextSignal(), "s");
  EXPECT_EQ(Started(), std::vector<std::string>{StartLine(url.substr(0, 511))});
}

// Initialize runs once, before any folder is set, and the last embed still works. The plug-in must
// therefore look the folder up after initialisation, not remember what it found then.
TEST_F(PluginTest, WithoutAUsableInstallDirNothingStartsAndNothingShows) {
  OpenMainWindow();
  Initialize();
  const std::string url = "mms://127.0.0.1/stream";
  EXPECT_EQ(Embed({{"src", url}}), NPERR_NO_ERROR);  // no key at all
  SetInstallDir("");
  EXPECT_EQ(Embed({{"src", url}}), NPERR_NO_ERROR);
  SetInstallDir("install");  // relative: would depend on the browser's working folder
  EXPECT_EQ(Embed({{"src", url}}), NPERR_NO_ERROR);
  SetInstallDir(root_ / "install");
  EXPECT_EQ(Embed({{"src", url}}), NPERR_NO_ERROR);
  ASSERT_EQ(NextSignal(), "s");
  ASSERT_TRUE(WaitForNotices(1));
  EXPECT_EQ(Started(), std::vector<std::string>{StartLine(url)});
  EXPECT_EQ(notices_.size(), 1u);
  EXPECT_EQ(ui_.Count(TRecordingUi::TCallKind::MessageBox), 0u);
}

TEST_F(PluginTest, WithoutTheMainWindowItRetriesThenSaysSo) {
  SetInstallDir(root_ / "install");
  Initialize();
  const std::string url = "rtsp://127.0.0.1/clip";
  EXPECT_EQ(Embed({{"src", url}}), NPERR_NO_ERROR);
  // The box is already recorded when Embed returns, so the retries take place inside that call.
  // The program is started all the same; only the notice has nowhere to go.
  auto boxes = ui_.Calls(TRecordingUi::TCallKind::MessageBox);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, "-.-");
  ASSERT_EQ(NextSignal(), "s");
  EXPECT_EQ(Started(), std::vector<std::string>{StartLine(url)});
}

TEST_F(PluginTest, TheBackPageOpensByItsPathInTheProgramFolderOnly) {
  SetInstallDir(root_ / "install");
  OpenMainWindow();
  Initialize();
  EXPECT_EQ(Embed({}), NPERR_NO_ERROR);  // no page in the program folder: nothing opens
  WriteWholeFile(root_ / "install/back.html", "<html></html>");
  EXPECT_EQ(Embed({}), NPERR_NO_ERROR);
  ASSERT_EQ(NextSignal(), "o");
  // The script appends one line per call, so a single line also proves that the first embed opened
  // nothing. The argument is the plain path, not a file address.
  EXPECT_EQ(ReadWholeFile(root_ / "opened"), root_ / "install/back.html\n");
}

}  // namespace
