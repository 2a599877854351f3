#pragma once
// Data-aware text box with text buttons at its right; a click reports the button's index.

#include "DBTextEdit.h"

#include <QList>
#include <QToolButton>

class TDroqDBButtonEdit : public QWidget {
  Q_OBJECT

public:
  explicit TDroqDBButtonEdit(QWidget* Parent = nullptr);

  TDroqDBTextEdit* Edit() const { return FEdit; }
  TDataSource* DataSource() const { return FEdit->DataSource(); }
  void SetDataSource(TDataSource* Value) { FEdit->SetDataSource(Value); }
  QString DataField() const { return FEdit->DataField(); }
  void SetDataField(const QString& Value) { FEdit->SetDataField(Value); }
  // Adds a text button; answers its index.
  int AddButton(const QString& Caption);
  QToolButton* Button(int Index) const { return FButtons.value(Index); }

signals:
  void OnButtonClick(QObject* Sender, int AButtonIndex);

private:
  TDroqDBTextEdit* FEdit;
  QList<QToolButton*> FButtons;
};
