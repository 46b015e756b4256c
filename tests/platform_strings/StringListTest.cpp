// The string list: comma and delimited texts, sorting and duplicates, name=value pairs, line
// texts and files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/StringList.h"
#include "platform/Strings.h"
#include "tests/support/TestSupport.h"

namespace {

using Items = std::vector<std::string>;

// Copied into a vector so that a test compares contents and order at once and a failure prints the
// items.
Items ItemsOf(const TStringList& l) { return Items(l.begin(), l.end()); }

// The new list is unsorted, so Add appends and keeps order, duplicates and empty items.
TStringList ListOf(const Items& items) {
  TStringList l;
  for (const auto& s : items) l.Add(s);
  return l;
}

TEST(CommaText, QuotesWhatWouldNotReadBack) {
  struct Case {
    // A single empty item is written as a quoted empty text, because an empty text stands for a
    // list without items. Blanks, commas, quotes and control characters force quoting, and a quote
    // inside is doubled.
    Items items;
    const char* want;
  } cases[] = {
      {{}, ""},
      {{"a", "b"}, "a,b"},
      {{"b c"}, "\"b c\""},
      {{""}, "\"\""},
      {{"a", "", "b"}, "a,\"\",b"},
      {{"d,e"}, "\"d,e\""},
      {{"q\"x"}, "\"q\"\"x\""},
      {{"\t"}, "\"\t\""},
      {{"x\ny"}, "\"x\ny\""},
      {{"\xE4\xB8\xAD"}, "\xE4\xB8\xAD"},  // UTF-8 text is not a control character
      {{"a=b", "c;d"}, "a=b,c;d"},
  };
  for (const auto& c : cases) EXPECT_EQ(ListOf(c.items).CommaText(), c.want) << c.want;
}

TEST(CommaText, ReadsQuotedItemsCommasAndBlanks) {
  struct Case {
    const char* text;
    // A comma at either end borders on an empty item, so "a," gives two items, while blanks at the
    // ends give none. A closing quote ends its item even without a separator after it; a quote in
    // the middle of an unquoted item is an ordinary character.
    Items want;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"a,b", {"a", "b"}},
      {"a b", {"a", "b"}},
      {" a , b ", {"a", "b"}},
      {"\"a b\",c", {"a b", "c"}},
      {"\"q\"\"x\"", {"q\"x"}},
      {"a,", {"a", ""}},
      {",a", {"", "a"}},
      {"a,,b", {"a", "", "b"}},
      {"\"\"", {""}},
      {"\"unterminated", {"unterminated"}},
      {"\"a\"b", {"a", "b"}},
      {"a\"b", {"a\"b"}},
      {"\"a,b\" , \"c\"", {"a,b", "c"}},
      {"a\tb\nc", {"a", "b", "c"}},
  };
  for (const auto& c : cases) {
    TStringList l;
    l.SetCommaText(c.text);
    EXPECT_EQ(ItemsOf(l), c.want) << c.text;
  }
  TStringList l;
  l.SetCommaText(std::string("a\0b", 3));  // an inner NUL separates like a blank
  EXPECT_EQ(ItemsOf(l), (Items{"a", "b"}));
}

TEST(CommaText, RoundTripsAwkwardItems) {
  // Items are bytes, not checked text: the zero byte and the invalid UTF-8 in FF FE have to come
  // back unchanged, as do the empty items at both ends.
  const Items items = {"", " lead", "trail ", "in side", ",", "\"", "\"\"", "a,\"b\"", "\r\n", std::string(1, '\0'),
                       "=", "x=y", "\xFF\xFE", ""};
  TStringList l = ListOf(items);
  TStringList back;
  back.SetCommaText(l.CommaText());
  EXPECT_EQ(ItemsOf(back), items);
}

TEST(DelimitedText, HonoursDelimiterQuoteAndStrictness) {
  TStringList l;
  l.Delimiter = ';';
  // Without StrictDelimiter a blank separates as well as the chosen delimiter, hence three items.
  l.SetDelimitedText("a b;c");
  EXPECT_EQ(ItemsOf(l), (Items{"a", "b", "c"}));
  l.StrictDelimiter = true;
  // Now only ';' separates and blanks belong to the items, but quotes still protect a delimiter
  // inside them.
  l.SetDelimitedText(" a b ;c;;\"d;e\"");
  EXPECT_EQ(ItemsOf(l), (Items{" a b ", "c", "", "d;e"}));
  EXPECT_EQ(l.DelimitedText(), " a b ;c;;\"d;e\"");

  TStringList out = ListOf({"a b", "c;d", "x\"y", "", "t"});
  out.Delimiter = ';';
  out.StrictDelimiter = true;
  // In strict mode blanks and empty items need no quotes, since they read back as they are; a
  // delimiter or a quote inside an item still does.
  EXPECT_EQ(out.DelimitedText(), "a b;\"c;d\";\"x\"\"y\";;t");
  TStringList back;
  back.Delimiter = ';';
  back.StrictDelimiter = true;
  back.SetDelimitedText(out.DelimitedText());
  EXPECT_EQ(ItemsOf(back), ItemsOf(out));

  // The exception to unquoted empty items: on its own it would give an empty text, which reads
  // back as no items.
  TStringList single = ListOf({""});
  single.StrictDelimiter = true;
  EXPECT_EQ(single.DelimitedText(), "\"\"");

  TStringList q = ListOf({"it's", "a b"});
  q.QuoteChar = '\'';
  q.Delimiter = '|';
  EXPECT_EQ(q.DelimitedText(), "'it''s'|'a b'");
  TStringList qb;
  qb.QuoteChar = '\'';
  qb.Delimiter = '|';
  // With another quote character the double quotes are ordinary text and stay part of the item.
  qb.SetDelimitedText("'it''s'|'a b'|\"x\"");
  EXPECT_EQ(ItemsOf(qb), (Items{"it's", "a b", "\"x\""}));
}

TEST(DelimitedText, TabDelimitedKeepsEmptyFields) {
  TStringList l;
  l.Delimiter = '\t';
  l.StrictDelimiter = true;
  // The tab is a blank too, so it must be taken as the delimiter before blanks are skipped;
  // otherwise the two empty fields would vanish.
  l.SetDelimitedText("a\t\tb\t");
  EXPECT_EQ(ItemsOf(l), (Items{"a", "", "b", ""}));
}

TEST(Sorted, KeepsOrderAndAppliesTheDuplicatesRule) {
  TStringList l;
  l.SetSorted(true);
  // Add returns the place where the item ended up: "A" comes in at 0 and moves "b" to 1.
  EXPECT_EQ(l.Add("b"), 0);
  EXPECT_EQ(l.Add("A"), 0);
  EXPECT_EQ(l.Add("c"), 2);
  EXPECT_EQ(ItemsOf(l), (Items{"A", "b", "c"}));
  // dupIgnore: the existing entry's index, nothing added.
  EXPECT_EQ(l.Add("B"), 1);
  EXPECT_EQ(l.Count(), 3);
  EXPECT_EQ(l.IndexOf("C"), 2);
  EXPECT_EQ(l.IndexOf("bb"), -1);
  int at = -1;
  EXPECT_FALSE(l.Find("bb", at));
  // On a miss Find gives the place for insertion: "bb" belongs after "b" at 1 and before "c",
  // hence 2.
  EXPECT_EQ(at, 2);
  EXPECT_TRUE(l.Find("a", at));
  EXPECT_EQ(at, 0);

  // The rule is applied when an item is added, so it can be changed on a filled list. The count
  // checked afterwards shows that the refused item was not stored.
  l.Duplicates = dupError;
  try {
    l.Add("a");
    ADD_FAILURE() << "duplicate accepted";
  } catch (const EStringListError&) {
  }
  EXPECT_EQ(l.Count(), 3);

  l.Duplicates = dupAccept;
  l.Add("b");
  EXPECT_EQ(l.Count(), 4);
  EXPECT_TRUE(l.Find("B", at));
  EXPECT_EQ(at, 1);  // the first of equal entries

  // In a sorted list the order decides the position, so calls that name one are refused.
  EXPECT_THROW(l.Insert(0, "z"), EStringListError);
  EXPECT_THROW(l.SetStrings(0, "z"), EStringListError);
}

TEST(Sorted, CaseSensitivityChangesMatchingAndOrder) {
  TStringList l;
  l.SetCaseSensitive(true);
  l.SetSorted(true);
  for (const char* s : {"b", "B", "a", "A"}) l.Add(s);
  // Case-sensitive order puts all capitals before the small letters.
  EXPECT_EQ(ItemsOf(l), (Items{"A", "B", "a", "b"}));
  EXPECT_EQ(l.IndexOf("a"), 2);
  EXPECT_EQ(l.IndexOf("C"), -1);
  l.SetCaseSensitive(false);  // re-sorts
  // "a" and "A" are now equal and may stand in either order, so the checks ignore case and name no
  // exact spelling.
  EXPECT_EQ(CompareText(l[0], "a"), 0);
  EXPECT_EQ(CompareText(l[2], "b"), 0);
  EXPECT_NE(l.IndexOf("B"), -1);
}

TEST(Sorted, SortingCarriesTheObjects) {
  TStringList l;
  l.AddObject("c", 3);
  l.AddObject("a", 1);
  l.AddObject("b", 2);
  // Turning sorting on also orders the items already there, and each object has to move along with
  // its string.
  l.SetSorted(true);
  ASSERT_EQ(ItemsOf(l), (Items{"a", "b", "c"}));
  EXPECT_EQ(l.Objects(0), 1);
  EXPECT_EQ(l.Objects(1), 2);
  EXPECT_EQ(l.Objects(2), 3);
  EXPECT_EQ(l.IndexOfObject(3), 2);
  EXPECT_EQ(l.IndexOfObject(9), -1);
}

TEST(Unsorted, LooksUpIgnoringCaseByDefault) {
  TStringList l = ListOf({"x", "Hello", "hello"});
  // The first match from the start wins, so "Hello" at 1 is found and not "hello" at 2.
  EXPECT_EQ(l.IndexOf("HELLO"), 1);
  int at;
  EXPECT_FALSE(l.Find("none", at));
  l.SetCaseSensitive(true);
  EXPECT_EQ(l.IndexOf("hello"), 2);
  EXPECT_EQ(l.IndexOf("HELLO"), -1);
  EXPECT_EQ(l.Add("x"), 3);  // duplicates go in unsorted lists
}

TEST(Values, SetReplaceAndRemove) {
  TStringList l;
  l.Add("plain");
  l.SetValues("Key", "v1");
  EXPECT_EQ(ItemsOf(l), (Items{"plain", "Key=v1"}));
  EXPECT_EQ(l.Values("KEY"), "v1");
  l.SetValues("other", "a=b");
  l.SetValues("key", "v2");  // replaced in place, under the new spelling
  // A line is split at its first '=', so the value a=b keeps its own.
  EXPECT_EQ(ItemsOf(l), (Items{"plain", "key=v2", "other=a=b"}));
  EXPECT_EQ(l.Values("other"), "a=b");
  // A line without the separator has neither name nor value, although its whole text equals the
  // name asked for.
  EXPECT_EQ(l.Values("plain"), "");
  EXPECT_EQ(l.Values("missing"), "");
  EXPECT_EQ(l.IndexOfName("OTHER"), 2);
  EXPECT_EQ(l.IndexOfName("plain"), -1);
  EXPECT_EQ(l.Names(0), "");
  EXPECT_EQ(l.ValueFromIndex(0), "");
  EXPECT_EQ(l.Names(2), "other");
  EXPECT_EQ(l.ValueFromIndex(2), "a=b");
  // Setting an empty value removes the line instead of leaving "key="; for an absent name nothing
  // is added.
  l.SetValues("KEY", "");
  EXPECT_EQ(ItemsOf(l), (Items{"plain", "other=a=b"}));
  l.SetValues("absent", "");
  EXPECT_EQ(l.Count(), 2);

  TStringList colon;
  colon.NameValueSeparator = ':';
  colon.SetText("Host: a\nAccept:*/*\n");
  // Nothing is trimmed, so the blank after the colon belongs to the value.
  EXPECT_EQ(colon.Values("host"), " a");
  EXPECT_EQ(colon.Names(1), "Accept");
}

TEST(Values, SortedListStaysSorted) {
  TStringList l;
  l.SetSorted(true);
  l.SetValues("m", "1");
  l.SetValues("a", "2");
  // A sorted list refuses SetStrings, so the changed line has to be put in its place by order and
  // not written over the old one.
  l.SetValues("m", "0");
  EXPECT_EQ(ItemsOf(l), (Items{"a=2", "m=0"}));
  l.SetValues("z", "3");
  EXPECT_EQ(ItemsOf(l), (Items{"a=2", "m=0", "z=3"}));
}

TEST(Text, SplitsAtEveryKindOfLineBreak) {
  struct Case {
    // CR LF counts as one break, but LF CR as two, with an empty line between. A break at the very
    // end closes the last line and opens no further one, so "\n" is one empty line. A zero byte is
    // ordinary content.
    std::string text;
    Items want;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\nb", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb", {"a", "b"}},
      {"a\n\nb", {"a", "", "b"}},
      {"\n", {""}},
      {"\r\n\r\n", {"", ""}},
      {"a\n\r\nb", {"a", "", "b"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {std::string("x\0y\n", 4), {std::string("x\0y", 3)}},
  };
  for (const auto& c : cases) {
    TStringList l;
    l.SetText(c.text);
    EXPECT_EQ(ItemsOf(l), c.want) << c.text;
  }
  // Each item gets a line feed, the last one included, so a list with one empty item differs from
  // an empty list.
  EXPECT_EQ(ListOf({"a", "b"}).Text(), "a\nb\n");
  EXPECT_EQ(ListOf({""}).Text(), "\n");
  EXPECT_EQ(TStringList().Text(), "");
}

TEST(Text, SetTextOnSortedListAppliesTheRules) {
  TStringList l;
  l.SetSorted(true);
  l.SetText("b\na\nB\n");
  // "B" equals "b" when case is ignored and is dropped under the default duplicates rule.
  EXPECT_EQ(ItemsOf(l), (Items{"a", "b"}));
}

TEST(Indexes, OutOfRangeRaises) {
  TStringList l = ListOf({"a", "b", "c"});
  try {
    (void)l[5];
    ADD_FAILURE();
  } catch (const EStringListError& e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (5)");
  }
  EXPECT_THROW((void)l[-1], EStringListError);
  EXPECT_THROW(l.Delete(3), EStringListError);
  EXPECT_THROW(l.Objects(3), EStringListError);
  // Insert takes positions from 0 up to the count: 3 appends to this list and 4 is out of range.
  EXPECT_THROW(l.Insert(4, "x"), EStringListError);
  EXPECT_THROW(l.Exchange(0, 3), EStringListError);
  EXPECT_THROW(l.Names(3), EStringListError);
  l.Insert(3, "d");
  EXPECT_EQ(ItemsOf(l), (Items{"a", "b", "c", "d"}));
}

TEST(Edits, MoveExchangeAssign) {
  TStringList l = ListOf({"a", "b", "c", "d"});
  l.SetObjects(0, 10);
  // The target is the index after the move: "a" is taken out and ends up at 2, with its object 10.
  l.Move(0, 2);
  EXPECT_EQ(ItemsOf(l), (Items{"b", "c", "a", "d"}));
  EXPECT_EQ(l.Objects(2), 10);
  l.Move(3, 0);
  EXPECT_EQ(ItemsOf(l), (Items{"d", "b", "c", "a"}));
  l.Exchange(0, 3);
  EXPECT_EQ(ItemsOf(l), (Items{"a", "b", "c", "d"}));
  EXPECT_EQ(l.Objects(0), 10);
  l.Delete(1);
  EXPECT_EQ(ItemsOf(l), (Items{"a", "c", "d"}));

  TStringList copy;
  copy.Add("old");
  copy.Assign(l);
  EXPECT_EQ(ItemsOf(copy), ItemsOf(l));
  // Adding a list to itself must stop at the three items it had at the start; a loop that reads
  // the growing count would not end.
  copy.AddStrings(copy);
  EXPECT_EQ(copy.Count(), 6);
  copy.Clear();
  EXPECT_TRUE(copy.Empty());
}

TEST(CustomSort, OrdersByTheComparer) {
  TStringList l = ListOf({"ccc", "a", "bb", "dddd", "e"});
  // The comparer gets indexes and reads the strings from the list; a negative result puts i first.
  // Here longer items win, and "a" and "e", equal in length, keep their order.
  l.CustomSort([](const TStringList& list, int i, int j) {
    return static_cast<int>(list[j].size()) - static_cast<int>(list[i].size());
  });
  EXPECT_EQ(ItemsOf(l), (Items{"dddd", "ccc", "bb", "a", "e"}));

  // An inconsistent comparer must not break the list.
  TStringList big;
  for (int i = 0; i < 200; ++i) big.Add(std::to_string(i));
  // A fixed seed gives the same sequence of answers on each run.
  std::mt19937 rng(1);
  // The answers are -1, 0 or 1 whatever the items are. std::sort has undefined behaviour with such
  // a comparer, so the list needs a method that stays within bounds.
  big.CustomSort([&](const TStringList&, int, int) { return static_cast<int>(rng() % 3) - 1; });
  Items items = ItemsOf(big);
  std::sort(items.begin(), items.end());
  Items want;
  for (int i = 0; i < 200; ++i) want.push_back(std::to_string(i));
  // Both sides are sorted as text, because only the contents count: no item may be lost or
  // doubled, in whatever order they were left.
  std::sort(want.begin(), want.end());
  EXPECT_EQ(items, want);
}

TEST(Files, SaveAndLoad) {
  testsupport::TempDir dir;
  TStringList l = ListOf({"first", "", "\xE4\xB8\xAD\xE6\x96\x87"});
  l.SaveToFile(dir / "list.txt");
  TStringList back;
  back.LoadFromFile(dir / "list.txt");
  EXPECT_EQ(ItemsOf(back), ItemsOf(l));

  {
    // Binary mode keeps CR LF as written on any platform. The inner block closes the stream, so
    // the bytes are in the file before it is loaded.
    std::ofstream f(dir / "bom.txt", std::ios::binary);
    f << "\xEF\xBB\xBFone\r\ntwo";
  }
  back.LoadFromFile(dir / "bom.txt");
  // The byte order mark is not part of the first item, and the last line needs no line break.
  EXPECT_EQ(ItemsOf(back), (Items{"one", "two"}));

  back.Add("kept");
  EXPECT_THROW(back.LoadFromFile(dir / "missing.txt"), EFOpenError);
  EXPECT_EQ(back.Count(), 3);  // a failed load leaves the list alone
  EXPECT_THROW(l.SaveToFile(dir / "no/such/folder/x.txt"), EFCreateError);
  try {
    l.SaveToFile(dir.path());  // a folder
    ADD_FAILURE();
  } catch (const EFCreateError& e) {
    // Only the fixed part of the message is checked.
    EXPECT_NE(e.Message().find("Cannot create file"), std::string::npos);
  }
}

}  // namespace
