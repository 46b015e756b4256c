#include "plugin/SrcHandOver.h"

#include <array>

#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/Strings.h"
#include "platform/Sync.h"
#include "platform/UiHooks.h"
#include "platform/WindowClassSocket.h"

namespace {

constexpr const char* kProgramKey = "SOFTWARE\\Varnock";
constexpr const char* kInstallDirValue = "Install Dir";
// The main program's file in its folder, and the class name of its main window.
constexpr const char* kProgramFile = "Strevant";
constexpr const char* kMainWindowClass = "STREVANT";
constexpr const char* kBackPage = "back.html";
constexpr size_t kUrlLimit = 511;
constexpr UINT kNoticeMessage = WM_USER + 6;
constexpr int kRetries = 4;
constexpr DWORD kRetryPauseMs = 500;

// The address cut to the plug-in's buffer, at a character boundary.
std::string CutUrl(std::string_view url) {
  if (url.size() <= kUrlLimit) return std::string(url);
  size_t n = kUrlLimit;
  while (n > 0 && (static_cast<unsigned char>(url[n]) & 0xC0) == 0x80) --n;
  return std::string(url.substr(0, n));
}

// Finds the main window by its class and posts the notice; when it is not there, tries again
// after each pause and says so when it never turned up.
void NotifyMainWindow(const std::string& copy) {
  const auto address = reinterpret_cast<uintptr_t>(copy.c_str());
  if (PostToWindowClass(kMainWindowClass, kNoticeMessage, address, static_cast<LPARAM>(address))) return;
  for (int i = 0; i < kRetries; ++i) {
    Sleep(kRetryPauseMs);
    if (PostToWindowClass(kMainWindowClass, kNoticeMessage, address, static_cast<LPARAM>(address))) return;
  }
  MessageBox(0, "-.-", "", MB_OK);
}

}  // namespace

std::string MainProgramFolder() {
  try {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKeyReadOnly(kProgramKey)) return {};
    std::string dir = reg.ReadString(kInstallDirValue);
    // A relative folder would be taken from the browser's own working folder.
    if (dir.empty() || dir[0] != '/') return {};
    return IncludeTrailingPathDelimiter(dir);
  } catch (const ERegistryException&) {
    return {};
  }
}

bool IsHandOverAddress(std::string_view url) {
  static constexpr std::array<std::string_view, 6> kSchemes = {"http", "https", "ftp", "mms", "rtsp", "rtmp"};
  for (char c : url) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '"') return false;
  }
  size_t sep = url.find("://");
  if (sep == std::string_view::npos) return false;
  bool known = false;
  for (auto s : kSchemes) known = known || SameText(url.substr(0, sep), s);
  if (!known) return false;
  std::string_view rest = url.substr(sep + 3);
  return !rest.empty() && rest[0] != '/' && rest[0] != ' ';
}

std::string HandOverAddress(std::string_view src) {
  std::string copy = CutUrl(src);
  // The address reaches the program as its one argument, never through a shell, and only when
  // it is a download address: page text must not become options, commands or files.
  if (!IsHandOverAddress(copy)) copy.clear();
  return copy;
}

void OpenBackPage(const std::string& folder) {
  if (folder.empty()) return;
  const std::string page = folder + kBackPage;
  if (FileExists(page)) ShellOpen(page);
}

void HandOverSrcUrl(const std::string& folder, int argc, const char* const* argn, const char* const* argv) {
  if (!argn || !argv) return;
  for (int i = 0; i < argc; ++i) {
    if (!argn[i] || !SameText(argn[i], "src") || !argv[i]) continue;
    if (folder.empty()) return;
    const std::string copy = HandOverAddress(argv[i]);
    if (copy.empty()) continue;
    TProcessOptions options;
    options.WorkingDir = folder;
    TProcessResult started = StartProcess(folder + kProgramFile, {copy}, options);
    if (started.Started) ReleaseProcess(started.Pid);
    NotifyMainWindow(copy);
  }
}
