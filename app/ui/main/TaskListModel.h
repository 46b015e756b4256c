// The models behind the main window's two trees. Both own no task or category data: a node holds
// one integer (a 1-based task index, or the 1-based position of a category record), and every
// text, icon and colour is computed from the record when the view asks for it (TaskListTexts,
// CategoryTreeRules). Only the rows that the view paints are asked for, so long lists stay fast.
#pragma once

#include <QAbstractItemModel>
#include <QIcon>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

// The role that gives a node's integer (task index or category position).
constexpr int kNodeDataRole = Qt::UserRole;  // kCategoryPositionRole of the main window too
// The mime type of task indexes dragged from the task list (native-endian int32 each).
constexpr const char* kTaskIndexMime = "application/x-strevant-task-indexes";
// The mime type of a category position dragged within the category tree.
constexpr const char* kCategoryMime = "application/x-strevant-category";

// What both models share: a tree of nodes that each hold one integer, reached by it.
class TNodeTreeModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  explicit TNodeTreeModel(int columns, QObject* parent = nullptr);
  ~TNodeTreeModel() override;

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;

  // The image list of the nodes (index = the image index the rules give).
  void SetImages(std::vector<QIcon> images);
  // Announces that every cell of the top level changed (the view repaints what it shows).
  void RepaintAll();

 protected:
  struct TNode {
    int Data = 0;
    TNode* Parent = nullptr;
    int Row = 0;
    bool Expanded = false;
    std::vector<std::unique_ptr<TNode>> Children;
  };
  TNode* NodeOf(const QModelIndex& index) const;
  QModelIndex IndexOf(TNode* node) const;
  // The node holding the integer; nullptr when none.
  TNode* Find(int data) const;
  // Replaces every node: one per integer (each once), below the node of parentOf(integer) when
  // that is listed too, else at the top.
  void Rebuild(const std::vector<int>& data, const std::function<TNode*(int data)>& parentOf);
  // Appends one node below parent; removes a node with everything below it.
  TNode* Insert(TNode* parent, int data);
  void Remove(TNode* node);
  std::vector<int> AllData() const;
  // The image at the index; nullptr where the list has none.
  const QIcon* Image(int index) const;

  TNode root_;
  std::unordered_map<int, TNode*> byData_;

 private:
  void Forget(TNode* node);
  int columns_;
  std::vector<QIcon> images_;
};

// --- The task list ----------------------------------------------------------------------------
class TTaskListModel : public TNodeTreeModel {
  Q_OBJECT

 public:
  explicit TTaskListModel(QObject* parent = nullptr);
  ~TTaskListModel() override;

  // Replaces every node: the tasks in order; a task whose group is listed too goes below it.
  void Fill(const std::vector<int>& tasks);
  void Clear();
  // Adds a node for the task (below its group's node when that is listed); nothing when it has one.
  QModelIndex AddTask(int taskIndex);
  // Removes the task's node (its children go with it); false when it has none.
  bool RemoveTask(int taskIndex);
  // The task's node; invalid when none.
  QModelIndex IndexOfTask(int taskIndex) const;
  int TaskAt(const QModelIndex& index) const;
  // Every task of the tree, in tree order (depth first).
  std::vector<int> AllTasks() const;
  // Repaints the task's row (RepaintAll: every row).
  void RepaintTask(int taskIndex);
  int NodeCount() const { return static_cast<int>(byData_.size()); }
  // The header text the edition's look gives a column in place of the form's own.
  void SetColumnHeader(int column, const QString& text);

  // QAbstractItemModel
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }

 private:
  std::unordered_map<int, QString> headers_;
};

// --- The category tree --------------------------------------------------------------------------
class TCategoryTreeModel : public TNodeTreeModel {
  Q_OBJECT

 public:
  explicit TCategoryTreeModel(QObject* parent = nullptr);
  ~TCategoryTreeModel() override;

  // Rebuilds the tree from FileCategories (deleted records left out; a record whose parent is
  // missing, or whose parent chain loops, goes to the top level).
  void Fill();
  int PositionAt(const QModelIndex& index) const;
  QModelIndex IndexOfPosition(int position) const;
  // The view tells the model which nodes are open (user categories show another icon then).
  void SetExpanded(const QModelIndex& index, bool expanded);

  // A drag of a node begins (the tree's start drag).
  std::function<void()> DragStarted;
  // Drops are judged and carried out by the window: these tell it what arrives where.
  std::function<bool(const QMimeData* data, int targetPosition)> CanDrop;
  std::function<bool(const QMimeData* data, int targetPosition)> Drop;

  // QAbstractItemModel
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                       const QModelIndex& parent) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;
  Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
  Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
};

// Task indexes carried by a drag from the task list; empty when the data holds none.
std::vector<int> DraggedTasks(const QMimeData* data);
// The category position carried by a drag within the category tree; 0 when none.
int DraggedCategory(const QMimeData* data);
