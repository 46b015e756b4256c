// The pieces that the small dialogs share: the OK and Cancel row at their foot (OK is the
// default button, Cancel rejects the dialog), a row of other buttons, the Close row of the
// information windows, and the read-only fields of the properties windows.
#pragma once

#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <initializer_list>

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

// A button with its component name.
inline QPushButton* NamedButton(QWidget* parent, const char* name, const char* caption) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  return b;
}

// The buttons in a row, right-aligned.
inline QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  for (QPushButton* b : buttons) row->addWidget(b);
  return row;
}

// A "Close" button (the default one, "ButtClose") that accepts the dialog, right-aligned.
inline QHBoxLayout* CloseRow(QDialog* dialog) {
  QPushButton* close = NamedButton(dialog, "ButtClose", "Close");
  close->setDefault(true);
  QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
  return ButtonRow({close});
}

// A read-only field of a properties window, added to the form under its label.
inline QLineEdit* ReadOnlyLine(QWidget* parent, QFormLayout* form, const char* name, const char* label) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setReadOnly(true);
  form->addRow(label, e);
  return e;
}

// A read-only memo with its component name.
inline QPlainTextEdit* ReadOnlyMemo(QWidget* parent, const char* name) {
  auto* m = new QPlainTextEdit(parent);
  m->setObjectName(name);
  m->setReadOnly(true);
  return m;
}
