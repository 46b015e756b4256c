// The OK and Cancel row at the foot of the small dialogs: OK is the default button, Cancel
// rejects the dialog.
#pragma once

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

inline QHBoxLayout* OkCancelRow(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel) {
  ok = new QPushButton("OK", dialog);
  ok->setObjectName("ButtOK");
  ok->setDefault(true);
  cancel = new QPushButton("Cancel", dialog);
  cancel->setObjectName("ButtCancel");
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(cancel);
  return row;
}
