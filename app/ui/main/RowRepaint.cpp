#include "app/ui/main/RowRepaint.h"

#include <QColor>
#include <QHeaderView>
#include <QIcon>
#include <QTreeView>

namespace {

uint64_t Mix(uint64_t h, uint64_t v) {
  // 64-bit FNV-style step over a well-spread value.
  h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h * 0x100000001b3ull;
}

}  // namespace

std::vector<QModelIndex> TRowRepaint::VisibleRows(const QTreeView& view) {
  std::vector<QModelIndex> rows;
  if (!view.model() || !view.isVisible()) return rows;
  const int height = view.viewport()->height();
  for (QModelIndex ix = view.indexAt(QPoint(0, 0)); ix.isValid(); ix = view.indexBelow(ix)) {
    if (view.visualRect(ix).top() >= height) break;
    rows.push_back(ix.siblingAtColumn(0));
  }
  return rows;
}

uint64_t TRowRepaint::Shown(const QTreeView& view, const QModelIndex& row) {
  const QAbstractItemModel* model = view.model();
  const QHeaderView* header = view.header();
  uint64_t h = 0xcbf29ce484222325ull;
  const int columns = model->columnCount(row.parent());
  for (int c = 0; c < columns; ++c) {
    if (header && header->isSectionHidden(c)) continue;
    const QModelIndex cell = row.siblingAtColumn(c);
    h = Mix(h, qHash(cell.data(Qt::DisplayRole).toString()));
    const QVariant icon = cell.data(Qt::DecorationRole);
    h = Mix(h, icon.isValid() ? icon.value<QIcon>().cacheKey() : 0);
    const QVariant colour = cell.data(Qt::ForegroundRole);
    h = Mix(h, colour.isValid() ? colour.value<QColor>().rgba64() : 0);
  }
  return h;
}

std::vector<QModelIndex> TRowRepaint::ChangedRows(const QTreeView& view) {
  std::vector<QModelIndex> changed;
  std::map<std::pair<quintptr, int>, uint64_t> now;
  for (const QModelIndex& row : VisibleRows(view)) {
    const std::pair<quintptr, int> key{row.internalId(), row.row()};
    const uint64_t shown = Shown(view, row);
    auto it = last_.find(key);
    if (it == last_.end() || it->second != shown) changed.push_back(row);
    now.emplace(key, shown);
  }
  last_ = std::move(now);
  return changed;
}

int TRowRepaint::RepaintChanged(const QTreeView& view) {
  const std::vector<QModelIndex> rows = ChangedRows(view);
  QAbstractItemModel* model = view.model();
  for (const QModelIndex& row : rows) {
    const int last = model->columnCount(row.parent()) - 1;
    // The models compute their cells on demand: telling their views of a change is the only
    // thing left to do, and dataChanged is a public signal for it.
    emit model->dataChanged(row, row.siblingAtColumn(last));
  }
  return static_cast<int>(rows.size());
}
