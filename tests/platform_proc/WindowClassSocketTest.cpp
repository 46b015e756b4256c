/*
 * Tests sending window messages to a window found by its class name, through a Unix socket file
 * whose path is made from that name. A listener owns the socket and passes accepted messages to
 * its window, whose handler here records them. Delivery needs the message loop to run, so tests
 * post first and then pump through WaitFor before they look at the records. The runtime folder is
 * pointed at a temporary one, which keeps the sockets of running programs out of the tests.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/Files.h"
#include "platform/Messages.h"
#include "platform/WindowClassSocket.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::TempDir;
using testsupport::TScopedEnv;

struct Received {
  UINT Msg;
  WPARAM W;
  LPARAM L;
};

class WindowClassSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = AllocateHWnd([this](HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
      got_.push_back({msg, w, l});
      return 0;
    });
  }
  void TearDown() override { DeallocateHWnd(window_); }

  // Pumps messages until enough have arrived, for at most 100 rounds of 50 ms, about 5 s. It
  // returns as soon as the count is reached and does not wait for surplus messages.
  bool WaitFor(size_t count) {
    for (int i = 0; i < 100 && got_.size() < count; ++i) {
      MsgWaitForEvent(nullptr, 50);
      ProcessMessages();
    }
    return got_.size() >= count;
  }

  TempDir dir_;
  // Must stay below dir_, whose path it uses when it is built.
  TScopedEnv runtime_{"XDG_RUNTIME_DIR", dir_.path()};
  HWND window_ = 0;
  std::vector<Received> got_;
};

TEST_F(WindowClassSocketTest, WithoutAListenerThereIsNoWindow) {
  // The space and the slash become '_', so the name stays a single file name inside the runtime
  // folder.
  EXPECT_EQ(WindowClassSocketPath("Main Class/1"), dir_ / "Main_Class_1.socket");
  EXPECT_FALSE(PostToWindowClass("MAINCLASS", WM_USER + 6, 1, 2));
}

TEST_F(WindowClassSocketTest, OnlyAcceptedMessagesReachTheWindowWithTheirParameters) {
  TWindowClassListener listener("MAINCLASS", window_, {WM_USER + 6});
  ASSERT_TRUE(listener.Listening()) << listener.Error();
  struct stat st {};
  ASSERT_EQ(::lstat(listener.SocketPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_TRUE(PostToWindowClass("MAINCLASS", WM_COPYDATA, 7, 8));  // taken, but not passed on
  EXPECT_TRUE(PostToWindowClass("MAINCLASS", WM_USER + 3, 0, 0));
  // The accepted message goes last: once it arrives, the two before it have been dealt with, and a
  // count of one shows they were dropped. The negative values check that sign and full width
  // survive the trip.
  EXPECT_TRUE(PostToWindowClass("MAINCLASS", WM_USER + 6, static_cast<WPARAM>(-2), -5));
  ASSERT_TRUE(WaitFor(1));
  ASSERT_EQ(got_.size(), 1u);
  EXPECT_EQ(got_[0].Msg, WM_USER + 6);
  EXPECT_EQ(got_[0].W, static_cast<WPARAM>(-2));
  EXPECT_EQ(got_[0].L, -5);
}

TEST_F(WindowClassSocketTest, ALiveNameIsNotTakenAndTheFileGoesWithItsListener) {
  std::string path;
  {
    TWindowClassListener first("MAINCLASS", window_, {WM_USER + 6});
    ASSERT_TRUE(first.Listening());
    // Copied because the listener is gone by the time the path is checked.
    path = first.SocketPath();
    TWindowClassListener second("MAINCLASS", window_, {WM_USER + 6});
    EXPECT_FALSE(second.Listening());
    EXPECT_FALSE(second.Error().empty());
    // The refused one did not remove the live one's file.
    EXPECT_TRUE(PostToWindowClass("MAINCLASS", WM_USER + 6, 1, 1));
    ASSERT_TRUE(WaitFor(1));
  }
  struct stat st {};
  EXPECT_NE(::lstat(path.c_str(), &st), 0);
  EXPECT_FALSE(PostToWindowClass("MAINCLASS", WM_USER + 6, 1, 1));
}

TEST_F(WindowClassSocketTest, AStaleSocketIsTakenOverButNoOtherFile) {
  const std::string path = WindowClassSocketPath("MAINCLASS");
  {
    // A program that ended without removing its socket.
    int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The structure is zeroed and the copy stops one byte short, so the path always ends with a
    // NUL.
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    // Binding creates the socket file and closing the descriptor does not remove it, which leaves
    // a file that nobody listens on.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
  }
  {
    TWindowClassListener listener("MAINCLASS", window_, {WM_USER + 6});
    EXPECT_TRUE(listener.Listening()) << listener.Error();
    EXPECT_TRUE(PostToWindowClass("MAINCLASS", WM_USER + 6, 3, 4));
    EXPECT_TRUE(WaitFor(1));
  }
  // The listener above removed its socket when its scope ended, so this creates an ordinary file
  // at the same path. A new listener must refuse it and leave its content alone.
  testsupport::WriteWholeFile(path, "not a socket");
  TWindowClassListener listener("MAINCLASS", window_, {WM_USER + 6});
  EXPECT_FALSE(listener.Listening());
  EXPECT_EQ(testsupport::ReadWholeFile(path), "not a socket");
}

}  // namespace
