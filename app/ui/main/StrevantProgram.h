// The program block of `Strevant`: the start-up steps (app/core/ProgramStart.h), then every form
// created hidden with the main window first, the main window shown, and the message loop.
#pragma once

#include <functional>
#include <string>
#include <vector>

class TDelvoramain;

struct TProgramHooks {
  // Runs once the forms exist and the main window has been shown, just before the message loop
  // (test hosts drive the program from here).
  std::function<void(TDelvoramain& main)> BeforeLoop;
};

// Runs the program on an existing QApplication; args are the command-line arguments without the
// program name. Returns the exit code: 0 after the exit path and for a second copy (which ends at
// once, silently), 1 when the installation is damaged (program folder or language file missing;
// the user was told and no window was created).
int ProgramStartup(const std::vector<std::string>& args, const TProgramHooks& hooks = {});

// The whole program: the application object, the Qt user interface for the non-visual code,
// then ProgramStartup.
int StrevantMain(int argc, char** argv);
