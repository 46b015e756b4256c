// The compact text of the task record: it must keep every text whole (any length, any byte) and
// behave as the std::string it stands for.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/core/CompactText.h"

namespace {

TEST(CompactText, KeepsTextsOfEveryLengthAndByte) {
  // Lengths around the point where the block's length byte gives way to four bytes.
  for (size_t n : {size_t(0), size_t(1), size_t(15), size_t(16), size_t(253), size_t(254), size_t(255),
                   size_t(256), size_t(70000)}) {
    std::string s;
    for (size_t k = 0; k < n; ++k) s.push_back(static_cast<char>(k * 7 % 256));  // NUL bytes too
    TText t = s;
    EXPECT_EQ(t.size(), n) << n;
    EXPECT_EQ(t.view(), s) << n;
    EXPECT_EQ(t.c_str()[n], '\0') << n;
    EXPECT_EQ(t.empty(), n == 0) << n;
    TText copy = t;
    EXPECT_EQ(std::string(copy), s) << n;
    copy += "xy";
    EXPECT_EQ(copy.view(), s + "xy") << n;
    EXPECT_EQ(t.view(), s) << "a copy shares nothing with its source, " << n;
  }
}

TEST(CompactText, ChangesThatReadTheirOwnText) {
  TText t = "abcdef";
  const TText& self = t;
  t = self;  // assigning itself
  EXPECT_EQ(t, "abcdef");
  t = std::string_view(t).substr(2);
  EXPECT_EQ(t, "cdef");
  t += t;
  EXPECT_EQ(t, "cdefcdef");
  t.append(t.view().substr(0, 2));
  EXPECT_EQ(t, "cdefcdefcd");
  // Growing across the long-length form keeps the text.
  TText g = std::string(250, 'a');
  g += std::string(10, 'b');
  EXPECT_EQ(g.view(), std::string(250, 'a') + std::string(10, 'b'));
  g.erase(0, 255);
  EXPECT_EQ(g, "bbbbb");
  g.clear();
  EXPECT_TRUE(g.empty());
  EXPECT_STREQ(g.c_str(), "");
}

TEST(CompactText, ReadsAsAString) {
  const TText t = "http://host/a.mp3";
  EXPECT_EQ(t.find("/a"), 11u);
  EXPECT_EQ(t.rfind('.'), 13u);
  EXPECT_EQ(t.substr(7, 4), "host");
  EXPECT_TRUE(t.starts_with("http:"));
  EXPECT_EQ(t + "?x", "http://host/a.mp3?x");
  EXPECT_EQ("<" + t, "<http://host/a.mp3");
  EXPECT_EQ(std::string("u=") + t, "u=http://host/a.mp3");
  EXPECT_TRUE(t == std::string("http://host/a.mp3"));
  EXPECT_TRUE(TText("a") < TText("b"));
  EXPECT_TRUE(TText("b") > "a");
  EXPECT_NE(t, "http://host/a.mp");
  std::map<TText, int> ordered{{"b", 2}, {"a", 1}};
  EXPECT_EQ(ordered.begin()->first, "a");
}

TEST(CompactText, TextsMadeInArenasOfSeveralThreadsAreTheirOwn) {
  // Four threads make texts at once, each in an arena of its own, enough for several of an
  // arena's slabs; another thread reads them all, changes them and frees them. Blocks handed out
  // twice, or cut from memory another thread also cuts from, would show as texts changed.
  constexpr int kThreads = 4, kEach = 20000;
  auto textOf = [](int t, int k) {
    return std::to_string(t) + ":" + std::to_string(k) + std::string(static_cast<size_t>(k % 300), 'a' + k % 26);
  };
  std::vector<std::vector<TText>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      TTextArena arena;
      EXPECT_THROW(TTextArena(), std::logic_error) << "one arena at a time";
      for (int k = 0; k < kEach; ++k) made[t].emplace_back(textOf(t, k));
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t)
    for (int k = 0; k < kEach; ++k) ASSERT_EQ(made[t][k].view(), textOf(t, k)) << t << " " << k;

  // Freed on this thread, the blocks are used again for new texts without touching the others.
  std::vector<TText> more;
  for (int t = 0; t < kThreads; ++t)
    for (int k = 0; k < kEach; k += 2) made[t][k].clear();
  for (int k = 0; k < kEach; ++k) more.emplace_back(textOf(9, k));
  for (int t = 0; t < kThreads; ++t)
    for (int k = 1; k < kEach; k += 2) ASSERT_EQ(made[t][k].view(), textOf(t, k)) << t << " " << k;
  for (int k = 0; k < kEach; ++k) ASSERT_EQ(more[k].view(), textOf(9, k)) << k;
}

}  // namespace
