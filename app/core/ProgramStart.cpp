#include "app/core/ProgramStart.h"

#include <exception>
#include <memory>

#include "app/core/InterfaceTexts.h"
#include "app/core/PodcastPublic.h"
#include "app/core/Settings.h"
#include "app/core/TaskList.h"
#include "app/core/TaskStore.h"
#include "platform/Files.h"
#include "platform/Messages.h"
#include "platform/Process.h"
#include "platform/Strings.h"
#include "platform/UiHooks.h"

int32_t WindowsMajorVersion = 6;
std::string DataFolder;
std::string ProgramFolder;
std::string TempFolder;
uint8_t ExitInProgress = 0;
int32_t CurrentPage = 0;
int32_t SelectedCategoryId = 0;
uint8_t ShowHandlerDone = 0;
uint8_t ClipboardWatchEnabled = 0;
int32_t InfoPaneTask = 0;
int32_t InfoPaneTab = 0;
int32_t InfoPaneConnection = 0;

const char* const kLanguageFileMissingText = "Language file can not be found, please reinstall.";
const char* const kProgramFolderMissingText = " folder do not exists. Strevant install fail, please reinstall";

namespace {

// Held from the first step until the process ends: a second copy finds it taken.
std::unique_ptr<TNamedMutex> g_instanceMutex;

void FixProgramFormats() {
  FormatSettings.ThousandSeparator = ',';
  FormatSettings.DecimalSeparator = '.';
  FormatSettings.DateSeparator = '-';
  FormatSettings.ShortDateFormat = "yyyy-mm-dd";
  FormatSettings.TimeSeparator = ':';
  FormatSettings.ShortTimeFormat = "hh:mm:ss";
}

}  // namespace

void ReleaseSingleInstance() { g_instanceMutex.reset(); }

void TakeCommandLine(const std::vector<std::string>& args) {
  if (args.empty()) return;
  const std::string& first = args[0];
  if (FileExists(first)) {
    CmdLineListFile = Trim(first);
    return;
  }
  CmdLineListFile.clear();
  NotifyWinInfo entry;
  entry.Text1 = first;
  PendingUrls.assign(1, entry);
  PendingUrlCount = 1;
}

void LoadTaskListOrDefault() {
  Tasks.Clear();
  RecountTaskCounters();
  try {
    // LoadTaskList itself says nothing when there is no file at all (a first start) and tells
    // the user when a file was there but could not be read; it falls back to the ".bak".
    if (!LoadTaskList(TaskListFile)) CreateDefaultTaskTree();
    LinkPodcastItemsToTasks();
  } catch (const std::exception& e) {
    ShowMessage(std::string("The task list could not be loaded: ") + e.what());
    CreateDefaultTaskTree();
  }
}

TStartupResult PrepareProgram(const std::vector<std::string>& args) {
  SetMainThread();
  // 1. One copy at a time: a second one ends at once and says nothing.
  g_instanceMutex = std::make_unique<TNamedMutex>("STREVANT");
  if (g_instanceMutex->AlreadyExists()) return TStartupResult::SecondInstance;

  // 2.-6. Version, folders and the formats every text of the program is written in.
  WindowsMajorVersion = 6;
  DataFolder = DefaultSaveFolder();
  ProgramFolder = IncludeTrailingPathDelimiter(AppDir());
  FixProgramFormats();
  TempFolder = GetTempPath();

  // 7. A program folder that is gone means a broken installation.
  if (AppDir().empty() || !DirectoryExists(ProgramFolder)) {
    ShowMessage(ProgramFolder + kProgramFolderMissingText);
    return TStartupResult::NoProgramFolder;
  }

  // 8. A file or URL to add.
  TakeCommandLine(args);

  // 10. Settings (they also name the task list file and the language file).
  LoadSettings();

  // 11. The interface texts.
  const std::string languageFile = LanguageFilePath();
  if (!FileExists(languageFile)) {
    ShowMessage(kLanguageFileMissingText);
    return TStartupResult::NoLanguageFile;
  }
  LoadLanguageFile(languageFile);

  // 12. A bare task list file name lies in the folder of the program's writable files (the
  // program folder when it may be written, else the user's data folder).
  if (ExtractFilePath(TaskListFile).empty()) TaskListFile = IncludeTrailingPathDelimiter(DataDir()) + TaskListFile;

  // 13. The task list, or the default tree. What the loader has to tell the user is shown.
  SetTaskListNoticeHandler([](const std::string& message) { ShowMessage(message); });
  LoadTaskListOrDefault();
  return TStartupResult::Ready;
}
