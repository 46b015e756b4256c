#include "sniffer/app/SnifferProgram.h"

#include <QApplication>

#include <memory>

#include "app/ui/main/QtMessagePump.h"
#include "platform/Files.h"
#include "platform/IniFiles.h"
#include "platform/Messages.h"
#include "platform/Process.h"
#include "platform/UiHooks.h"
#include "platform/WindowClassSocket.h"
#include "sniffer/app/InstanceMap.h"
#include "sniffer/app/SnifferMainDlg.h"
#include "sniffer/app/SnifferSettings.h"
#include "sniffer/app/SnifferUiHooks.h"
#include "sniffer/core/SnifferMessages.h"

namespace sniffer {

std::string ProgramFolder;
std::string PlaylistPath;
std::string SettingsIniPath;
std::string LanguageFilePath;
HMODULE RecordLibrary = nullptr;
std::array<std::array<std::string, 4>, 20> AdapterTable;

void SetProgramFolder(const std::string& folder) {
  ProgramFolder = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  PlaylistPath = ProgramFolder + "playlist.dat";
  SettingsIniPath = ProgramFolder + "setting.ini";
}

void SelectLanguage(const std::string& wanted) {
  std::string name = wanted;
  TIniFile settings(SettingsIniPath);
  if (name.empty()) name = settings.ReadString("Normal", "Language", "English").substr(0, 1000);
  const std::string folder = ProgramFolder + "Language/";
  LanguageFilePath.clear();
  for (const std::string& file : FindFiles(folder, "*.ini")) {
    if (file.empty() || file[0] == '.' || DirectoryExists(folder + file)) continue;
    TIniFile lang(folder + file);
    if (lang.ReadString("Normal", "Language", "").substr(0, 1000) == name) {
      LanguageFilePath = folder + file;
      break;
    }
  }
  if (LanguageFilePath.empty()) {
    CreateDir(folder);
    ExtractResourceFile(kResourceLanguage, folder + "sv_eng.ini");
    LanguageFilePath = folder + "sv_eng.ini";
    name = "English";
  }
  settings.WriteString("Normal", "Language", name);
}

bool HandOverToRunningCopy(const std::vector<std::string>& args) {
  // The mutex of this copy lives as long as the process: the first copy holds it to its end.
  static std::unique_ptr<TNamedMutex> mutex;
  mutex = std::make_unique<TNamedMutex>(kSnifferMutexName);
  if (!mutex->AlreadyExists()) return false;
  mutex.reset();
  TSharedMemory map(kInstanceMapName, sizeof(TInstanceMapRecord));
  TInstanceMapRecord record;
  map.Read(&record, sizeof record);
  if (!args.empty() && !args.front().empty()) {
    const std::string& file = args.front();
    std::memset(record.FileName, 0, sizeof record.FileName);
    std::memcpy(record.FileName, file.data(), std::min(file.size(), sizeof record.FileName - 1));
    map.Write(&record, sizeof record);
  }
  // The running copy's window is found by its class (a window handle means nothing in another
  // process); without a listener the message goes nowhere, as to a zero handle.
  PostToWindowClass(kSnifferWindowClass, WM_SECOND_INSTANCE, 0, 0);
  return true;
}

int SnifferMain(int argc, char** argv) {
  // The recording library is looked for before anything else; without it grabbing says so.
  RecordLibrary = LoadLibrary("Ravelin.dll");
  QApplication app(argc, argv);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (HandOverToRunningCopy(args)) return 0;
  SetProgramFolder(AppDir());
  if (!FileExists(SettingsIniPath)) ExtractResourceFile(kResourceSettings, SettingsIniPath);
  LoadSettings();
  SelectLanguage("");

  TSnifferUiHooks ui;
  IUiHooks* previous = InstallUiHooks(&ui);
  QtMessagePump pump;
  // The dialog hides to the tray: only its exit ends the program.
  QApplication::setQuitOnLastWindowClosed(false);
  int code = 0;
  {
    TSnifferMainDlg dialog;
    ui.SetMainWindow(&dialog);
    ui.SetTray(dialog.TrayIcon());
    TWindowClassListener listener(kSnifferWindowClass, dialog.Handle(), {WM_SECOND_INSTANCE});
    dialog.show();
    code = QApplication::exec();
    ui.SetMainWindow(nullptr);
    ui.SetTray(nullptr);
  }
  InstallUiHooks(previous);
  return code;
}

}  // namespace sniffer
