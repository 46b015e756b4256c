// Window messages between programs. Where one program looks for another program's window by its
// class name and posts it a message, the class name names a Unix-domain datagram socket in the
// runtime folder ($XDG_RUNTIME_DIR, else /tmp): "<class>.socket", the name reduced as for named
// mutexes. The program that owns the window listens there and passes the messages it accepts to
// the window's queue; a sender that finds nobody listening has not found the window.
//
// Only the message number and the two parameters travel. Parameters that are addresses mean
// nothing in the receiving process, so a listener passes on only the messages it was told to
// accept, and their handlers must not read what the parameters point to.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/Types.h"

// The socket file for a window class name.
std::string WindowClassSocketPath(std::string_view className);

// Looks for a window of the class and posts the message to it; true when a listener took it
// (FindWindow found a window and PostMessage succeeded). Never blocks.
bool PostToWindowClass(std::string_view className, UINT msg, WPARAM wParam, LPARAM lParam);

// Listens for the class on behalf of a window of this process and posts each accepted message
// to it. A datagram from another user, of the wrong size or with a message number outside
// accepted is dropped. The socket file has mode 0600. One thread sleeps in the receive call
// while nothing arrives.
class TWindowClassListener {
 public:
  TWindowClassListener(std::string_view className, HWND window, std::vector<UINT> accepted);
  ~TWindowClassListener();
  TWindowClassListener(const TWindowClassListener&) = delete;
  TWindowClassListener& operator=(const TWindowClassListener&) = delete;

  // The socket is bound and the thread runs. False when the name is taken by a live listener
  // or the socket could not be made (Error() tells why); the program then runs without it.
  bool Listening() const { return fd_ >= 0; }
  const std::string& Error() const { return error_; }
  const std::string& SocketPath() const { return path_; }

 private:
  void Run();

  std::string path_;
  std::string error_;
  HWND window_ = 0;
  std::vector<UINT> accepted_;
  int fd_ = -1;
  int wakeFd_ = -1;  // eventfd: ends the thread
  ino_t inode_ = 0;
  std::thread thread_;
};
