#include "app/ui/main/StrevantProgram.h"

#include <QApplication>

#include <memory>

#include "app/core/ProgramStart.h"
#include "app/engine/EngineSetup.h"
#include "app/media/MediaSetup.h"
#include "app/protocols/Protocols.h"
#include "app/ui/dialogs/UShutdownWin.h"
#include "app/engine/WorkerHooks.h"
#include "app/ui/adddlg/UAddDownTaskWin.h"
#include "app/ui/dialogs/USiteWin.h"
#include "app/ui/dialogs/UVKPropertiesWin.h"
#include "app/ui/main/QtMessagePump.h"
#include "app/ui/main/QtUiHooks.h"
#include "app/ui/main/UDelvoraMain.h"
#include "app/core/WindowMessages.h"
#include "platform/UiHooks.h"
#include "platform/WindowClassSocket.h"

namespace {

constexpr uint32_t kLastWorkersWaitMs = 2000;
// Other programs (the browser plug-in) find the main window by this class name.
constexpr const char* kMainWindowClass = "STREVANT";

// The forms of the program, created hidden in this order, the main window first (its create
// handler runs before any other form exists). Each form that is built adds its creation here.
struct TForms {
  std::unique_ptr<TDelvoramain> Main;
};

void CreateForms(TForms& forms) { forms.Main = std::make_unique<TDelvoramain>(); }

}  // namespace

int ProgramStartup(const std::vector<std::string>& args, const TProgramHooks& hooks) {
  switch (PrepareProgram(args)) {
    case TStartupResult::Ready: break;
    case TStartupResult::SecondInstance: return 0;
    case TStartupResult::NoProgramFolder:
    case TStartupResult::NoLanguageFile: return 1;
  }
  InstallDownloadEngine();
  InstallProtocols();
  InstallMediaTools();

  // The main thread's message queue runs inside Qt's loop from here on.
  QtMessagePump pump;
  // The window hides to the tray and message boxes come and go while it is hidden: only the exit
  // path ends the loop.
  QApplication::setQuitOnLastWindowClosed(false);

  TForms forms;
  CreateForms(forms);
  forms.Main->ShowAtStart();
  // The plug-in's notice is the one message other programs may post to the window; it has no
  // effect (its parameters are addresses in the sender's process). Without the socket the
  // program runs on.
  auto classListener =
      std::make_unique<TWindowClassListener>(kMainWindowClass, forms.Main->Handle(), std::vector<UINT>{WM_DEBUG_NOTICE});
  if (hooks.BeforeLoop) hooks.BeforeLoop(*forms.Main);
  const int code = QApplication::exec();
  // Other programs lose the window first; then the window goes, with the messages still queued
  // for it, then the add-task dialog that its first opener created; a worker that a message
  // started in the loop's last turn is then let end (bounded), so that none outlives the run.
  classListener.reset();
  forms.Main.reset();
  FreeAddDownTaskWin();
  FreeSiteWin();
  FreeVKPropertiesWin();
  PumpMessagesUntil([] { return LiveWorkerObjects() == 0; }, kLastWorkersWaitMs);
  return code;
}

int StrevantMain(int argc, char** argv) {
  QApplication app(argc, argv);
  QtUiHooks ui;
  IUiHooks* previous = InstallUiHooks(&ui);
  // Only the program itself can shut the computer down; the hosts of tests never install it.
  InstallSystemShutdown();
  // QApplication has taken its own options out of argv.
  std::vector<std::string> args(argv + 1, argv + argc);
  const int code = ProgramStartup(args);
  InstallUiHooks(previous);
  return code;
}
