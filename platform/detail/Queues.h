// Queue hooks for the thread class: a thread's queue exists from the moment the thread object is
// created, so that messages posted before it runs are kept.
#pragma once

#include "platform/Types.h"

namespace platform_detail {
ThreadId CreateUnboundQueue();
void BindQueueToCurrentThread(ThreadId id);
void CloseQueue(ThreadId id);
}  // namespace platform_detail
