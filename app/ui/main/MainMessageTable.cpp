/*
 * Routes window messages by number through a map of handlers. Register rejects bad or duplicate
 * entries with an exception, so a wiring mistake shows at start-up rather than when a message
 * arrives. Dispatch tries the installed handler first, then the reserved numbers, then the names
 * of the message table.
 */
#include "app/ui/main/MainMessageTable.h"

#include <cstdio>
#include <stdexcept>
#include <string>

#include "app/core/WindowMessages.h"

namespace {

// Gives "WM_USER+56" for that number, but plain "275" for WM_TIMER, which lies below the user
// range.
std::string NumberText(UINT msg) {
  if (msg >= WM_USER && msg < WM_APP) return "WM_USER+" + std::to_string(msg - WM_USER);
  return std::to_string(msg);
}

}  // namespace

TMainMessageTable::TMainMessageTable() = default;

const char* TMainMessageTable::HandlerName(UINT msg) {
  for (const auto& m : kMainWindowMessages)
    if (m.Number == msg) return m.Handler;
  return nullptr;
}

bool TMainMessageTable::IsEmptyNumber(UINT msg) {
  for (UINT n : kEmptyMainMessages)
    if (n == msg) return true;
  return false;
}

void TMainMessageTable::Register(UINT msg, TMessageHandler fn) {
  // An empty std::function would otherwise throw only when Dispatch calls it.
  if (!fn) throw std::logic_error("main window: empty handler for " + NumberText(msg));
  const bool userRange = msg >= WM_USER && msg < WM_APP;
  if (IsEmptyNumber(msg)) throw std::logic_error("main window: " + NumberText(msg) + " is reserved and does nothing");
  if (userRange && HandlerName(msg) == nullptr)
    throw std::logic_error("main window: " + NumberText(msg) + " is not a number of the message table");
  if (handlers_.count(msg) != 0) throw std::logic_error("main window: " + NumberText(msg) + " has a handler already");
  handlers_.emplace(msg, std::move(fn));
}

bool TMainMessageTable::Dispatch(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // Reserved and dropped messages return true with this 0 as their result.
  result = 0;
  auto it = handlers_.find(msg);
  if (it != handlers_.end()) {
    // Copied: a handler may run nested loops in which further handlers are registered.
    TMessageHandler fn = it->second;
    result = fn(wParam, lParam);
    return true;
  }
  if (IsEmptyNumber(msg)) return true;
  const char* name = HandlerName(msg);
  if (name == nullptr) return false;
  // The insert succeeds only the first time, which limits the report to one line per number and
  // table object.
  if (reported_.insert(msg).second)
    fprintf(stderr, "main window: %s (%s) has no handler in this program; the message is dropped\n",
            NumberText(msg).c_str(), name);
  return true;
}

std::vector<UINT> TMainMessageTable::Unhandled() const {
  std::vector<UINT> out;
  for (const auto& m : kMainWindowMessages)
    if (handlers_.count(m.Number) == 0) out.push_back(m.Number);
  return out;
}
