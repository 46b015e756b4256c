// The sniffer program StrevantOnline: its start-up (one copy only, the program's files and
// settings, the recording library) and the globals its windows share.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/Modules.h"

namespace sniffer {

// The program's single-instance mutex (the main program's is "STREVANT": the two never meet) and
// the window class a second copy posts to.
constexpr const char* kSnifferMutexName = "Strevant";
constexpr const char* kSnifferWindowClass = "StrevantOnline";
constexpr const char* kProgramVersion = "3.21";
constexpr double kProgramVersionNumber = 3.21;

// Globals of the run.
extern std::string ProgramFolder;     // the program's folder, ending in "/"
extern std::string PlaylistPath;      // ProgramFolder + "playlist.dat"
extern std::string SettingsIniPath;   // ProgramFolder + "setting.ini"
extern std::string LanguageFilePath;  // the selected language file
extern HMODULE RecordLibrary;         // libRavelin.so, or null
// Adapters the adapter dialog lists: name, description, address, netmask.
extern std::array<std::array<std::string, 4>, 20> AdapterTable;

// The built-in files: 104 is the first setting.ini, 270 the English language file.
constexpr int kResourceSettings = 104;
constexpr int kResourceLanguage = 270;
// Writes the built-in file id to path; true when the program has that file (also when path
// cannot be written), false otherwise.
bool ExtractResourceFile(int id, const std::string& path);

// Finds the language file whose Normal/Language is name (empty: the one setting.ini names),
// writing the English one when none matches, and stores the name in setting.ini.
void SelectLanguage(const std::string& name);

// Sets ProgramFolder and the paths below it (AppDir()).
void SetProgramFolder(const std::string& folder);

// A second start: hands the file named on the command line (if any) to the running copy and asks
// it to come to the front. True when another copy holds the mutex (then this one must end).
bool HandOverToRunningCopy(const std::vector<std::string>& args);

// The whole program: start-up, the main dialog until it closes, the end.
int SnifferMain(int argc, char** argv);

}  // namespace sniffer
