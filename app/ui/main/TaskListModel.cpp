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

// --- The shared tree -------------------------------------------------------------------------------

TNodeTreeModel::TNodeTreeModel(int columns, QObject* parent) : QAbstractItemModel(parent), columns_(columns) {}
TNodeTreeModel::~TNodeTreeModel() = default;

TNodeTreeModel::TNode* TNodeTreeModel::NodeOf(const QModelIndex& index) const {
  return index.isValid() ? static_cast<TNode*>(index.internalPointer()) : const_cast<TNode*>(&root_);
}

QModelIndex TNodeTreeModel::IndexOf(TNode* node) const {
  if (!node || node == &root_) return {};
  return createIndex(node->Row, 0, node);
}

TNodeTreeModel::TNode* TNodeTreeModel::Find(int data) const {
  auto it = byData_.find(data);
  return it == byData_.end() ? nullptr : it->second;
}

void TNodeTreeModel::Rebuild(const std::vector<int>& data, const std::function<TNode*(int)>& parentOf) {
  beginResetModel();
  root_.Children.clear();
  byData_.clear();
  std::vector<std::unique_ptr<TNode>> made;
  for (int d : data) {
    if (byData_.count(d)) continue;
    auto n = std::make_unique<TNode>();
    n->Data = d;
    byData_[d] = n.get();
    made.push_back(std::move(n));
  }
  for (auto& n : made) {
    TNode* parent = parentOf ? parentOf(n->Data) : nullptr;
    if (!parent) parent = &root_;
    n->Parent = parent;
    n->Row = static_cast<int>(parent->Children.size());
    parent->Children.push_back(std::move(n));
  }
  endResetModel();
}

TNodeTreeModel::TNode* TNodeTreeModel::Insert(TNode* parent, int data) {
  if (!parent) parent = &root_;
  const int row = static_cast<int>(parent->Children.size());
  beginInsertRows(IndexOf(parent), row, row);
  auto n = std::make_unique<TNode>();
  n->Data = data;
  n->Parent = parent;
  n->Row = row;
  TNode* raw = n.get();
  parent->Children.push_back(std::move(n));
  byData_[data] = raw;
  endInsertRows();
  return raw;
}

void TNodeTreeModel::Forget(TNode* node) {
  for (auto& c : node->Children) Forget(c.get());
  byData_.erase(node->Data);
}

void TNodeTreeModel::Remove(TNode* node) {
  TNode* parent = node->Parent;
  const int row = node->Row;
  beginRemoveRows(IndexOf(parent), row, row);
  Forget(node);
  parent->Children.erase(parent->Children.begin() + row);
  for (size_t k = static_cast<size_t>(row); k < parent->Children.size(); ++k)
    parent->Children[k]->Row = static_cast<int>(k);
  endRemoveRows();
}

void TNodeTreeModel::SetImages(std::vector<QIcon> images) {
  images_ = std::move(images);
  RepaintAll();
}

const QIcon* TNodeTreeModel::Image(int index) const {
  if (index < 0 || index >= static_cast<int>(images_.size())) return nullptr;
  return &images_[static_cast<size_t>(index)];
}

void TNodeTreeModel::RepaintAll() {
  if (root_.Children.empty()) return;
  emit dataChanged(index(0, 0), index(static_cast<int>(root_.Children.size()) - 1, columns_ - 1));
}

std::vector<int> TNodeTreeModel::AllData() const {
  std::vector<int> out;
  std::vector<const TNode*> stack;
  for (auto it = root_.Children.rbegin(); it != root_.Children.rend(); ++it) stack.push_back(it->get());
  while (!stack.empty()) {
    const TNode* n = stack.back();
    stack.pop_back();
    out.push_back(n->Data);
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
  }
  return out;
}

QModelIndex TNodeTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column < 0 || column >= columns_ || row < 0) return {};
  TNode* p = NodeOf(parent);
  if (row >= static_cast<int>(p->Children.size())) return {};
  return createIndex(row, column, p->Children[static_cast<size_t>(row)].get());
}

QModelIndex TNodeTreeModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  return IndexOf(NodeOf(child)->Parent);
}

int TNodeTreeModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() && parent.column() != 0) return 0;
  return static_cast<int>(NodeOf(parent)->Children.size());
}

int TNodeTreeModel::columnCount(const QModelIndex&) const { return columns_; }

// --- The task list ----------------------------------------------------------------------------------

TTaskListModel::TTaskListModel(QObject* parent) : TNodeTreeModel(kTaskListColumnCount, parent) {}
TTaskListModel::~TTaskListModel() = default;

void TTaskListModel::Clear() { Rebuild({}, nullptr); }

void TTaskListModel::Fill(const std::vector<int>& tasks) {
  std::vector<int> listed;
  for (int i : tasks)
    if (i > 0) listed.push_back(i);
  const std::set<int> in(listed.begin(), listed.end());
  Rebuild(listed, [&](int task) -> TNode* {
    // Below the group when the group is listed and the chain of groups does not lead back here.
    const int p = ValidTaskIndex(task) ? ParentTaskIndex(task) : 0;
    if (p <= 0 || p == task || !in.count(p)) return nullptr;
    std::set<int> chain{task};
    for (int up = p; up > 0 && in.count(up); up = ParentTaskIndex(up))
      if (!chain.insert(up).second) return nullptr;
    return Find(p);
  });
}

QModelIndex TTaskListModel::AddTask(int taskIndex) {
  if (taskIndex <= 0) return {};
  if (TNode* n = Find(taskIndex)) return IndexOf(n);
  const int p = ValidTaskIndex(taskIndex) ? ParentTaskIndex(taskIndex) : 0;
  TNode* parent = p > 0 && p != taskIndex ? Find(p) : nullptr;
  return IndexOf(Insert(parent, taskIndex));
}

bool TTaskListModel::RemoveTask(int taskIndex) {
  TNode* n = Find(taskIndex);
  if (!n) return false;
  Remove(n);
  return true;
}

QModelIndex TTaskListModel::IndexOfTask(int taskIndex) const { return IndexOf(Find(taskIndex)); }

int TTaskListModel::TaskAt(const QModelIndex& index) const { return index.isValid() ? NodeOf(index)->Data : 0; }

std::vector<int> TTaskListModel::AllTasks() const { return AllData(); }

void TTaskListModel::RepaintTask(int taskIndex) {
  TNode* n = Find(taskIndex);
  if (!n) return;
  emit dataChanged(createIndex(n->Row, 0, n), createIndex(n->Row, kTaskListColumnCount - 1, n));
}

QVariant TTaskListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int i = NodeOf(index)->Data;
  if (role == kNodeDataRole) return i;
  // A node without a task, and every node once the exit has stopped the engine, shows nothing.
  // While the exit question is open the program still runs: the rows keep their texts.
  if (i <= 0 || !ValidTaskIndex(i) || ProgramExiting) return {};
  const DownTaskInfo& t = Task(i);
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole:
      return QString::fromStdString(TaskCellText(t, column));
    case Qt::DecorationRole:
      if (const QIcon* icon = Image(TaskCellImage(t, column))) return *icon;
      return {};
    case Qt::ForegroundRole:
      if (TaskTextIsRed(t)) return QColor(255, 0, 0);
      return {};
    case Qt::TextAlignmentRole:
      return TaskColumnRightAligned(column) ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                            : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ToolTipRole:
      // A conversion that failed names its reason, which the narrow column cuts: the hint shows
      // it whole.
      if (column == tcConvert && (t.ConvertState == 3 || t.ConvertState == 4) && !t.ConvertText.empty())
        return QString::fromStdString(TaskConvertColumnText(t));
      return {};
    default:
      return {};
  }
}

QVariant TTaskListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kTaskListColumnCount) return {};
  if (role == Qt::DisplayRole) {
    auto it = headers_.find(section);
    return it != headers_.end() ? it->second : QString::fromUtf8(TaskColumnHeader(section));
  }
  if (role == Qt::TextAlignmentRole)
    return TaskColumnRightAligned(section) ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                           : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
  return {};
}

void TTaskListModel::SetColumnHeader(int column, const QString& text) {
  if (column < 0 || column >= kTaskListColumnCount) return;
  headers_[column] = text;
  emit headerDataChanged(Qt::Horizontal, column, column);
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

TCategoryTreeModel::TCategoryTreeModel(QObject* parent) : TNodeTreeModel(1, parent) {}
TCategoryTreeModel::~TCategoryTreeModel() = default;

void TCategoryTreeModel::Fill() {
  std::vector<int> positions;
  const int n = FileCategories.Count();
  for (int p = 1; p <= n; ++p)
    if (FileCategories[p - 1].DeleteMark == 0) positions.push_back(p);
  Rebuild(positions, [&](int position) -> TNode* {
    // Below the parent record; at the top when it is missing or the chain of parents loops.
    const VKFileCategory& r = FileCategories[position - 1];
    const int pp = r.ParentCategoryId != 0 ? CategoryIndexById(r.ParentCategoryId) : 0;
    if (pp <= 0 || pp == position || CategoryLiesBelow(r.ParentCategoryId, r.CategoryId)) return nullptr;
    return Find(pp);
  });
}

int TCategoryTreeModel::PositionAt(const QModelIndex& index) const { return index.isValid() ? NodeOf(index)->Data : 0; }

QModelIndex TCategoryTreeModel::IndexOfPosition(int position) const { return IndexOf(Find(position)); }

void TCategoryTreeModel::SetExpanded(const QModelIndex& index, bool expanded) {
  if (!index.isValid()) return;
  TNode* n = NodeOf(index);
  if (n->Expanded == expanded) return;
  n->Expanded = expanded;
  emit dataChanged(index, index, {Qt::DecorationRole});
}

QVariant TCategoryTreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const TNode* n = NodeOf(index);
  if (role == kNodeDataRole) return n->Data;
  if (ProgramExiting) return {};
  const VKFileCategory* r = CategoryAt(n->Data);
  switch (role) {
    case Qt::DisplayRole:
      return r ? QString::fromStdString(CategoryNodeText(*r)) : QVariant();
    case Qt::DecorationRole:
      if (const QIcon* icon = Image(CategoryImageIndex(r, n->Expanded))) return *icon;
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
  if (!CategoryDragIsManual(CategoryAt(NodeOf(index)->Data))) f |= Qt::ItemIsDragEnabled;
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
