#include "app/protocols/http/UpdateCheck.h"

#include <atomic>
#include <memory>

#include "app/core/InterfaceTexts.h"
#include "app/core/Settings.h"
#include "app/core/TaskStore.h"
#include "app/core/WindowMessages.h"
#include "app/engine/WorkerHooks.h"
#include "app/protocols/http/HttpCancelRef.h"
#include "app/protocols/http/HttpProt.h"
#include "app/protocols/http/VKGetDataFromServerThread.h"
#include "platform/Files.h"
#include "platform/IniFiles.h"
#include "platform/Messages.h"
#include "platform/Strings.h"

std::string NewVersionText;
std::function<void(const std::string&)> UpdateCheckLabel;
const char* const UpdateCheckFailedText = "The update check failed: the version file could not be read";

namespace {

// A plain decimal number: digits, at most one ".", digits after it ("3.29.1" is none).
bool PlainNumber(const std::string& s, double& v) {
  if (s.empty()) return false;
  int dots = 0;
  bool digit = false;
  for (char c : s) {
    if (c == '.') {
      if (++dots > 1) return false;
    } else if (c >= '0' && c <= '9') {
      digit = true;
    } else {
      return false;
    }
  }
  if (!digit) return false;
  v = std::strtod(s.c_str(), nullptr);  // "." is the separator: the C locale's
  return true;
}

}  // namespace

TUpdateCheckResult CompareVersionText(const std::string& text) {
  double v = 0;
  if (!PlainNumber(text, v)) return TUpdateCheckResult::NoNumber;
  return v > kProgramVersion ? TUpdateCheckResult::Newer : TUpdateCheckResult::Latest;
}

TUpdateCheckResult CheckForUpdate(const std::string& url, const std::string& file, TAbortHook& hook,
                                  std::string& version) {
  version.clear();
  if (Trim(url).empty()) return TUpdateCheckResult::Failed;
  int status = 0;
  bool cancelled = false;
  {
    std::unique_ptr<TFileStream> out;
    try {
      out = std::make_unique<TFileStream>(file, fmCreate, 0600);
    } catch (...) {
      return TUpdateCheckResult::Failed;
    }
    THttpCli cli;
    cli.URL = Trim(url);
    cli.RcvdStream = out.get();
    cli.OnHeaderEnd = [&](THttpCli* c) {
      if (status == 0) status = c->StatusCode();
    };
    cancelled = !THttpCancelRef::Run(cli, hook);
  }
  TUpdateCheckResult result = TUpdateCheckResult::Failed;
  if (!cancelled && status == 200 && FileExists(file)) result = ReadVersionFile(file, version);
  DeleteFile(file);
  return result;
}

TUpdateCheckResult ReadVersionFile(const std::string& file, std::string& version) {
  version.clear();
  try {
    TIniFile ini(file);
    version = Trim(ini.ReadString("Strevant", "ver", ""));
  } catch (...) {
    return TUpdateCheckResult::NoNumber;
  }
  return CompareVersionText(version);
}

void ReportUpdateCheck(TUpdateCheckResult result) {
  RunOnMainThread([result] {
    switch (result) {
      case TUpdateCheckResult::Newer:
        PostMessage(MainWindowHandle, WM_NEW_VERSION_FOUND, 0, 0);
        break;
      case TUpdateCheckResult::Latest:
        if (UpdateCheckLabel) UpdateCheckLabel(TxtLatestVersion);
        break;
      case TUpdateCheckResult::Failed:
        if (UpdateCheckLabel) UpdateCheckLabel(UpdateCheckFailedText);
        return;
      case TUpdateCheckResult::NoNumber:
        return;
    }
    try {
      SaveLastCheckDate(FormatDateTime("yyyymmdd", Date()));
    } catch (...) {
      // A settings store that cannot be written: the check runs again next time.
    }
  });
}

std::string UpdateCheckAddress() {
  try {
    // The settings file of this user (the program folder may not be writable, or shared).
    TIniFile ini(SettingsIniPath());
    return Trim(ini.ReadString("General", "UpdateCheckUrl", ""));
  } catch (...) {
    return "";
  }
}

void RunUpdateCheck(TVKGetDataFromServerThread& th) {
  std::string version;
  const TUpdateCheckResult r = CheckForUpdate(UpdateCheckAddress(), IncludeTrailingPathDelimiter(DataDir()) + "ver.ini", th.Client, version);
  RunOnMainThread([version] { NewVersionText = version; });
  ReportUpdateCheck(r);
}

void InstallUpdateCheck() { SetUpdateCheckBody(RunUpdateCheck); }
