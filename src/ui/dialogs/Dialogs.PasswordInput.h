#pragma once
// A masked entry with an optional confirmation entry.
//
//   QString key;
//   if (ExecutePasswordInput(caption, QStringLiteral("Enter Encryption Key"), QString(), key, false))
//     ...
//
// The entry starts empty whatever Value holds. With Confirm, OK is enabled only while both entries
// are equal (letter case counts). "Show characters" unmasks both. OK answers true with the first
// entry in Value; Cancel answers false and leaves Value.

#include "ViewForm.h"

class QWidget;
class TDroqButton;
class TDroqCheckBox;
class TDroqEdit;
class TDroqLabel;

class TfrmPasswordInput : public TViewForm {
  Q_OBJECT

public:
  explicit TfrmPasswordInput(QWidget* AOwner = nullptr);

  void CreateControls(const QString& Prompt, const QString& ConfirmPrompt, bool Confirm);
  // OK only while the entries match, when a confirmation is asked for.
  void EnableControls();
  void SetConfirm(bool Value) { FConfirm = Value; }
  Q_INVOKABLE void cbShowCharsClick();

  QWidget* pnlBottom = nullptr;
  TDroqButton* btnOK = nullptr;
  TDroqButton* btnCancel = nullptr;
  QWidget* pnlValue = nullptr;
  TDroqLabel* lblPrompt = nullptr;
  TDroqEdit* edValue = nullptr;
  QWidget* pnlConfirmValue = nullptr;
  TDroqLabel* lblConfirmPrompt = nullptr;
  TDroqEdit* edConfirmValue = nullptr;
  TDroqCheckBox* cbShowChars = nullptr;

private:
  void EntryChanged(QObject* Sender);
  void ShowCharsClicked(QObject* Sender);

  bool FConfirm = false;
};

bool ExecutePasswordInput(const QString& Caption, const QString& Prompt, const QString& ConfirmPrompt, QString& Value,
                          bool Confirm);
