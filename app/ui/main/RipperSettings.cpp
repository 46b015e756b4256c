#include "app/ui/main/RipperSettings.h"

#include "app/core/CaptureFilters.h"
#include "app/core/InterfaceTexts.h"
#include "app/core/Settings.h"
#include "app/core/TaskStore.h"
#include "app/core/WindowMessages.h"
#include "app/ui/main/CaptureControl.h"
#include "platform/Files.h"
#include "platform/Messages.h"
#include "platform/StringList.h"
#include "platform/Strings.h"
#include "platform/UiHooks.h"

const char* const kDefaultRipAutoFileExt = ".MP4 .FLV .F4V .M4A .M4V .WMV .ASF .WMA .AVI .RM .RA .RMVB .MOV .MP3 .PLS .ACC ";

namespace {

void TakeSwfSwitch(bool on) {
  AllowRipswf = on ? 1 : 0;
  ApplyAllowRipswf();
  SaveDataMode = 0;
}

void StartWaitingTasks() {
  if (MaxDownTaskQuan > RunningTaskCount) PostMessage(MainWindowHandle, WM_START_QUEUED_TASKS, 0, 0);
}

}  // namespace

TQuilloSettingsForm PrepareQuilloSettings() {
  TQuilloSettingsForm f;
  f.Offline = SaveDataMode == 0;
  f.SaveModeEnabled = RunningTaskCount + RecordingTaskCount <= 0;
  f.SaveToFolder = DefaultDownToPath;
  f.MaxJobs = MaxDownTaskQuan;
  f.AllowRipswf = AllowRipswf != 0;
  f.FileExtofRipAuto = RipAutoFileExt.empty() ? kDefaultRipAutoFileExt : RipAutoFileExt;
  const std::string sites = IncludeTrailingPathDelimiter(AppDir()) + "recordedsites";
  if (FileExists(sites)) {
    TStringList lines;
    lines.LoadFromFile(sites);
    for (int k = 0; k < lines.Count(); ++k) {
      const std::string line = Trim(lines[k]);
      if (!line.empty()) f.RecordedSites.push_back(line);
    }
  }
  f.RecordedSitesEnabled = SnifferRunning == 0;
  return f;
}

void SaveQuilloSettings(const TQuilloSettingsForm& form) {
  DefaultDownToPath = Trim(form.SaveToFolder);
  // The job limit stays the user's own: the window's spin edit is hidden and not read, and a
  // built-in value here would undo the limit chosen in the options.
  RipAutoFileExt = UpperCase(Trim(form.FileExtofRipAuto) + " ");
  TakeSwfSwitch(form.AllowRipswf);
  SaveRipperSettings(true);
  StartWaitingTasks();
}

bool SavePreferences(const std::string& saveToFolder, bool allowRipswf) {
  const std::string folder = Trim(saveToFolder);
  if (folder.empty()) {
    ShowMessage(TxtSaveFolderEmpty);
    return false;
  }
  DefaultDownToPath = IncludeTrailingPathDelimiter(folder);
  TakeSwfSwitch(allowRipswf);
  SaveRipperSettings(false);
  StartWaitingTasks();
  return true;
}
