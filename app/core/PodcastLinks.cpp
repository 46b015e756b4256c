/*
 * Turns the task id each feed episode holds into a list position, so later look-ups start there.
 */
#include "app/core/PodcastLinks.h"

#include "app/core/TaskStore.h"

void LinkPodcastItemsToTasks() {
  const int n = TaskCount;
  for (int i = 1; i <= n; ++i) {
    DownTaskInfo& t = Task(i);
    if (t.CategoryText != "16") continue;
    for (TPodcastItemInfo& e : t.Episodes) e.ItemTaskIndex = e.ItemTaskId > 0 ? TaskIndexById(e.ItemTaskId) : 0;
  }
}
