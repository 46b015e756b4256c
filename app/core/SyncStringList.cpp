#include "app/core/SyncStringList.h"

#include <algorithm>

int TSyncStringList::Count() const {
  std::lock_guard<std::mutex> g(mu_);
  return static_cast<int>(items_.size());
}

std::string TSyncStringList::operator[](int index) const {
  std::lock_guard<std::mutex> g(mu_);
  if (index < 0 || index >= static_cast<int>(items_.size())) return {};
  return items_[index];
}

int TSyncStringList::Add(const std::string& s) {
  std::lock_guard<std::mutex> g(mu_);
  items_.push_back(s);
  return static_cast<int>(items_.size()) - 1;
}

int TSyncStringList::AddUnique(const std::string& s) {
  std::lock_guard<std::mutex> g(mu_);
  auto it = std::find(items_.begin(), items_.end(), s);
  if (it != items_.end()) return static_cast<int>(it - items_.begin());
  items_.push_back(s);
  return static_cast<int>(items_.size()) - 1;
}

void TSyncStringList::Insert(int index, const std::string& s) {
  std::lock_guard<std::mutex> g(mu_);
  index = std::clamp(index, 0, static_cast<int>(items_.size()));
  items_.insert(items_.begin() + index, s);
}

void TSyncStringList::Delete(int index) {
  std::lock_guard<std::mutex> g(mu_);
  if (index < 0 || index >= static_cast<int>(items_.size())) return;
  items_.erase(items_.begin() + index);
}

int TSyncStringList::IndexOf(std::string_view s) const {
  std::lock_guard<std::mutex> g(mu_);
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i] == s) return static_cast<int>(i);
  return -1;
}

bool TSyncStringList::Remove(std::string_view s) {
  std::lock_guard<std::mutex> g(mu_);
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i] == s) {
      items_.erase(items_.begin() + i);
      return true;
    }
  }
  return false;
}

int TSyncStringList::RemoveAll(std::string_view s) {
  std::lock_guard<std::mutex> g(mu_);
  auto old = items_.size();
  items_.erase(std::remove(items_.begin(), items_.end(), s), items_.end());
  return static_cast<int>(old - items_.size());
}

void TSyncStringList::Clear() {
  std::lock_guard<std::mutex> g(mu_);
  items_.clear();
}

bool TSyncStringList::PopFront(std::string& out) {
  std::lock_guard<std::mutex> g(mu_);
  if (items_.empty()) return false;
  out = items_.front();
  items_.erase(items_.begin());
  return true;
}

std::vector<std::string> TSyncStringList::Snapshot() const {
  std::lock_guard<std::mutex> g(mu_);
  return items_;
}

TStringList TSyncStringList::ToStringList() const {
  TStringList l;
  for (const auto& s : Snapshot()) l.Add(s);
  return l;
}

void TSyncStringList::Assign(const std::vector<std::string>& items) {
  std::lock_guard<std::mutex> g(mu_);
  items_ = items;
}

std::string TSyncStringList::Text() const {
  std::string t;
  for (const auto& s : Snapshot()) {
    t += s;
    t += '\n';
  }
  return t;
}
