// Back to an empty task store: for a host that starts without a task list, and for tests.
#pragma once

// Empties the tasks, queues and lists, sites, live broadcasts, RSS feeds and the event log, builds
// the default categories and derives the counters. Only while no worker thread runs.
void ResetTaskStore();
