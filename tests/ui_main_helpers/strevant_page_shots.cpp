// Writes a picture of every page of the real main window and of every page of its options
// dialog, as a user reaches them (the page buttons, the category tree, File > Options), so that
// a reader sees them without running the program:
//   strevant_page_shots OUTDIR LANGUAGE_FILE
// The program runs in a fresh program folder (with the language file given) and private settings
// and runtime folders below OUTDIR, so nothing of the user's is read or changed. Main pages are
// taken at 700x450 (the size of a first start) and at 1200x900.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QPixmap>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/Categories.h"
#include "app/core/ProgramStart.h"
#include "app/core/TaskStore.h"
#include "app/ui/dialogs/UVKPropertiesWin.h"
#include "app/ui/main/UDelvoraMain.h"
#include "platform/Files.h"
#include "platform/UiHooks.h"

namespace {

// Message boxes take their default answer; nothing waits for a user.
class TQuietUi final : public IUiHooks {
 public:
  int MessageBox(HWND, const std::string& text, const std::string&, UINT flags) override {
    std::fprintf(stderr, "message: %s\n", text.c_str());
    return DefaultMessageBoxButton(flags);
  }
  void ShowNotice(const std::string&, const std::string&, TNoticeKind, int) override {}
  std::string GetClipboardText() override { return {}; }
  void SetClipboardText(const std::string&) override {}
  void Repaint(HWND) override {}
  void RepaintView(const std::string&, int) override {}
};

// A file name part of a caption: letters and digits, the rest as "_".
std::string NamePart(const QString& caption) {
  std::string out;
  for (QChar c : caption) out += c.isLetterOrNumber() && c.unicode() < 128 ? static_cast<char>(c.unicode()) : '_';
  return out;
}

bool Save(QWidget& w, const std::string& file) {
  QApplication::processEvents();
  if (!w.grab().save(QString::fromStdString(file))) {
    std::fprintf(stderr, "could not write %s\n", file.c_str());
    return false;
  }
  std::printf("%s\n", file.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OUTDIR LANGUAGE_FILE\n", argv[0]);
    return 2;
  }
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  const std::string out = IncludeTrailingPathDelimiter(argv[1]);
  const std::string run = out + "run/";
  std::filesystem::remove_all(run);
  for (const char* d : {"app/Language", "config", "runtime"}) ForceDirectories(run + d);
  std::filesystem::permissions(run + "runtime", std::filesystem::perms::owner_all);
  std::filesystem::copy_file(argv[2], run + "app/Language/sveng.ini");
  SetAppDir(run + "app/");
  SetConfigDir(run + "config/");
  SetRuntimeDir(run + "runtime/");
  TQuietUi ui;
  InstallUiHooks(&ui);
  if (PrepareProgram({}) != TStartupResult::Ready) {
    std::fprintf(stderr, "the program did not start\n");
    return 1;
  }
  AutoCheckNewVer = 0;

  bool ok = true;
  {
    TDelvoramain main;
    main.ShowAtStart();
    QApplication::processEvents();
    struct TPage {
      const char* Button;
      const char* Name;
    };
    const TPage pages[] = {{"ButtSelDownload", "downloads"},    {"ButtSelHarvo", "video_robot"},
                           {"ButtSearchResource", "video_search"}, {"ButtSelPodcast", "podcasts"},
                           {"ButtSelLiveManager", "live_broadcasts"}, {"ButtSelSniifer", "sniffer"},
                           {"ButtSeliPodHelper", "ipod_helper"},  {"ButtSelHistory", "history"},
                           {"ButtSelConverter", "converter"}};
    for (const QSize size : {QSize(700, 450), QSize(1200, 900)}) {
      main.resize(size);
      const std::string at = "_" + std::to_string(size.width()) + "x" + std::to_string(size.height()) + ".png";
      int n = 0;
      for (const TPage& p : pages) {
        auto* a = main.findChild<QAction*>(p.Button);
        if (!a) {
          std::fprintf(stderr, "no page button %s\n", p.Button);
          ok = false;
          continue;
        }
        a->trigger();
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "main_%02d_", ++n);
        ok = Save(main, out + prefix + p.Name + at) && ok;
        // The podcast page's other tabs.
        if (std::string(p.Name) == "podcasts")
          if (auto* tabs = main.findChild<QTabBar*>("PodTabSet"))
            for (int t = 1; t < tabs->count(); ++t) {
              tabs->setCurrentIndex(t);
              ok = Save(main, out + prefix + p.Name + "_" + NamePart(tabs->tabText(t)) + at) && ok;
            }
      }
      // The RSS reader: its category on the Downloads page.
      main.findChild<QAction*>("ButtSelDownload")->trigger();
      main.DownTaskTreeByFileTypeVSTChange(CategoryIndexById(ciRssReader));
      ok = Save(main, out + "main_10_rss_reader" + at) && ok;
      main.DownTaskTreeByFileTypeVSTChange(CategoryIndexById(ciDownloaded));
    }

    // The options dialog, page by page, opened from File > Options.
    main.resize(1024, 640);
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<TVKPropertiesWin*>(QApplication::activeModalWidget());
      if (!dialog) {
        std::fprintf(stderr, "File > Options opened no window\n");
        ok = false;
        return;
      }
      int n = 0;
      for (QTreeWidgetItemIterator it(dialog->OptionTree); *it; ++it) {
        dialog->OptionTree->setCurrentItem(*it);
        char prefix[24];
        std::snprintf(prefix, sizeof prefix, "options_%02d_", ++n);
        ok = Save(*dialog, out + prefix + NamePart((*it)->text(0)) + ".png") && ok;
      }
      dialog->reject();
    });
    main.findChild<QAction*>("PMenuOptions")->trigger();
  }
  InstallUiHooks(nullptr);
  std::filesystem::remove_all(run);
  return ok ? 0 : 1;
}
