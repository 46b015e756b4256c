// The task list view over COUNT tasks (default 10,000): the time to choose a category's tasks and
// fill the model ("fill_ms"), to compute the cells a screen of 40 rows shows ("screen_us"), to
// compute every cell of all rows once ("all_rows_ms"), to scroll an offscreen view through the
// whole list a page at a time ("scroll_ms") and what one such page took ("scroll_page_us"). Best
// of a few runs.
//   bench_task_view [COUNT]
#include <QApplication>
#include <QScrollBar>
#include <QTreeView>

#include <cstdio>
#include <cstdlib>

#include "app/core/Categories.h"
#include "app/core/TaskStore.h"
#include "app/ui/main/CategoryTreeRules.h"
#include "app/ui/main/TaskListModel.h"
#include "app/ui/main/TaskListTexts.h"
#include "bench/BestOfRuns.h"

namespace {

constexpr int kDefaultTasks = 10000;
constexpr int kRuns = 5;

}  // namespace

int main(int argc, char** argv) {
  const int tasks = argc > 1 ? std::atoi(argv[1]) : kDefaultTasks;
  if (tasks <= 0) {
    std::fprintf(stderr, "usage: bench_task_view [COUNT]\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  CreateDefaultCategories();
  for (int k = 1; k <= tasks; ++k) {
    DownTaskInfo t;
    t.TaskId = k;
    t.CategoryText = "30";
    t.SaveName = "a-rather-long-file-name-of-download-" + std::to_string(k) + ".mp4";
    t.State = k % 4 == 0 ? tsRunning : tsStopped;
    t.FileSize = 700'000'000LL + k;
    t.DownloadedSize = 300'000'000LL + k;
    t.Percent = 42;
    Tasks.Append(std::move(t));
  }
  RecountTaskCounters();

  TTaskListModel model;
  const double fill = BestMs(kRuns, [&] { model.Fill(TasksOfCategory(ciUnfinished)); });
  volatile size_t sink = 0;
  const double screen = BestMs(kRuns, [&] {
    for (int r = 0; r < 40; ++r)
      for (int c = 0; c < 3; ++c) sink = sink + model.index(r, c).data().toString().size();
  });
  const double all = BestMs(kRuns, [&] {
    for (int r = 0; r < model.rowCount(); ++r)
      for (int c = 0; c < 3; ++c) sink = sink + TaskCellText(Task(model.TaskAt(model.index(r, 0))), c).size();
  });
  QTreeView view;
  view.setUniformRowHeights(true);
  view.setModel(&model);
  view.resize(700, 450);
  view.show();
  app.processEvents();
  int pages = 0;
  const double scroll = BestMs(kRuns, [&] {
    QScrollBar* bar = view.verticalScrollBar();
    pages = 0;
    for (int v = bar->minimum(); v <= bar->maximum(); v += bar->pageStep(), ++pages) {
      bar->setValue(v);
      view.viewport()->repaint();
    }
  });
  std::printf("tasks: %d\nrows: %d\nfill_ms: %.2f\nscreen_us: %.1f\nall_rows_ms: %.2f\nscroll_ms: %.1f\n", tasks,
              model.rowCount(), fill, screen * 1000.0, all, scroll);
  std::printf("scroll_page_us: %.1f\n", pages > 0 ? scroll * 1000.0 / pages : 0.0);
  return 0;
}
