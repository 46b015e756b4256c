// The adapter choice window: when capture starts and the recording library lists several
// adapters, the user picks the one to capture on.
#pragma once

#include <vector>

#include <QDialog>

#include "app/ui/main/CaptureControl.h"

class QListWidget;
class QPushButton;

class TNetworkCardListWin : public QDialog {
 public:
  TNetworkCardListWin(const std::vector<TAdapterInfo>& adapters, QWidget* parent = nullptr);

  // The 1-based index of the chosen adapter once the window was accepted; 0 when it was closed or
  // nothing is selected.
  int ChosenAdapter() const;

  QListWidget* AdapterList = nullptr;
  QPushButton* ButtOK = nullptr;
  QPushButton* ButtCancel = nullptr;
};

// Shows the window modally over parent: the 1-based index of the chosen adapter, 0 cancels.
int ChooseCaptureAdapter(QWidget* parent, const std::vector<TAdapterInfo>& adapters);
