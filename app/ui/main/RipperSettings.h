// The ripper edition's two settings windows, without the windows: what TQuilloSettingsWin shows
// when it opens, and what it and TPreferencesWin save into the settings registry key (read at
// start by the settings loader and by the sniffer program). Main thread only.
#pragma once

#include <string>
#include <vector>

// The fields of TQuilloSettingsWin.
struct TQuilloSettingsForm {
  std::string SaveToFolder;
  int MaxJobs = 0;            // the hidden spin edit
  bool AllowRipswf = false;   // "Grab .swf file"
  std::string FileExtofRipAuto;
  bool Offline = true;        // the save-mode radio buttons (hidden group)
  bool SaveModeEnabled = true;
  std::vector<std::string> RecordedSites;  // the lines of "recordedsites", trimmed, none empty
  bool RecordedSitesEnabled = true;        // off while capture runs
};

// The extension list the window starts with when the setting holds none.
extern const char* const kDefaultRipAutoFileExt;

// The window's fields from the settings (FormShow).
TQuilloSettingsForm PrepareQuilloSettings();
// ButtOKClick: the save folder as typed (trimmed), the job limit as it is, the extensions upper-cased with one
// trailing blank, the swf switch, the capture library's own saving off; written to the registry
// key, then WM_USER+3 when more jobs may run than run now.
void SaveQuilloSettings(const TQuilloSettingsForm& form);
// TPreferencesWin.ButtOKClick: false (String_27 shown, nothing saved) for an empty folder; else
// the folder with a trailing separator and the swf switch are saved with the job count as it is.
bool SavePreferences(const std::string& saveToFolder, bool allowRipswf);
