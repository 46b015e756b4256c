// The string list (see StringList.h).
#include "platform/StringList.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <numeric>

#include "platform/Strings.h"
#include "platform/detail/FileText.h"

namespace {

inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

[[noreturn]] void ListError(const std::string& message) { throw EStringListError(message); }

[[noreturn]] void IndexError(int index) { ListError("List index out of bounds (" + std::to_string(index) + ")"); }

[[noreturn]] void SortedError() { ListError("Operation not allowed on sorted list"); }

std::string Quoted(std::string_view s, char quote) {
  std::string r(1, quote);
  for (char c : s) {
    r += c;
    if (c == quote) r += quote;
  }
  r += quote;
  return r;
}

// Joins the items; strict selects the StrictDelimiter rules.
std::string JoinDelimited(const TStringList& list, char delimiter, char quote, bool strict) {
  const int n = list.Count();
  std::string r;
  for (int i = 0; i < n; ++i) {
    const std::string& s = list[i];
    bool needQuote;
    if (strict) {
      // An item that holds the delimiter is quoted as well: left bare it would split on reading.
      needQuote = s.find(quote) != std::string::npos || s.find(delimiter) != std::string::npos || (s.empty() && n == 1);
    } else {
      needQuote = s.empty();
      for (char c : s)
        if (IsBlank(c) || c == delimiter || c == quote) {
          needQuote = true;
          break;
        }
    }
    if (i > 0) r += delimiter;
    r += needQuote ? Quoted(s, quote) : s;
  }
  return r;
}

// Splits the text into items: quoted items (inner quotes doubled), items ended by the delimiter
// and, unless strict, by blanks; blanks around items are skipped unless strict.
void SplitDelimited(TStringList& list, std::string_view text, char delimiter, char quote, bool strict) {
  list.Clear();
  size_t i = 0;
  const size_t n = text.size();
  auto skipBlanks = [&] {
    if (!strict)
      while (i < n && IsBlank(text[i]) && text[i] != delimiter) ++i;
  };
  skipBlanks();
  while (i < n) {
    std::string item;
    if (text[i] == quote) {
      ++i;
      while (i < n) {
        if (text[i] == quote) {
          if (i + 1 < n && text[i + 1] == quote) {
            item += quote;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
    } else {
      const size_t start = i;
      while (i < n && text[i] != delimiter && (strict || !IsBlank(text[i]))) ++i;
      item.assign(text.substr(start, i - start));
    }
    list.Add(item);
    skipBlanks();
    if (i < n && text[i] == delimiter) {
      ++i;
      if (i == n) list.Add(std::string());
      skipBlanks();
    }
  }
}

}  // namespace

const std::string& TStringList::operator[](int index) const {
  CheckIndex(index);
  return strings_[static_cast<size_t>(index)];
}

void TStringList::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) IndexError(index);
}

void TStringList::SetStrings(int index, const std::string& s) {
  if (sorted_) SortedError();
  CheckIndex(index);
  strings_[static_cast<size_t>(index)] = s;
}

intptr_t TStringList::Objects(int index) const {
  CheckIndex(index);
  return objects_[static_cast<size_t>(index)];
}

void TStringList::SetObjects(int index, intptr_t obj) {
  CheckIndex(index);
  objects_[static_cast<size_t>(index)] = obj;
}

int TStringList::Add(const std::string& s) { return AddObject(s, 0); }

int TStringList::AddObject(const std::string& s, intptr_t obj) {
  int index = Count();
  if (sorted_) {
    if (Find(s, index)) {
      if (Duplicates == dupIgnore) return index;
      if (Duplicates == dupError) ListError("String list does not allow duplicates");
    }
  }
  strings_.insert(strings_.begin() + index, s);
  objects_.insert(objects_.begin() + index, obj);
  return index;
}

void TStringList::AddStrings(const TStringList& other) {
  if (&other == this) {
    const TStringList copy = other;
    AddStrings(copy);
    return;
  }
  for (int i = 0; i < other.Count(); ++i) AddObject(other.strings_[static_cast<size_t>(i)], other.objects_[static_cast<size_t>(i)]);
}

void TStringList::Assign(const TStringList& other) {
  if (&other == this) return;
  Clear();
  NameValueSeparator = other.NameValueSeparator;
  Delimiter = other.Delimiter;
  QuoteChar = other.QuoteChar;
  StrictDelimiter = other.StrictDelimiter;
  AddStrings(other);
}

void TStringList::Insert(int index, const std::string& s) { InsertObject(index, s, 0); }

void TStringList::InsertObject(int index, const std::string& s, intptr_t obj) {
  if (sorted_) SortedError();
  if (index < 0 || index > Count()) IndexError(index);
  strings_.insert(strings_.begin() + index, s);
  objects_.insert(objects_.begin() + index, obj);
}

void TStringList::Delete(int index) {
  CheckIndex(index);
  strings_.erase(strings_.begin() + index);
  objects_.erase(objects_.begin() + index);
}

void TStringList::Clear() {
  strings_.clear();
  objects_.clear();
}

void TStringList::Exchange(int a, int b) {
  CheckIndex(a);
  CheckIndex(b);
  std::swap(strings_[static_cast<size_t>(a)], strings_[static_cast<size_t>(b)]);
  std::swap(objects_[static_cast<size_t>(a)], objects_[static_cast<size_t>(b)]);
}

void TStringList::Move(int from, int to) {
  if (from == to) {
    CheckIndex(from);
    return;
  }
  if (sorted_) SortedError();
  CheckIndex(from);
  CheckIndex(to);
  std::string s = std::move(strings_[static_cast<size_t>(from)]);
  const intptr_t obj = objects_[static_cast<size_t>(from)];
  Delete(from);
  InsertObject(to, s, obj);
}

int TStringList::Compare(std::string_view a, std::string_view b) const {
  return caseSensitive_ ? CompareStr(a, b) : CompareText(a, b);
}

bool TStringList::Find(std::string_view s, int& index) const {
  if (!sorted_) {
    for (int i = 0; i < Count(); ++i)
      if (Compare(strings_[static_cast<size_t>(i)], s) == 0) {
        index = i;
        return true;
      }
    index = Count();
    return false;
  }
  // The first entry not below s.
  int lo = 0, hi = Count();
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (Compare(strings_[static_cast<size_t>(mid)], s) < 0) lo = mid + 1;
    else hi = mid;
  }
  index = lo;
  return lo < Count() && Compare(strings_[static_cast<size_t>(lo)], s) == 0;
}

int TStringList::IndexOf(std::string_view s) const {
  int index;
  return Find(s, index) ? index : -1;
}

int TStringList::IndexOfName(std::string_view name) const {
  for (int i = 0; i < Count(); ++i) {
    const std::string& s = strings_[static_cast<size_t>(i)];
    const size_t p = s.find(NameValueSeparator);
    if (p != std::string::npos && Compare(std::string_view(s).substr(0, p), name) == 0) return i;
  }
  return -1;
}

int TStringList::IndexOfObject(intptr_t obj) const {
  for (int i = 0; i < Count(); ++i)
    if (objects_[static_cast<size_t>(i)] == obj) return i;
  return -1;
}

std::string TStringList::Values(std::string_view name) const {
  const int i = IndexOfName(name);
  return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStringList::SetValues(std::string_view name, std::string_view value) {
  const int i = IndexOfName(name);
  if (value.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  std::string line(name);
  line += NameValueSeparator;
  line += value;
  if (i < 0) {
    Add(line);
  } else if (sorted_) {
    // A sorted list keeps its order: the entry leaves and comes back in its place.
    const intptr_t obj = objects_[static_cast<size_t>(i)];
    Delete(i);
    AddObject(line, obj);
  } else {
    strings_[static_cast<size_t>(i)] = line;
  }
}

std::string TStringList::Names(int index) const {
  const std::string& s = (*this)[index];
  const size_t p = s.find(NameValueSeparator);
  return p == std::string::npos ? std::string() : s.substr(0, p);
}

std::string TStringList::ValueFromIndex(int index) const {
  const std::string& s = (*this)[index];
  const size_t p = s.find(NameValueSeparator);
  return p == std::string::npos ? std::string() : s.substr(p + 1);
}

std::string TStringList::Text() const {
  size_t total = 0;
  for (const auto& s : strings_) total += s.size() + 1;
  std::string r;
  r.reserve(total);
  for (const auto& s : strings_) {
    r += s;
    r += '\n';
  }
  return r;
}

void TStringList::SetText(std::string_view text) {
  Clear();
  size_t start = 0;
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      Add(std::string(text.substr(start, i - start)));
      if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
      ++i;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < n) Add(std::string(text.substr(start)));
}

std::string TStringList::CommaText() const { return JoinDelimited(*this, ',', '"', false); }

void TStringList::SetCommaText(std::string_view text) { SplitDelimited(*this, text, ',', '"', false); }

std::string TStringList::DelimitedText() const { return JoinDelimited(*this, Delimiter, QuoteChar, StrictDelimiter); }

void TStringList::SetDelimitedText(std::string_view text) { SplitDelimited(*this, text, Delimiter, QuoteChar, StrictDelimiter); }

void TStringList::SetSorted(bool sorted) {
  if (sorted && !sorted_) {
    sorted_ = true;
    Sort();
  }
  sorted_ = sorted;
}

void TStringList::SetCaseSensitive(bool cs) {
  if (cs == caseSensitive_) return;
  caseSensitive_ = cs;
  if (sorted_) Sort();
}

namespace {

// Puts the items in the order of perm (perm[k] = old index of the new k-th item).
void ApplyOrder(std::vector<std::string>& strings, std::vector<intptr_t>& objects, const std::vector<int>& perm) {
  std::vector<std::string> ns;
  std::vector<intptr_t> no;
  ns.reserve(perm.size());
  no.reserve(perm.size());
  for (int k : perm) {
    ns.push_back(std::move(strings[static_cast<size_t>(k)]));
    no.push_back(objects[static_cast<size_t>(k)]);
  }
  strings.swap(ns);
  objects.swap(no);
}

}  // namespace

void TStringList::Sort() {
  std::vector<int> perm(strings_.size());
  std::iota(perm.begin(), perm.end(), 0);
  std::stable_sort(perm.begin(), perm.end(), [this](int a, int b) {
    return Compare(strings_[static_cast<size_t>(a)], strings_[static_cast<size_t>(b)]) < 0;
  });
  ApplyOrder(strings_, objects_, perm);
}

void TStringList::CustomSort(const std::function<int(const TStringList&, int, int)>& cmp) {
  // As in the class library, a sorted list keeps its own order.
  if (sorted_ || Count() < 2) return;
  // The comparer sees the list unchanged while the order is worked out; a merge sort stays
  // within bounds even when the comparer is inconsistent.
  std::vector<int> perm(strings_.size());
  std::iota(perm.begin(), perm.end(), 0);
  std::stable_sort(perm.begin(), perm.end(), [&](int a, int b) { return cmp(*this, a, b) < 0; });
  ApplyOrder(strings_, objects_, perm);
}

void TStringList::LoadFromFile(const std::string& path) {
  std::string data;
  int err = 0;
  platform_detail::ReadWholeFile(path, data, err);
  if (err) throw EFOpenError("Cannot open file \"" + path + "\". " + std::strerror(err));
  // A UTF-8 byte order mark is not part of the text.
  std::string_view text(data);
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  SetText(text);
}

void TStringList::SaveToFile(const std::string& path) const {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw EFCreateError("Cannot create file \"" + path + "\". " + std::strerror(errno));
  const std::string text = Text();
  if (!platform_detail::WriteAll(fd, text.data(), text.size())) {
    const int err = errno;
    ::close(fd);
    throw EFCreateError("Cannot create file \"" + path + "\". " + std::strerror(err));
  }
  if (::close(fd) != 0) throw EFCreateError("Cannot create file \"" + path + "\". " + std::strerror(errno));
}
