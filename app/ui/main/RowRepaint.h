// Repaints of list rows that follow the records they show. A list whose texts are computed from
// records that other threads change (sizes, percentages, states) is checked on a timer; a check
// looks only at the rows the view shows, computes what each of them shows now (through the
// model: texts, icons and colours of the columns that are not hidden) and names only the rows
// that show something else than at the last check. Rows outside the view need nothing: the view
// asks for their data when they scroll into it. So a check costs the same for ten rows or a
// hundred thousand, and when nothing changes nothing is repainted.
#pragma once

#include <QModelIndex>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class QTreeView;

class TRowRepaint {
 public:
  // The rows of column 0 that the view shows now, top to bottom (children of open rows too).
  static std::vector<QModelIndex> VisibleRows(const QTreeView& view);
  // What the view shows of the row, as one number: the display text, the icon and the text
  // colour of every column that is not hidden.
  static uint64_t Shown(const QTreeView& view, const QModelIndex& row);

  // The rows the view shows whose shown state differs from the last check. A row the last check
  // did not see counts as changed: it may have scrolled in with the data of an earlier moment.
  std::vector<QModelIndex> ChangedRows(const QTreeView& view);
  // Announces each changed row (all its columns) through the view's model, so that the view
  // repaints those rows and nothing else; returns how many rows changed.
  int RepaintChanged(const QTreeView& view);

 private:
  // A row by its index's own identity and its row number: the models name a row by the node it
  // shows (the task list) or by its feed and row (the podcast list), so the pair is unique.
  std::map<std::pair<quintptr, int>, uint64_t> last_;
};
