#include "app/ui/main/TaskInfoTexts.h"

#include "app/core/InterfaceTexts.h"
#include "app/core/LogMask.h"
#include "app/core/Settings.h"
#include "app/core/SizeTexts.h"
#include "app/core/TaskStore.h"
#include "app/ui/main/StatisticsTimer.h"
#include "platform/Strings.h"

std::string TaskInfoCaption(int row) {
  switch (row) {
    case irFileName: return TxtInfoFileName;
    case irSaveTo: return TxtInfoSaveTo;
    case irUrl: return TxtUrl;
    case irStatus: return TxtInfoStatus;
    case irSize: return TxtSize;
    case irRipped: return TxtRipped;
    case irSpeed: return TxtInfoSpeed;
    case irUsedTime: return TxtInfoUsedTime;
    case irNeedTime: return TxtInfoNeedTime;
    case irThreads: return TxtInfoThreads;
    case irResumable: return TxtInfoResumable;
    case irLastError: return TxtInfoLastError;
    default: return "";
  }
}

std::string DurationText(int64_t seconds) {
  if (seconds <= 0) return "";
  return Format("%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
}

void SplitLogLine(const std::string& line, std::string& time, std::string& text) {
  const size_t bar = line.find('|');
  if (bar == std::string::npos) {
    time.clear();
    text = line;
    return;
  }
  time = line.substr(0, bar);
  text = line.substr(bar + 1);
}

TTaskInfoValues TaskInfoValues(const DownTaskInfo& t, const std::string& lastFailureLine) {
  TTaskInfoValues v;
  const int32_t state = t.State;
  const bool running = state == tsRunning;
  v[irFileName] = t.SaveName;
  v[irSaveTo] = t.LocalFile.empty() ? t.SaveDir.str() : ExtractFilePath(t.LocalFile);
  v[irUrl] = MaskUrlPassword(t.URL);
  v[irStatus] = Trim(StateTextOf(state, t.RecordFlag != 0));
  if (v[irStatus].empty() && state == tsStopped) v[irStatus] = TxtInfoStopped;

  const int64_t size = t.FileSize;
  if (size > 0)
    v[irSize] = ByteAmountText(size, " ");
  else if (running)
    v[irSize] = TxtUnknown;
  const int64_t received = t.DownloadedSize;
  if (received != 0) {
    v[irRipped] = ByteAmountText(received, " ");
    // A live stream has no end to count towards.
    if (t.LiveStream == 0 && size > 0) v[irRipped] += " (" + IntToStr(t.Percent) + "%)";
  }
  if (running) {
    v[irSpeed] = SpeedLabelText(t.Speed, DispSizeUnit);
    const int32_t remaining = t.RemainingTime;
    v[irNeedTime] = remaining < 0 ? TxtUnknown : (remaining == 0 ? "0:00:00" : DurationText(remaining));
  }
  // A download that finished within the first second of its run took no whole second, but it
  // took its time: the row is not left empty.
  const int32_t elapsed = t.ElapsedTime;
  v[irUsedTime] = state == tsFinished && elapsed <= 0 ? "0:00:00" : DurationText(elapsed);
  v[irThreads] = IntToStr(t.ThreadCount);
  // A task that ended in error before any reply gave its size (a 404) has not learnt whether
  // its server resumes: it claims neither.
  if (t.ResumeSupported != 1)
    v[irResumable] = TxtNo;
  else if (!(state == tsError && size <= 0))
    v[irResumable] = TxtYes;
  if (state != tsFinished) {
    std::string time;
    SplitLogLine(lastFailureLine, time, v[irLastError]);
  }
  return v;
}
