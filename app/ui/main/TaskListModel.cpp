#include "app/ui/main/TaskListModel.h"

#include <QColor>
#include <QMimeData>

#include <cstring>
#include <set>

#include "app/core/Categories.h"
#include "app/core/ProgramStart.h"
#include "app/core/TaskStore.h"
#include "app/ui/main/CategoryTreeRules.h"
#include "app/ui/main/TaskListTexts.h"

namespace {

QByteArray PackInts(const std::vector<int>& values) {
  QByteArray bytes;
  for (int v : values) {
    const int32_t x = v;
    bytes.append(reinterpret_cast<const char*>(&x), sizeof x);
  }
  return bytes;
}

std::vector<int> UnpackInts(const QByteArray& bytes) {
  std::vector<int> out;
  for (qsizetype k = 0; k + static_cast<qsizetype>(sizeof(int32_t)) <= bytes.size(); k += sizeof(int32_t)) {
    int32_t x = 0;
    std::memcpy(&x, bytes.constData() + k, sizeof x);
    out.push_back(x);
  }
  return out;
}

const QIcon* ImageOf(const std::vector<QIcon>& images, int index) {
  if (index < 0 || index >= static_cast<int>(images.size())) return nullptr;
  return &images[static_cast<size_t>(index)];
}

}  // namespace

std::vector<int> DraggedTasks(const QMimeData* data) {
  if (!data || !data->hasFormat(kTaskIndexMime)) return {};
  return UnpackInts(data->data(kTaskIndexMime));
}

int DraggedCategory(const QMimeData* data) {
  if (!data || !data->hasFormat(kCategoryMime)) return 0;
  const std::vector<int> v = UnpackInts(data->data(kCategoryMime));
  return v.empty() ? 0 : v.front();
}

// --- The task list ----------------------------------------------------------------------------------

TTaskListModel::TTaskListModel(QObject* parent) : QAbstractItemModel(parent) {}
TTaskListModel::~TTaskListModel() = default;

void TTaskListModel::SetImages(std::vector<QIcon> images) {
  images_ = std::move(images);
  RepaintAll();
}

TTaskListModel::TNode* TTaskListModel::NodeOf(const QModelIndex& index) const {
  return index.isValid() ? static_cast<TNode*>(index.internalPointer()) : const_cast<TNode*>(&root_);
}

QModelIndex TTaskListModel::IndexOf(TNode* node) const {
  if (!node || node == &root_) return {};
  return createIndex(node->Row, 0, node);
}

void TTaskListModel::Renumber(TNode& parent, size_t from) {
  for (size_t k = from; k < parent.Children.size(); ++k) parent.Children[k]->Row = static_cast<int>(k);
}

void TTaskListModel::Clear() {
  beginResetModel();
  root_.Children.clear();
  byTask_.clear();
  endResetModel();
}

void TTaskListModel::Fill(const std::vector<int>& tasks) {
  beginResetModel();
  root_.Children.clear();
  byTask_.clear();
  std::set<int> listed;
  std::vector<std::unique_ptr<TNode>> made;
  for (int i : tasks) {
    if (i <= 0 || !listed.insert(i).second) continue;
    auto n = std::make_unique<TNode>();
    n->Task = i;
    byTask_[i] = n.get();
    made.push_back(std::move(n));
  }
  for (auto& n : made) {
    // Below the group when the group is listed and the chain of groups does not lead back here.
    TNode* parent = &root_;
    const int p = ValidTaskIndex(n->Task) ? ParentTaskIndex(n->Task) : 0;
    if (p > 0 && p != n->Task && listed.count(p)) {
      std::set<int> chain{n->Task};
      int up = p;
      bool loops = false;
      while (up > 0 && listed.count(up)) {
        if (!chain.insert(up).second) {
          loops = true;
          break;
        }
        up = ParentTaskIndex(up);
      }
      if (!loops) parent = byTask_[p];
    }
    n->Parent = parent;
    n->Row = static_cast<int>(parent->Children.size());
    parent->Children.push_back(std::move(n));
  }
  endResetModel();
}

TTaskListModel::TNode* TTaskListModel::ParentNodeFor(int taskIndex) const {
  const int p = ValidTaskIndex(taskIndex) ? ParentTaskIndex(taskIndex) : 0;
  if (p > 0 && p != taskIndex) {
    auto it = byTask_.find(p);
    if (it != byTask_.end()) return it->second;
  }
  return const_cast<TNode*>(&root_);
}

QModelIndex TTaskListModel::AddTask(int taskIndex) {
  if (taskIndex <= 0) return {};
  auto it = byTask_.find(taskIndex);
  if (it != byTask_.end()) return IndexOf(it->second);
  TNode* parent = ParentNodeFor(taskIndex);
  const int row = static_cast<int>(parent->Children.size());
  beginInsertRows(IndexOf(parent), row, row);
  auto n = std::make_unique<TNode>();
  n->Task = taskIndex;
  n->Parent = parent;
  n->Row = row;
  TNode* raw = n.get();
  parent->Children.push_back(std::move(n));
  byTask_[taskIndex] = raw;
  endInsertRows();
  return IndexOf(raw);
}

void TTaskListModel::Forget(TNode* node) {
  for (auto& c : node->Children) Forget(c.get());
  byTask_.erase(node->Task);
}

bool TTaskListModel::RemoveTask(int taskIndex) {
  auto it = byTask_.find(taskIndex);
  if (it == byTask_.end()) return false;
  TNode* node = it->second;
  TNode* parent = node->Parent;
  const int row = node->Row;
  beginRemoveRows(IndexOf(parent), row, row);
  Forget(node);
  parent->Children.erase(parent->Children.begin() + row);
  Renumber(*parent, static_cast<size_t>(row));
  endRemoveRows();
  return true;
}

QModelIndex TTaskListModel::IndexOfTask(int taskIndex) const {
  auto it = byTask_.find(taskIndex);
  return it == byTask_.end() ? QModelIndex() : IndexOf(it->second);
}

int TTaskListModel::TaskAt(const QModelIndex& index) const {
  return index.isValid() ? NodeOf(index)->Task : 0;
}

std::vector<int> TTaskListModel::AllTasks() const {
  std::vector<int> out;
  std::vector<const TNode*> stack;
  for (auto it = root_.Children.rbegin(); it != root_.Children.rend(); ++it) stack.push_back(it->get());
  while (!stack.empty()) {
    const TNode* n = stack.back();
    stack.pop_back();
    out.push_back(n->Task);
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
  }
  return out;
}

void TTaskListModel::RepaintTask(int taskIndex) {
  auto it = byTask_.find(taskIndex);
  if (it == byTask_.end()) return;
  TNode* n = it->second;
  emit dataChanged(createIndex(n->Row, 0, n), createIndex(n->Row, kTaskListColumnCount - 1, n));
}

void TTaskListModel::RepaintAll() {
  if (root_.Children.empty()) return;
  // The view repaints what it shows of the range (the rows below groups with their groups).
  emit dataChanged(index(0, 0), index(static_cast<int>(root_.Children.size()) - 1, kTaskListColumnCount - 1));
}

QModelIndex TTaskListModel::index(int row, int column, const QModelIndex& parent) const {
  if (column < 0 || column >= kTaskListColumnCount || row < 0) return {};
  TNode* p = NodeOf(parent);
  if (row >= static_cast<int>(p->Children.size())) return {};
  return createIndex(row, column, p->Children[static_cast<size_t>(row)].get());
}

QModelIndex TTaskListModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  return IndexOf(NodeOf(child)->Parent);
}

int TTaskListModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() && parent.column() != 0) return 0;
  return static_cast<int>(NodeOf(parent)->Children.size());
}

int TTaskListModel::columnCount(const QModelIndex&) const { return kTaskListColumnCount; }

QVariant TTaskListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int i = NodeOf(index)->Task;
  if (role == kNodeDataRole) return i;
  // A node without a task, and every node while the program exits, shows nothing.
  if (i <= 0 || !ValidTaskIndex(i) || ExitInProgress == 1) return {};
  const DownTaskInfo& t = Task(i);
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole:
      return QString::fromStdString(TaskCellText(t, column));
    case Qt::DecorationRole:
      if (const QIcon* icon = ImageOf(images_, TaskCellImage(t, column))) return *icon;
      return {};
    case Qt::ForegroundRole:
      if (TaskTextIsRed(t)) return QColor(255, 0, 0);
      return {};
    case Qt::TextAlignmentRole:
      return TaskColumnRightAligned(column) ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                            : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default:
      return {};
  }
}

QVariant TTaskListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kTaskListColumnCount) return {};
  if (role == Qt::DisplayRole) return QString::fromUtf8(TaskColumnHeader(section));
  if (role == Qt::TextAlignmentRole)
    return TaskColumnRightAligned(section) ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                           : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
  return {};
}

Qt::ItemFlags TTaskListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
}

QStringList TTaskListModel::mimeTypes() const { return {kTaskIndexMime}; }

QMimeData* TTaskListModel::mimeData(const QModelIndexList& indexes) const {
  std::vector<int> tasks;
  std::set<int> seen;
  for (const QModelIndex& ix : indexes) {
    const int i = TaskAt(ix);
    if (i > 0 && seen.insert(i).second) tasks.push_back(i);
  }
  auto* data = new QMimeData;
  data->setData(kTaskIndexMime, PackInts(tasks));
  return data;
}

// --- The category tree ----------------------------------------------------------------------------

TCategoryTreeModel::TCategoryTreeModel(QObject* parent) : QAbstractItemModel(parent) {}
TCategoryTreeModel::~TCategoryTreeModel() = default;

void TCategoryTreeModel::SetImages(std::vector<QIcon> images) {
  images_ = std::move(images);
  RepaintAll();
}

TCategoryTreeModel::TNode* TCategoryTreeModel::NodeOf(const QModelIndex& index) const {
  return index.isValid() ? static_cast<TNode*>(index.internalPointer()) : const_cast<TNode*>(&root_);
}

QModelIndex TCategoryTreeModel::IndexOf(TNode* node) const {
  if (!node || node == &root_) return {};
  return createIndex(node->Row, 0, node);
}

void TCategoryTreeModel::Fill() {
  beginResetModel();
  root_.Children.clear();
  byPosition_.clear();
  std::vector<std::unique_ptr<TNode>> made;
  const int n = FileCategories.Count();
  for (int p = 1; p <= n; ++p) {
    if (FileCategories[p - 1].DeleteMark != 0) continue;
    auto node = std::make_unique<TNode>();
    node->Position = p;
    byPosition_[p] = node.get();
    made.push_back(std::move(node));
  }
  for (auto& node : made) {
    const VKFileCategory& r = FileCategories[node->Position - 1];
    TNode* parent = &root_;
    const int pp = r.ParentCategoryId != 0 ? CategoryIndexById(r.ParentCategoryId) : 0;
    if (pp > 0 && pp != node->Position && byPosition_.count(pp) && !CategoryLiesBelow(r.ParentCategoryId, r.CategoryId))
      parent = byPosition_[pp];
    node->Parent = parent;
    node->Row = static_cast<int>(parent->Children.size());
    parent->Children.push_back(std::move(node));
  }
  endResetModel();
}

int TCategoryTreeModel::PositionAt(const QModelIndex& index) const {
  return index.isValid() ? NodeOf(index)->Position : 0;
}

QModelIndex TCategoryTreeModel::IndexOfPosition(int position) const {
  auto it = byPosition_.find(position);
  return it == byPosition_.end() ? QModelIndex() : IndexOf(it->second);
}

void TCategoryTreeModel::SetExpanded(const QModelIndex& index, bool expanded) {
  if (!index.isValid()) return;
  TNode* n = NodeOf(index);
  if (n->Expanded == expanded) return;
  n->Expanded = expanded;
  emit dataChanged(index, index, {Qt::DecorationRole});
}

void TCategoryTreeModel::RepaintAll() {
  if (!root_.Children.empty()) emit dataChanged(index(0, 0), index(static_cast<int>(root_.Children.size()) - 1, 0));
}

QModelIndex TCategoryTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0) return {};
  TNode* p = NodeOf(parent);
  if (row >= static_cast<int>(p->Children.size())) return {};
  return createIndex(row, 0, p->Children[static_cast<size_t>(row)].get());
}

QModelIndex TCategoryTreeModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  return IndexOf(NodeOf(child)->Parent);
}

int TCategoryTreeModel::rowCount(const QModelIndex& parent) const {
  return static_cast<int>(NodeOf(parent)->Children.size());
}

int TCategoryTreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant TCategoryTreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const TNode* n = NodeOf(index);
  if (role == kNodeDataRole) return n->Position;
  if (ExitInProgress == 1) return {};
  const VKFileCategory* r = CategoryAt(n->Position);
  switch (role) {
    case Qt::DisplayRole:
      return r ? QString::fromStdString(CategoryNodeText(*r)) : QVariant();
    case Qt::DecorationRole:
      if (const QIcon* icon = ImageOf(images_, CategoryImageIndex(r, n->Expanded))) return *icon;
      return {};
    case Qt::ToolTipRole: {
      const std::string hint = r ? CategoryHint(*r) : std::string();
      return hint.empty() ? QVariant() : QVariant(QString::fromStdString(hint));
    }
    default:
      return {};
  }
}

QVariant TCategoryTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && section == 0 && role == Qt::DisplayRole) return QStringLiteral("Category Tree");
  return {};
}

Qt::ItemFlags TCategoryTreeModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDropEnabled;
  if (!CategoryDragIsManual(CategoryAt(NodeOf(index)->Position))) f |= Qt::ItemIsDragEnabled;
  return f;
}

QStringList TCategoryTreeModel::mimeTypes() const { return {kTaskIndexMime, kCategoryMime}; }

QMimeData* TCategoryTreeModel::mimeData(const QModelIndexList& indexes) const {
  if (DragStarted) DragStarted();
  auto* data = new QMimeData;
  const int p = indexes.isEmpty() ? 0 : PositionAt(indexes.first());
  data->setData(kCategoryMime, PackInts({p}));
  return data;
}

bool TCategoryTreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                         const QModelIndex& parent) const {
  // Only a drop onto a node counts, never between two.
  if (row != -1 || !parent.isValid() || !CanDrop) return false;
  return CanDrop(data, PositionAt(parent));
}

bool TCategoryTreeModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                      const QModelIndex& parent) {
  if (!canDropMimeData(data, action, row, column, parent) || !Drop) return false;
  Drop(data, PositionAt(parent));
  // The tree itself moves nothing: the drop handler rebuilds what changed.
  return false;
}
