// Progress of an FTP transfer and the hand-over of ranges between the connections of a task, and
// the choice of the next waiting task that may go on over a logged-in session.
//
// A RETR stream does not stop at the end of a connection's range: a connection whose successor
// range is idle keeps receiving and takes that range over (or its first half); otherwise it
// exchanges its finished range for a free one or for the second half of the largest range still
// being fetched and starts again; when nothing is left and its range ends the file, it lets the
// transfer run out and may carry the session to the next waiting task.
#pragma once

#include <cstdint>
#include <string>

#include "app/protocols/http/FtpSession.h"

// The client's OnProgress (on the connection thread, inside RETR): counts the bytes the client
// received since the last event against the connection's range and the task, and decides how the
// connection goes on once its range is complete. Range tables and other connections' records
// change under EngineLock.
void OnFtpProgress(TFtpSession& s);
// The bookkeeping of OnFtpProgress for bytes new bytes; true when the connection's transfer must
// be aborted (its range is done or was exchanged, and the stream would run into other ranges).
bool CountFtpProgress(TFtpSession& s, int64_t bytes);

// The protocol variant of FTP transfers (DownTaskInfo.ProtocolVariant).
constexpr int kFtpVariant = 5;

// The login a task would open its FTP session with: host and port of its address (port "21"
// when none), and its user: the task's own (AuthName with UseAuthentication), else the one in
// the address, else the matching site's, else "anonymous" with the FtpLoginEmail setting.
TFtpLogin FtpTaskLogin(int taskIndex);

// The first entry of the waiting queue, in queue order, that may go on over a session opened
// with login: an FTP task that is waiting (state 5 or 6) and would log in exactly so (same host,
// port, user and password). 0 when none. A session never serves a task of another scheme,
// another server or another user.
int NextFtpTaskOnHost(const TFtpLogin& login);
