// Runs the main program's program block with the program folder given as the first argument:
//   strevant_test_host APPDIR [--choose-language ROW] [--exit-after-show] [--] [program arguments...]
// Message boxes are written to standard output as "MESSAGE <text>" (line breaks as "|") and
// answered with their default button; "READY" is written once the main window has been shown,
// then "LANGUAGE <name>", the language file the start-up took; --choose-language picks the row
// of the Help menu's language window and presses its OK; with --exit-after-show the exit path
// runs as the first thing of the message loop (after the language choice).
#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/core/Settings.h"
#include "app/ui/dialogs/USelectLanguageWin.h"
#include "app/ui/main/StrevantProgram.h"
#include "app/ui/main/UDelvoraMain.h"
#include "platform/Files.h"
#include "platform/UiHooks.h"

namespace {

class TPrintingUi final : public IUiHooks {
 public:
  int MessageBox(HWND, const std::string& text, const std::string&, UINT flags) override {
    std::string line = text;
    for (size_t p; (p = line.find("\r\n")) != std::string::npos;) line.replace(p, 2, "|");
    std::printf("MESSAGE %s\n", line.c_str());
    std::fflush(stdout);
    return DefaultMessageBoxButton(flags);
  }
  void ShowNotice(const std::string&, const std::string& text, TNoticeKind, int) override {
    std::printf("NOTICE %s\n", text.c_str());
    std::fflush(stdout);
  }
  std::string GetClipboardText() override { return clip_; }
  void SetClipboardText(const std::string& text) override { clip_ = text; }
  void Repaint(HWND) override {}
  void RepaintView(const std::string&, int) override {}

 private:
  std::string clip_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s APPDIR [--exit-after-show] [--] [arguments...]\n", argv[0]);
    return 2;
  }
  SetAppDir(argv[1]);
  bool exitAfterShow = false;
  int languageRow = -1;
  int k = 2;
  for (; k < argc; ++k) {
    const std::string a = argv[k];
    if (a == "--exit-after-show") {
      exitAfterShow = true;
    } else if (a == "--choose-language" && k + 1 < argc) {
      languageRow = std::atoi(argv[++k]);
    } else if (a == "--") {
      ++k;
      break;
    } else {
      break;
    }
  }
  std::vector<std::string> args(argv + k, argv + argc);
  TPrintingUi ui;
  InstallUiHooks(&ui);
  TProgramHooks hooks;
  hooks.BeforeLoop = [exitAfterShow, languageRow](TDelvoramain& main) {
    std::printf("READY\nLANGUAGE %s\n", Language.c_str());
    std::fflush(stdout);
    if (languageRow >= 0) {
      QTimer::singleShot(0, &main, [&main, languageRow] {
        // The window is modal: the choice is made once it is up.
        QTimer::singleShot(0, &main, [languageRow] {
          if (!SelectLanguageWin) return;
          SelectLanguageWin->LanguageList->setCurrentRow(languageRow);
          SelectLanguageWin->ButtOKClick();
        });
        if (auto* item = main.findChild<QAction*>("Language1")) item->trigger();
      });
    }
    if (exitAfterShow) QTimer::singleShot(0, &main, [&main] { main.DownButExitClick(); });
  };
  const int code = ProgramStartup(args, hooks);
  InstallUiHooks(nullptr);
  return code;
}
