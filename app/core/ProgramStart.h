// The main program's start-up before any window exists: the single-instance lock, the folders,
// the number and date formats, the command-line argument, the settings, the language file and the
// task list. The windows and the message loop follow in the program block (app/ui/main).
//
// Also the globals of the main program's run that the windows and the message handlers share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// --- Globals of the run -----------------------------------------------------------------------
// The major version of the operating system as the original platform numbered it. This platform
// always reports 6 (a current system), so the standby refusal meant for older systems stays off.
extern int32_t WindowsMajorVersion;
// The documents folder + "Strevant/".
extern std::string DataFolder;
// The folder of the program, ending in "/" (AppDir).
extern std::string ProgramFolder;
// The system's temporary folder as GetTempPath gives it.
extern std::string TempFolder;

// 1 from the start of the exit path until it is declined or the program ends; the main window
// closes only while it is 1.
extern uint8_t ExitInProgress;
// The page the main window shows: 0 downloads, 1 robot files, 2 podcasts, 3 live-broadcast
// manager, 4 search results, 5 sniffer, 6 portable-player page, 7 history, 8 converter.
extern int32_t CurrentPage;
// The id of the category chosen in the category tree.
extern int32_t SelectedCategoryId;
// 1 once the main window's show handler has run to its end.
extern uint8_t ShowHandlerDone;

// The text shown when the language file is missing (start-up ends after it).
extern const char* const kLanguageFileMissingText;
// Appended to the program folder when the program folder is missing.
extern const char* const kProgramFolderMissingText;

// --- Start-up -----------------------------------------------------------------------------------
enum class TStartupResult {
  Ready,             // settings, language and task list are loaded: create the windows
  SecondInstance,    // another copy runs: end at once, silently
  NoProgramFolder,   // the program folder is missing (the user was told)
  NoLanguageFile,    // the language file is missing (the user was told)
};

// Runs the start-up steps in their order on the main thread. args are the command-line
// arguments without the program name. Holds the single-instance lock "STREVANT" until the
// process ends (or until ReleaseSingleInstance).
TStartupResult PrepareProgram(const std::vector<std::string>& args);

// The command-line argument: an existing file becomes CmdLineListFile (trimmed); anything else
// becomes the one entry of PendingUrls (untrimmed). Further arguments are ignored.
void TakeCommandLine(const std::vector<std::string>& args);

// Loads the task list file or, when it cannot be read, builds the default tree; then links the
// podcast episodes to their tasks.
void LoadTaskListOrDefault();

// Lets the lock go (tests run several start-ups in one process).
void ReleaseSingleInstance();
