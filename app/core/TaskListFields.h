// Field lists of the task list file's records. Each record's fields are listed once, in file
// order, by a Fields function over a field visitor: FieldWriter puts them into the file,
// FieldReader takes them out in the same order, and FieldSizer counts the fewest bytes a record
// takes (every string and table empty), which bounds the count of a table before it is read.
// The visitor's method names the stored width. A table is its count, then each record.
//
// A field that files of older versions lack is guarded by io.Stored(version): the writer always
// writes it, the reader and the sizer only for files of that version or later.
//
// The Fields functions live in namespace tasklist, where the visitors find them.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "app/core/TaskList.h"
#include "app/core/TaskListCodec.h"

namespace tasklist {

// A password or cookie in the secret store's protected form ("" when the store cannot protect
// it: the secret is then not kept rather than kept in the clear).
std::string ProtectForFile(const std::string& plain);

// An address whose login holds a password ("ftp://user:pass@host/...") keeps the password in the
// secret store's protected form, percent-escaped so that it holds no separator of the address:
// "ftp://user:svsec1%3A...@host/...". Without a password the address is stored as it is. A
// password that cannot be protected is not kept ("ftp://user@host/..."). UnprotectUrlFromFile
// turns the stored form back; an address written before passwords were protected (plain) comes
// back as it stands, one whose password does not read back loses only the password.
std::string ProtectUrlForFile(const std::string& url);
std::string UnprotectUrlFromFile(const std::string& stored);

template <typename S>
void WriteStrings(TBinWriter& w, const std::vector<S>& v) {
  w.U32(static_cast<uint32_t>(v.size()));
  for (const S& s : v) w.Str(s);
}

template <typename S = std::string>
std::vector<S> ReadStrings(TBinReader& r, const char* what) {
  uint32_t n = r.Count(2, what);
  std::vector<S> v;
  v.reserve(n);
  for (uint32_t i = 0; i < n; ++i) v.emplace_back(r.StrView());
  return v;
}

inline void WriteInts(TBinWriter& w, const std::vector<int32_t>& v) {
  w.U32(static_cast<uint32_t>(v.size()));
  for (int32_t x : v) w.I32(x);
}

inline std::vector<int32_t> ReadInts(TBinReader& r, const char* what) {
  uint32_t n = r.Count(4, what);
  std::vector<int32_t> v;
  v.reserve(n);
  for (uint32_t i = 0; i < n; ++i) v.push_back(r.I32());
  return v;
}

// A count kept beside its table never points past the table's end.
inline int32_t CountWithin(int32_t count, size_t tableSize) {
  if (count < 0) return 0;
  return static_cast<int32_t>(std::min<uint64_t>(static_cast<uint64_t>(count), tableSize));
}

template <typename R, typename T>
concept RecordOf = std::same_as<std::remove_const_t<R>, T>;

struct FieldWriter {
  TBinWriter& w;

  bool Stored(int) const { return true; }
  template <typename T> void U8(const T& v) { w.U8(v); }
  template <typename T> void I32(const T& v) { w.I32(v); }
  template <typename T> void I64(const T& v) { w.I64(v); }
  template <typename T> void F64(const T& v) { w.F64(v); }
  void Str(std::string_view v) { w.Str(v); }
  // A password or cookie: written in the secret store's protected form.
  void Secret(const std::string& v) { w.Str(ProtectForFile(v)); }
  // An address that may carry a password: see ProtectUrlForFile. One without a login ("@")
  // is written as it stands.
  template <typename S> void Url(const S& v) {
    const std::string_view u(v);
    if (u.find('@') == std::string_view::npos)
      w.Str(u);
    else
      w.Str(ProtectUrlForFile(std::string(u)));
  }
  template <typename S> void Strings(const std::vector<S>& v, const char*) { WriteStrings(w, v); }
  void Ints(const std::vector<int32_t>& v, const char*) { WriteInts(w, v); }
  template <typename T>
  void Table(const std::vector<T>& v, const char*) {
    w.U32(static_cast<uint32_t>(v.size()));
    for (const T& x : v) Fields(*this, x);
  }
  // The count kept beside a table, as 4 bytes or as 1 byte.
  template <typename T> void Count32(const T& v, size_t) { w.I32(v); }
  template <typename T> void Count8(const T& v, size_t) { w.U8(v); }
};

struct FieldSizer {
  size_t bytes = 0;
  int Version = kTaskListVersion;  // the format whose records are measured

  bool Stored(int since) const { return Version >= since; }
  template <typename T> void U8(const T&) { bytes += 1; }
  template <typename T> void I32(const T&) { bytes += 4; }
  template <typename T> void I64(const T&) { bytes += 8; }
  template <typename T> void F64(const T&) { bytes += 8; }
  template <typename S> void Str(const S&) { bytes += 2; }
  template <typename S> void Secret(const S&) { bytes += 2; }
  template <typename S> void Url(const S&) { bytes += 2; }
  template <typename V> void Strings(const V&, const char*) { bytes += 4; }
  template <typename V> void Ints(const V&, const char*) { bytes += 4; }
  template <typename V> void Table(const V&, const char*) { bytes += 4; }
  template <typename T> void Count32(const T&, size_t) { bytes += 4; }
  template <typename T> void Count8(const T&, size_t) { bytes += 1; }
};

// The fewest bytes one record of type T takes in a file of the given format.
template <typename T>
size_t MinRecordBytesOf(int version) {
  FieldSizer s;
  s.Version = version;
  const T empty{};
  Fields(s, empty);
  return s.bytes;
}

// The same for the current format.
template <typename T>
size_t MinRecordBytes() {
  static const size_t n = MinRecordBytesOf<T>(kTaskListVersion);
  return n;
}

struct FieldReader {
  TBinReader& r;
  int Version = kTaskListVersion;  // the format of the file being read

  bool Stored(int since) const { return Version >= since; }
  template <typename T> void U8(T& v) { v = r.U8(); }
  template <typename T> void I32(T& v) { v = r.I32(); }
  template <typename T> void I64(T& v) { v = r.I64(); }
  template <typename T> void F64(T& v) { v = r.F64(); }
  template <typename S> void Str(S& v) { v = r.StrView(); }
  // Still protected: turned back into plain text when the whole file has been read.
  template <typename S> void Secret(S& v) { v = r.Str(); }
  template <typename S> void Url(S& v) {
    const std::string_view u = r.StrView();
    if (u.find('@') == std::string_view::npos)
      v = u;  // no login, nothing protected in it
    else
      v = UnprotectUrlFromFile(std::string(u));
  }
  template <typename S> void Strings(std::vector<S>& v, const char* what) { v = ReadStrings<S>(r, what); }
  void Ints(std::vector<int32_t>& v, const char* what) { v = ReadInts(r, what); }
  template <typename T>
  void Table(std::vector<T>& v, const char* what) {
    uint32_t n = r.Count(MinRecordBytes<T>(), what);
    v.clear();
    v.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
      v.emplace_back();
      Fields(*this, v.back());
    }
  }
  template <typename T> void Count32(T& v, size_t tableSize) { v = CountWithin(r.I32(), tableSize); }
  template <typename T> void Count8(T& v, size_t tableSize) {
    v = static_cast<uint8_t>(CountWithin(r.U8(), tableSize));
  }
};

template <typename T>
void WriteRecord(TBinWriter& w, const T& x) {
  FieldWriter io{w};
  Fields(io, x);
}

template <typename T>
void ReadRecord(TBinReader& r, T& x, int version = kTaskListVersion) {
  FieldReader io{r, version};
  Fields(io, x);
}

template <typename T>
void WriteRecords(TBinWriter& w, const std::vector<T>& v) {
  FieldWriter io{w};
  io.Table(v, "");
}

template <typename T>
std::vector<T> ReadRecords(TBinReader& r, const char* what) {
  std::vector<T> v;
  FieldReader io{r};
  io.Table(v, what);
  return v;
}

}  // namespace tasklist
