/*
 * Looks a server's result code up in a small fixed table for the log; the connection variant also
 * posts a message to the main window in one case before it uses the same lookup.
 */
#include "app/protocols/wms/WmErrorText.h"

#include "app/core/TaskStore.h"
#include "app/core/WindowMessages.h"
#include "app/engine/DelvorThread.h"
#include "app/protocols/wms/WmsConnection.h"
#include "platform/Messages.h"
#include "platform/Strings.h"

std::string WmErrorTextOf(const std::string& code) {
  static const struct {
    const char* code;
    const char* text;
  } kTexts[] = {
      {"80004005", "Unspecified error"},
      {"80070002", "The system cannot find the file specified"},
      {"80070005", "Access is denied"},
      {"8007000E", "Not enough memory"},
      {"80070057", "The parameter is incorrect"},
  };
  const std::string up = UpperCase(code);
  for (const auto& t : kTexts)
    if (up == t.code) return t.text;
  // The lookup ignores case, so 8007000e finds 8007000E, while this fallback keeps the code as it
  // was given.
  return "unknown error(" + code + ")";
}

std::string WmErrorText(TWmsConnection& c, const std::string& code) {
  if (UpperCase(code) == "80070005" && c.Task().ParentId != 0)
    PostMessage(MainWindowHandle, WM_RECREATE_TASK, static_cast<WPARAM>(c.Thread.TaskIndex), 0);
  return WmErrorTextOf(code);
}
