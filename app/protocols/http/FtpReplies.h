// What an FTP connection makes of the server's replies and listings: the connection log with the
// password masked, the size from the SIZE reply, and the decision after LIST whether the URL names
// a file (its size may come from the listing line) or a folder, whose entries become child tasks
// of the folder task.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FtpCli.h"
#include "platform/Types.h"

struct TFtpSession;

// The client's OnDisplay: logs commands (">") at level 0, "PASS ********" for a password, and
// replies ("<") at level 1; during SIZE takes the number after "213 " into RemoteSize (0 when it
// is not a whole number of bytes). Acts only while DisplayEnabled is 1 and the task is not at
// 100 %. msg is never changed.
void OnFtpDisplay(TFtpSession& s, std::string& msg);

// The client's OnRequestDone, for the request kinds 1 to 7. By FtpPhase: after PASS the listing
// file left by an earlier attempt is logged and removed; after LIST the listing is examined (see
// the code) and removed. Errors end the handler quietly.
void OnFtpRequestDone(TFtpSession& s, TFtpRequest rqType, WORD error);

// The size field of one listing line: the third field of a DOS line (its first field a date),
// the fifth of a Unix line, as a whole number of bytes (64-bit); 0 when it is none.
int64_t FtpListLineSize(std::string_view line);

// One entry of a folder listing that becomes a child task.
struct TFtpListEntry {
  std::string Name;      // trimmed name as the server listed it
  std::string SizeText;  // size in bytes as text ("0" for a folder)
  bool Folder = false;
};

// The entries of a folder listing, in listing order: Unix and DOS lines with a name; lines that
// neither layout reads are skipped.
std::vector<TFtpListEntry> FtpFolderEntries(const std::vector<std::string>& lines);

// Adds one child task per entry under the folder task, in state 6, each inserted at the front of
// the waiting queue (so they wait in the reverse of the listing order, ahead of what waited
// before). The work is done on the main thread (the caller waits). Returns the number added.
int AddFtpListEntryTasks(int parentIndex, const std::vector<TFtpListEntry>& entries);
