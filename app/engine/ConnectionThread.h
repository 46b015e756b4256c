// The body of the connection thread (TDelvorThread::Execute): runs the task's download through the
// per-task driver, repeats it when a finished page resolves to the real media address or the task
// became an MP3 stream, and afterwards does what every ending connection owes the system: the site
// and running slot given back, the event log, a live recording's follow-up, the messages that
// start queued tasks or report that all downloads are idle, the tray notice and the virus check.
//
// What one task run changes is changed once: the connection that leaves no other connection of
// the task running (TDelvorThread::LastConnection) settles the task's end and so writes the event
// log entry, lowers the site's running count, adds the live follow-up and shows the notices.
#pragma once

#include <string>

#include "platform/Strings.h"

class TDelvorThread;
struct TLiveBroadcaseInfo;

// The connection log line of a video page that names no media address the program can fetch.
extern const char* const kNoMediaInPageText;  // "The page gives no media address"

// The body; installed for every connection thread by InstallConnectionThread.
void RunConnectionThread(TDelvorThread& th);
void InstallConnectionThread();

// The event-log text of a task state: 2 "Download Finished", 0 "Download Stop", 3 "Download
// Error", any other "Download ??? code " and the state.
std::string ConnectionEndText(int state);

// A broken live recording goes on (another recording task is queued) when the broadcast's
// "Continue to download Live stream until user stop manually" is set and either it has no
// schedule or its end time of day ("hh:mm:ss") is not earlier than now's time of day. An end time
// that does not read as a time of day ends the recording.
bool LiveRecordingContinues(const TLiveBroadcaseInfo& b, TDateTime now);

// The text of the "Download Finished" notice: "FileName: " + name, a carriage return, "URL: " and
// the first 50 characters of the URL (a password in it masked).
std::string FinishNoticeText(const std::string& saveName, const std::string& url);
