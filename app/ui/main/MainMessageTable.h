// The dispatch table of the main window: one handler per message number. The numbers in the user
// range are those of app/core/WindowMessages.h and nothing else; each gets exactly one handler,
// registered by the code that owns it (the non-visual handlers by TMainWindowEngine, the dialogs
// by the window, later ones by their own modules). Standard messages (outside the user range) may
// be registered once each as well.
//
// A table number whose handler is not installed in this program is not silently swallowed: the
// first such message writes a line naming the handler to standard error, and Unhandled() lists
// them. The reserved empty numbers are accepted and do nothing. Any other number is not handled
// here (the window's default handling).
#pragma once

#include <functional>
#include <map>
#include <set>
#include <vector>

#include "platform/Types.h"

using TMessageHandler = std::function<LRESULT(WPARAM wParam, LPARAM lParam)>;

class TMainMessageTable {
 public:
  TMainMessageTable();

  // Installs the handler of msg. Raises std::logic_error for a user-range number that is not in
  // the table, for a reserved empty number, and for a number that has a handler already.
  void Register(UINT msg, TMessageHandler fn);
  bool Registered(UINT msg) const { return handlers_.count(msg) != 0; }

  // Runs the handler of msg. True when the table takes the message (a handler, a reserved empty
  // number, or a table number without a handler in this program); result is the handler's.
  bool Dispatch(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

  // Table numbers that have no handler yet.
  std::vector<UINT> Unhandled() const;

  // The handler's name of a table number ("WMStartQueuedTasks"), nullptr for other numbers.
  static const char* HandlerName(UINT msg);
  static bool IsEmptyNumber(UINT msg);

 private:
  std::map<UINT, TMessageHandler> handlers_;
  std::set<UINT> reported_;
};
