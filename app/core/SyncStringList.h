// A string list that several threads use at once (the waiting queue, the running list, the list of
// running connections): every call takes a short internal lock, and readers get copies.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/StringList.h"

class TSyncStringList {
 public:
  TSyncStringList() = default;
  TSyncStringList(const TSyncStringList&) = delete;
  TSyncStringList& operator=(const TSyncStringList&) = delete;

  int Count() const;
  bool Empty() const { return Count() == 0; }
  // 0-based; an index out of range gives "".
  std::string operator[](int index) const;
  std::string Strings(int index) const { return (*this)[index]; }
  int Add(const std::string& s);
  // Adds s unless an equal entry exists; returns its index.
  int AddUnique(const std::string& s);
  // Inserts at index (clipped to 0..Count).
  void Insert(int index, const std::string& s);
  void Delete(int index);
  // First index of exactly s (case-sensitive), -1 when absent.
  int IndexOf(std::string_view s) const;
  bool Contains(std::string_view s) const { return IndexOf(s) >= 0; }
  // Removes the first entry equal to s; false when none.
  bool Remove(std::string_view s);
  // Removes every entry equal to s; returns how many.
  int RemoveAll(std::string_view s);
  void Clear();
  // Takes the first entry out; false when the list is empty.
  bool PopFront(std::string& out);
  std::vector<std::string> Snapshot() const;
  TStringList ToStringList() const;
  void Assign(const std::vector<std::string>& items);
  std::string Text() const;

 private:
  mutable std::mutex mu_;
  std::vector<std::string> items_;
};
