// Podcast episodes and their download tasks.
#pragma once

// After the task list is loaded: sets ItemTaskIndex of every episode of every feed task
// (category "16") to the index of the task named by its ItemTaskId (0 when that task is gone or
// the episode has none).
void LinkPodcastItemsToTasks();
