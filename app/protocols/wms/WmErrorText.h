// The text of a result code that a Windows Media server sends in an MMS reply (8 upper-case
// hexadecimal digits, most significant first), for the connection log.
#pragma once

#include <string>

struct TWmsConnection;

// The text of a known code, else "unknown error(" + code + ")". Pure.
std::string WmErrorTextOf(const std::string& code);
// The same for connection c; for 80070005 (access denied) on a task that has a parent task it
// also asks the main window to make the task anew (WM_USER+41 with the task index).
std::string WmErrorText(TWmsConnection& c, const std::string& code);
