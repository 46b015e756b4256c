// A list of strings with the class library's semantics: case-insensitive look-ups by default,
// name=value pairs, comma and delimited texts, optional sorting with a duplicates rule, and an
// integer object per item.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exceptions.h"

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList {
 public:
  TStringList() = default;

  int Count() const { return static_cast<int>(strings_.size()); }
  bool Empty() const { return strings_.empty(); }
  // 0-based access; an index out of range raises EStringListError ("List index out of bounds (n)").
  const std::string& operator[](int index) const;
  const std::string& Strings(int index) const { return (*this)[index]; }
  void SetStrings(int index, const std::string& s);
  intptr_t Objects(int index) const;
  void SetObjects(int index, intptr_t obj);

  // Appends (or, when Sorted, inserts in order); returns the index. A sorted list with dupIgnore
  // returns the index of the existing entry; dupError raises EStringListError.
  int Add(const std::string& s);
  int AddObject(const std::string& s, intptr_t obj);
  void AddStrings(const TStringList& other);
  void Assign(const TStringList& other);
  // Inserts at index (0..Count); raises on a sorted list.
  void Insert(int index, const std::string& s);
  void InsertObject(int index, const std::string& s, intptr_t obj);
  void Delete(int index);
  void Clear();
  void Exchange(int a, int b);
  void Move(int from, int to);

  // First index of s (by the case rule) or -1. Uses binary search when Sorted.
  int IndexOf(std::string_view s) const;
  // First index whose name part equals name (by the case rule) or -1.
  int IndexOfName(std::string_view name) const;
  int IndexOfObject(intptr_t obj) const;
  // On a sorted list: true and the index when found; otherwise false and where it would go.
  bool Find(std::string_view s, int& index) const;

  // Name=Value pairs. Setting an empty value removes the entry; setting a value for a missing
  // name appends "name=value".
  std::string Values(std::string_view name) const;
  void SetValues(std::string_view name, std::string_view value);
  std::string Names(int index) const;           // the part before the separator ("" if none)
  std::string ValueFromIndex(int index) const;  // the part after it
  char NameValueSeparator = '=';

  // Lines joined with "\n", each line followed by one (so "" for an empty list). Setting splits
  // at CR, LF or CR LF; a final line break adds no empty line.
  std::string Text() const;
  void SetText(std::string_view text);
  // Items joined with ","; an item that is empty or holds a blank, a comma, a quote or a control
  // character is quoted with '"' (inner quotes doubled). Setting reads quoted items and treats
  // both commas and blanks as separators.
  std::string CommaText() const;
  void SetCommaText(std::string_view text);
  // As CommaText with Delimiter and QuoteChar; with StrictDelimiter only Delimiter separates
  // and items are quoted on output only when they hold the quote character or the delimiter
  // (or are the one empty item), so that every list reads back as it was written.
  std::string DelimitedText() const;
  void SetDelimitedText(std::string_view text);
  char Delimiter = ',';
  char QuoteChar = '"';
  bool StrictDelimiter = false;

  bool Sorted() const { return sorted_; }
  void SetSorted(bool sorted);  // sorting a list sorts it at once
  TDuplicates Duplicates = dupIgnore;
  bool CaseSensitive() const { return caseSensitive_; }
  void SetCaseSensitive(bool cs);  // re-sorts a sorted list
  void Sort();
  // Sorts by cmp(list, i, j) < 0, as the class library's CustomSort.
  void CustomSort(const std::function<int(const TStringList&, int, int)>& cmp);

  // Reads or writes the file as Text. LoadFromFile raises EFOpenError, SaveToFile EFCreateError.
  void LoadFromFile(const std::string& path);
  void SaveToFile(const std::string& path) const;

  // Range-for over the strings.
  auto begin() const { return strings_.begin(); }
  auto end() const { return strings_.end(); }

 private:
  int Compare(std::string_view a, std::string_view b) const;
  void CheckIndex(int index) const;

  std::vector<std::string> strings_;
  std::vector<intptr_t> objects_;  // parallel to strings_
  bool sorted_ = false;
  bool caseSensitive_ = false;
};
