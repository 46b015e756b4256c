#include "app/core/StoreReset.h"

#include "app/core/Categories.h"
#include "app/core/CheckMediaInfos.h"
#include "app/core/EventLog.h"
#include "app/core/TaskStore.h"

void ResetTaskStore() {
  Tasks.Clear();
  for (TSyncStringList* l : {&WaitingQueue, &RunningList, &ScheduledTasks, &RunningConnectionList, &MergingList,
                             &MergeQueue, &RobotQueue, &TodayBroadcastList, &LiveRunningTaskList, &LiveWaitingTaskList})
    l->Clear();
  FolderHistory.Clear();
  UrlHistory.Clear();
  Sites.Clear();
  LiveBroadcasts.Clear();
  LiveCategoryKey.clear();
  RssFeeds.clear();
  RssFeedCount = 0;
  ProbeTaskIndex = 0;
  ClearCheckMediaInfos();
  SavePending = 0;
  ClearEventLog();
  CreateDefaultCategories();
  RecountTaskCounters();
}
