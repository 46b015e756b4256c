// The update check: fetches the version file "ver.ini" ([Strevant] ver, a decimal number with
// "." as separator) from the address in the settings file "vk.ini" [General] UpdateCheckUrl over
// our HTTP client, keeps it in the data folder (where the settings live) while it is read, and compares the number with the program's own
// version. Newer: WM_USER+43 to the main window. The same or older: the update window's label
// says the program is up to date. Only a check that got the file writes the check date; a
// failed, refused or aborted fetch says it failed and writes none.
#pragma once

#include <functional>
#include <string>

class TAbortHook;
class TVKGetDataFromServerThread;

constexpr double kProgramVersion = 3.29;
// The version text of the last file read; also: LatestVersion.
extern std::string NewVersionText;
// The label of the update window (main thread). Empty: nothing is shown.
extern std::function<void(const std::string& text)> UpdateCheckLabel;
// The label's text for a check that failed.
extern const char* const UpdateCheckFailedText;

enum class TUpdateCheckResult { Newer, Latest, NoNumber, Failed };

// Fetches url into file (created anew) and reads its version. Failed: no address, the file could
// not be made, no connection, a status other than 200 or an abort through hook.
TUpdateCheckResult CheckForUpdate(const std::string& url, const std::string& file, TAbortHook& hook,
                                  std::string& version);
// Reads [Strevant] ver of a fetched version file and compares it: NoNumber also for a file that
// cannot be read.
TUpdateCheckResult ReadVersionFile(const std::string& file, std::string& version);
// The version of a version file's text: NoNumber for anything but a plain decimal number.
TUpdateCheckResult CompareVersionText(const std::string& text);
// The address of the version file: [General] UpdateCheckUrl of the settings file ("" when not set).
std::string UpdateCheckAddress();
// Tells the result (from any thread): the message, the label, the date.
void ReportUpdateCheck(TUpdateCheckResult result);

// The body of the update-check thread, and its installation.
void RunUpdateCheck(TVKGetDataFromServerThread& th);
void InstallUpdateCheck();
