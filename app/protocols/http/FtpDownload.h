// The FTP download: one connection of a task whose address is an FTP URL. It logs in, lists the
// path while the size is unknown (a folder becomes a group of child tasks), asks for the size,
// creates the partial file at full size, plans the byte ranges over the task's connections and
// asks the main window for one more connection per range, then fetches its own range with REST
// and RETR. Failed steps are retried after an interruptible wait. A connection that fetched the
// last range of the file may carry its logged-in session over to the next waiting FTP task of the
// same login.
//
// The run happens on the connection thread inside RunTaskDownload; the FTP client's events
// (FtpReplies.h, FtpProgress.h) run on the same thread while a request waits.
#pragma once

#include <string>

class TDelvorThread;

// The path of an FTP address as the server is asked for it (RFC 1738, and as curl reads it):
// percent escapes decoded, and relative to the folder that the login starts in, so the "/" that
// ends the host is not part of it ("/pub/a%20b.bin" asks for "pub/a b.bin"; "/" and "" for the
// login folder itself). An escaped "/" at the start ("/%2Fpub/a") names the server's root. A
// path with a broken escape is used as it stands.
std::string FtpRemotePath(const std::string& urlPath);

// One run of th's connection (and of the tasks chained onto its session). The result is not
// used by the driver: true from the final bookkeeping, false when a chaining found no task.
bool FtpDownloadRun(TDelvorThread& th);

// Installs FtpDownloadRun as the driver's FTP entry.
void InstallFtpDownload();
