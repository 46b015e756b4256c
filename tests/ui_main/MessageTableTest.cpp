#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "app/core/TaskStore.h"
#include "app/core/WindowMessages.h"
#include "app/ui/main/MainMessageTable.h"
#include "app/ui/main/MainWindowEngine.h"
#include "platform/Messages.h"

namespace {

TEST(MessageTable, HoldsEveryNumberOnceWithItsHandlerName) {
  // A number twice would leave the second handler's name unreachable; a name twice would make
  // the report of a missing handler ambiguous.
  std::set<UINT> numbers;
  std::set<std::string> names;
  for (const auto& m : kMainWindowMessages) {
    EXPECT_TRUE(numbers.insert(m.Number).second) << m.Handler;
    EXPECT_TRUE(names.insert(m.Handler).second) << m.Handler;
    EXPECT_EQ(std::string(m.Handler).rfind("WM", 0), 0u) << m.Handler;
    EXPECT_FALSE(TMainMessageTable::IsEmptyNumber(m.Number)) << m.Handler;
  }
}

TEST(MessageTable, NumbersThatSendersUseReachTheirHandlerOrAreReported) {
  // By the decimal numbers that the other parts of the program post: a table without handlers
  // takes each and names its handler once; reserved numbers are taken silently; any other
  // number is left to the window's default handling.
  struct Case {
    UINT decimal;
    const char* handler;  // nullptr: reserved (taken, nothing reported); "": not a table number
  } cases[] = {
      {1027, "WMStartQueuedTasks"}, {1029, "WMStartMergeData"},      {1032, "WMDownloadsIdle"},
      {1035, "WMStopTask"},         {1036, "WMStartConnection"},     {1057, "WMQuitConnectionThread"},
      {1064, "WMSaveTaskList"},     {1065, "WMRecreateTask"},        {1080, "WMConvertTask"},
      {1087, "WMStopSniffer"},      {2092, "WMShowAgentDebug"},      {1028, nullptr},
      {1034, nullptr},              {1224, nullptr},                 {1033, ""},
      {1089, ""},                   {1100, ""},                      {32775, ""},
  };
  for (const auto& c : cases) {
    TMainMessageTable t;
    LRESULT r = 5;
    testing::internal::CaptureStderr();
    const bool taken = t.Dispatch(c.decimal, 0, 0, r);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, 0) << c.decimal;
    if (c.handler == nullptr) {
      EXPECT_TRUE(taken) << c.decimal;
      EXPECT_EQ(err, "") << c.decimal;
    } else if (*c.handler == 0) {
      EXPECT_FALSE(taken) << c.decimal;
      EXPECT_EQ(err, "") << c.decimal;
    } else {
      EXPECT_TRUE(taken) << c.decimal;
      EXPECT_NE(err.find("WM_USER+" + std::to_string(c.decimal - 1024) + " (" + c.handler + ")"), std::string::npos)
          << err;
      // With its handler installed, the message reaches it.
      int calls = 0;
      t.Register(c.decimal, [&](WPARAM w, LPARAM l) -> LRESULT {
        ++calls;
        return static_cast<LRESULT>(w + l);
      });
      EXPECT_TRUE(t.Dispatch(c.decimal, 3, 4, r));
      EXPECT_EQ(calls, 1);
      EXPECT_EQ(r, 7);
    }
  }
}

TEST(MessageTable, NumbersAreTheDecimalOnesSendersUse) {
  struct Case {
    UINT msg, decimal;
  } cases[] = {{WM_START_QUEUED_TASKS, 1027}, {WM_STOP_TASK, 1035},          {WM_START_CONNECTION, 1036},
               {WM_QUIT_CONNECTION_THREAD, 1057}, {WM_SAVE_TASK_LIST, 1064}, {WM_CONVERT_TASK, 1080},
               {WM_STOP_SNIFFER, 1087},      {WM_SHOW_AGENT_DEBUG, 2092},    {WM_RECORDING_FAILED, 32775}};
  for (const auto& c : cases) EXPECT_EQ(c.msg, c.decimal);
}

TEST(MessageTable, ConnectionParameterKeepsConnectionTen) {
  struct Case {
    LPARAM l;
    int conn, mode;
  } cases[] = {{21, 2, 1}, {13, 1, 3}, {101, 10, 1}, {103, 10, 3}, {92, 9, 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(ConnectionOfParam(c.l), c.conn) << c.l;
    EXPECT_EQ(StartModeOfParam(c.l), c.mode) << c.l;
    EXPECT_EQ(MakeConnectionParam(c.conn, c.mode), c.l);
  }
}

TEST(MessageTable, RefusesUnknownReservedAndSecondHandlers) {
  TMainMessageTable t;
  auto fn = [](WPARAM, LPARAM) -> LRESULT { return 7; };
  EXPECT_THROW(t.Register(WM_USER + 9, fn), std::logic_error);   // not a table number
  EXPECT_THROW(t.Register(WM_USER + 4, fn), std::logic_error);   // reserved, does nothing
  t.Register(WM_START_QUEUED_TASKS, fn);
  EXPECT_THROW(t.Register(WM_START_QUEUED_TASKS, fn), std::logic_error);
  t.Register(WM_COPYDATA, fn);  // a standard message, once
  EXPECT_THROW(t.Register(WM_COPYDATA, fn), std::logic_error);
  LRESULT r = 0;
  EXPECT_TRUE(t.Dispatch(WM_START_QUEUED_TASKS, 0, 0, r));
  EXPECT_EQ(r, 7);
  EXPECT_TRUE(t.Dispatch(WM_USER + 4, 0, 0, r));
  EXPECT_EQ(r, 0);
  EXPECT_FALSE(t.Dispatch(WM_RECORDING_FAILED, 0, 0, r));  // default handling
  EXPECT_FALSE(t.Dispatch(WM_USER + 9, 0, 0, r));
}

TEST(MessageTable, NumberWithoutHandlerIsReportedOnce) {
  TMainMessageTable t;
  LRESULT r = 1;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(t.Dispatch(WM_CONVERT_TASK, 3, 0, r));
  EXPECT_TRUE(t.Dispatch(WM_CONVERT_TASK, 4, 0, r));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r, 0);
  EXPECT_NE(err.find("WM_USER+56 (WMConvertTask) has no handler"), std::string::npos) << err;
  EXPECT_EQ(err.find("WMConvertTask"), err.rfind("WMConvertTask")) << err;
}

TEST(MessageTable, EngineAndWindowTogetherHandleEveryNumberOnce) {
  SetMainThread();
  TMainWindowEngine engine;
  EXPECT_EQ(MainWindowHandle, engine.Handle());
  TMainMessageTable& t = engine.Table();
  // What the engine leaves is for the window and later modules; each of those numbers takes
  // exactly one handler, after which the table is complete.
  const std::vector<UINT> left = t.Unhandled();
  EXPECT_FALSE(left.empty());
  for (UINT n : {WM_START_QUEUED_TASKS, WM_START_CONNECTION, WM_STOP_TASK, WM_QUIT_CONNECTION_THREAD,
                 WM_DOWNLOADS_IDLE, WM_SAVE_TASK_LIST, WM_RECREATE_TASK, WM_START_MERGE_DATA, WM_CHECK_NEW_VERSION,
                 WM_START_ZIP_PREVIEW, WM_CANCEL_ZIP_PREVIEW, WM_STORE_URL_PAIR, WM_DEBUG_NOTICE, WM_RECEIVE_TEXT})
    EXPECT_TRUE(t.Registered(n)) << n - WM_USER;
  for (UINT n : left) t.Register(n, [](WPARAM, LPARAM) -> LRESULT { return 0; });
  EXPECT_TRUE(t.Unhandled().empty());
  for (const auto& m : kMainWindowMessages)
    EXPECT_THROW(t.Register(m.Number, [](WPARAM, LPARAM) -> LRESULT { return 0; }), std::logic_error) << m.Handler;
}

TEST(MessageTable, StoreUrlPairCopiesBothBoundedTexts) {
  SetMainThread();
  TMainWindowEngine engine;
  TCaughtUrlRecord rec;
  memset(rec.Url, 'u', sizeof rec.Url);  // no NUL: the text ends with the field
  memset(rec.Text2, 0, sizeof rec.Text2);
  strcpy(rec.Text2, "second");
  SendMessage(engine.Handle(), WM_STORE_URL_PAIR, 0, reinterpret_cast<LPARAM>(&rec));
  EXPECT_EQ(StoredUrlText, std::string(500, 'u'));
  EXPECT_EQ(StoredUrlText2, "second");
}

}  // namespace
