// A text field of a record that a large list holds many of: the room of one pointer in the record
// (std::string takes four), nothing more while empty, and one block of its length, its characters
// and a closing NUL otherwise. Most texts of a task record stay empty, so a list of 100,000 tasks
// is a few hundred bytes smaller per task. The block starts with the length: one byte below 255,
// else the byte 255 and four bytes. Blocks of up to 256 bytes come from a pool of 8-byte steps,
// which keeps no size of its own beside them (a malloc block costs up to 24 bytes more, and
// a task list holds millions of texts).
//
// It reads like the std::string it stands for: it converts to std::string and std::string_view,
// compares with either, joins with + into a std::string, and offers the std::string members the
// program uses (the searching ones through string_view, the changing ones by building the new
// text). A change replaces the block, so a pointer taken from c_str() lasts only until then.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <compare>
#include <functional>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

class TText;

// The blocks of texts: bytes as given (TText frees with the size it allocated). Any thread.
char* TextBlockAlloc(size_t bytes);
void TextBlockFree(char* block, size_t bytes) noexcept;

// While one lives on a thread, the blocks that thread makes are cut from memory of its own,
// without the lock that the pool's other users share: threads that build many texts at once
// (the loaders of a task list) do not wait for each other. Blocks so made may be freed by any
// thread, as any other; what is left of its memory goes to the pool when the arena ends. One
// arena per thread at a time; it belongs to the thread that made it.
class TTextArena {
 public:
  TTextArena();
  ~TTextArena();
  TTextArena(const TTextArena&) = delete;
  TTextArena& operator=(const TTextArena&) = delete;
};

// Anything that reads as a text, other than TText itself.
template <typename S>
concept TextLike = !std::is_same_v<std::remove_cvref_t<S>, TText> &&
                   std::is_convertible_v<const S&, std::string_view>;

class TText {
 public:
  using value_type = char;
  using size_type = size_t;
  using const_iterator = const char*;
  using iterator = char*;
  static constexpr size_t npos = std::string::npos;

  TText() noexcept = default;
  TText(std::string_view s) { Assign(s); }  // NOLINT: implicit, as a std::string field takes texts
  TText(const std::string& s) { Assign(s); }  // NOLINT
  TText(const char* s) { Assign(s ? std::string_view(s) : std::string_view()); }  // NOLINT
  TText(const TText& o) { Assign(o.view()); }
  TText(TText&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ~TText() { Release(p_); }

  TText& operator=(const TText& o) {
    if (this != &o) Assign(o.view());
    return *this;
  }
  TText& operator=(TText&& o) noexcept {
    if (this != &o) {
      Release(p_);
      p_ = std::exchange(o.p_, nullptr);
    }
    return *this;
  }
  TText& operator=(std::string_view s) {
    Assign(s);
    return *this;
  }
  TText& operator=(const std::string& s) { return *this = std::string_view(s); }
  TText& operator=(const char* s) { return *this = (s ? std::string_view(s) : std::string_view()); }
  TText& operator=(char c) { return *this = std::string_view(&c, 1); }

  // --- Reading ---
  std::string_view view() const noexcept { return p_ ? std::string_view(Chars(), Length()) : std::string_view(); }
  std::string str() const { return std::string(view()); }
  operator std::string_view() const noexcept { return view(); }  // NOLINT
  operator std::string() const { return str(); }                 // NOLINT

  size_t size() const noexcept { return p_ ? Length() : 0; }
  size_t length() const noexcept { return size(); }
  bool empty() const noexcept { return p_ == nullptr; }
  const char* c_str() const noexcept { return p_ ? Chars() : ""; }
  const char* data() const noexcept { return c_str(); }
  char* data() noexcept { return p_ ? Chars() : const_cast<char*>(""); }
  char operator[](size_t k) const noexcept { return c_str()[k]; }
  char& operator[](size_t k) noexcept { return data()[k]; }
  char at(size_t k) const { return view().at(k); }
  char front() const noexcept { return c_str()[0]; }
  char back() const noexcept { return c_str()[size() - 1]; }
  const char* begin() const noexcept { return c_str(); }
  const char* end() const noexcept { return c_str() + size(); }
  char* begin() noexcept { return data(); }
  char* end() noexcept { return data() + size(); }

  template <typename... A> size_t find(A&&... a) const { return view().find(std::forward<A>(a)...); }
  template <typename... A> size_t rfind(A&&... a) const { return view().rfind(std::forward<A>(a)...); }
  template <typename... A> size_t find_first_of(A&&... a) const { return view().find_first_of(std::forward<A>(a)...); }
  template <typename... A> size_t find_last_of(A&&... a) const { return view().find_last_of(std::forward<A>(a)...); }
  template <typename... A> size_t find_first_not_of(A&&... a) const {
    return view().find_first_not_of(std::forward<A>(a)...);
  }
  template <typename... A> size_t find_last_not_of(A&&... a) const {
    return view().find_last_not_of(std::forward<A>(a)...);
  }
  template <typename... A> int compare(A&&... a) const { return view().compare(std::forward<A>(a)...); }
  template <typename A> bool starts_with(A&& a) const { return view().starts_with(std::forward<A>(a)); }
  template <typename A> bool ends_with(A&& a) const { return view().ends_with(std::forward<A>(a)); }
  std::string substr(size_t pos = 0, size_t n = npos) const { return std::string(view().substr(pos, n)); }

  // --- Changing ---
  void clear() noexcept {
    Release(p_);
    p_ = nullptr;
  }
  void swap(TText& o) noexcept { std::swap(p_, o.p_); }
  // Builds the new text as a std::string: for the changes that are not plain appends.
  template <typename F>
  TText& Edit(F&& change) {
    std::string s = str();
    change(s);
    Assign(s);
    return *this;
  }
  TText& operator+=(std::string_view s) { return Append(s); }
  TText& operator+=(const std::string& s) { return Append(s); }
  TText& operator+=(const char* s) { return Append(s); }
  TText& operator+=(const TText& s) { return Append(s.view()); }
  TText& operator+=(char c) { return Append(std::string_view(&c, 1)); }
  void push_back(char c) { Append(std::string_view(&c, 1)); }
  template <typename... A> TText& append(A&&... a) {
    return Edit([&](std::string& s) { s.append(std::forward<A>(a)...); });
  }
  template <typename... A> TText& assign(A&&... a) {
    return Edit([&](std::string& s) { s.assign(std::forward<A>(a)...); });
  }
  template <typename... A> TText& insert(A&&... a) {
    return Edit([&](std::string& s) { s.insert(std::forward<A>(a)...); });
  }
  template <typename... A> TText& erase(A&&... a) {
    return Edit([&](std::string& s) { s.erase(std::forward<A>(a)...); });
  }
  template <typename... A> TText& replace(A&&... a) {
    return Edit([&](std::string& s) { s.replace(std::forward<A>(a)...); });
  }
  void resize(size_t n, char c = '\0') {
    Edit([&](std::string& s) { s.resize(n, c); });
  }
  void pop_back() { resize(size() - 1); }

  // --- Comparing and joining ---
  friend bool operator==(const TText& a, const TText& b) noexcept { return a.view() == b.view(); }
  template <TextLike S>
  friend bool operator==(const TText& a, const S& b) noexcept {
    return a.view() == std::string_view(b);
  }
  friend std::strong_ordering operator<=>(const TText& a, const TText& b) noexcept { return a.view() <=> b.view(); }
  template <TextLike S>
  friend std::strong_ordering operator<=>(const TText& a, const S& b) noexcept {
    return a.view() <=> std::string_view(b);
  }
  friend std::string operator+(const TText& a, const TText& b) { return Join(a.view(), b.view()); }
  template <TextLike S>
  friend std::string operator+(const TText& a, const S& b) {
    return Join(a.view(), std::string_view(b));
  }
  template <TextLike S>
  friend std::string operator+(const S& a, const TText& b) {
    return Join(std::string_view(a), b.view());
  }
  friend std::string operator+(const TText& a, char b) { return Join(a.view(), std::string_view(&b, 1)); }
  friend std::string operator+(char a, const TText& b) { return Join(std::string_view(&a, 1), b.view()); }
  friend std::ostream& operator<<(std::ostream& os, const TText& t) { return os << t.view(); }

 private:
  static constexpr uint8_t kLongMark = 255;
  static constexpr size_t kLongHead = 1 + sizeof(uint32_t);

  static size_t HeadOf(size_t n) noexcept { return n < kLongMark ? 1 : kLongHead; }
  size_t Length() const noexcept {
    const uint8_t first = static_cast<uint8_t>(p_[0]);
    if (first != kLongMark) return first;
    uint32_t n;
    std::memcpy(&n, p_ + 1, sizeof n);
    return n;
  }
  char* Chars() const noexcept { return p_ + (static_cast<uint8_t>(p_[0]) == kLongMark ? kLongHead : 1); }
  // The new block is made before the old one goes: s may lie in it.
  void Assign(std::string_view s) {
    char* block = Make(s.size());
    if (block) std::memcpy(block + HeadOf(s.size()), s.data(), s.size());
    Release(p_);
    p_ = block;
  }
  TText& Append(std::string_view s) {
    if (s.empty()) return *this;
    const size_t old = size();
    const size_t n = old + s.size();
    char* block = Make(n);
    char* chars = block + HeadOf(n);
    if (old) std::memcpy(chars, Chars(), old);
    std::memcpy(chars + old, s.data(), s.size());
    Release(p_);
    p_ = block;
    return *this;
  }
  // A block for n characters with its length and closing NUL set; nullptr for the empty text.
  static char* Make(size_t n) {
    if (n == 0) return nullptr;
    if (n > UINT32_MAX - kLongHead - 1) throw std::length_error("text too long");
    const size_t head = HeadOf(n);
    char* block = TextBlockAlloc(head + n + 1);
    if (head == 1) {
      block[0] = static_cast<char>(n);
    } else {
      block[0] = static_cast<char>(kLongMark);
      const uint32_t len = static_cast<uint32_t>(n);
      std::memcpy(block + 1, &len, sizeof len);
    }
    block[head + n] = '\0';
    return block;
  }
  static void Release(char* block) noexcept {
    if (!block) return;
    const uint8_t first = static_cast<uint8_t>(block[0]);
    size_t n = first;
    if (first == kLongMark) {
      uint32_t len;
      std::memcpy(&len, block + 1, sizeof len);
      n = len;
    }
    TextBlockFree(block, HeadOf(n) + n + 1);
  }
  static std::string Join(std::string_view a, std::string_view b) {
    std::string s;
    s.reserve(a.size() + b.size());
    s.append(a).append(b);
    return s;
  }

  char* p_ = nullptr;
};

template <>
struct std::hash<TText> {
  size_t operator()(const TText& t) const noexcept { return std::hash<std::string_view>()(t.view()); }
};
