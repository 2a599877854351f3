#pragma once
// The repair dialog: runs the repair engine on the database of a connection, into a new file or in
// place, and shows the engine's log while it runs. Start turns into Stop during a run; the dialog
// cannot be closed until the run ends.
//
//   TfrmRepair form(mainForm);
//   form.FDatabase = database;
//   form.FOpenFileNames = filesOfTheOpenDatabases;   // never offered as destination
//   form.FBeforeRepair = closeConnections;  form.FAfterRepair = reopen;
//   form.ShowModal();

#include "SQLite3.Repair.h"
#include "ViewForm.h"

#include <QElapsedTimer>
#include <QStringList>

class QWidget;
class TDLSQLiteDatabase;
class TDroqButton;
class TDroqEdit;
class TDroqGroupBox;
class TDroqMemo;
class TDroqRadioButton;

class TfrmRepair : public TViewForm {
  Q_OBJECT

public:
  explicit TfrmRepair(QWidget* AOwner = nullptr);
  ~TfrmRepair() override;

  QWidget* pnlTop = nullptr;
  TDroqGroupBox* gbLog = nullptr;
  TDroqMemo* mmoLog = nullptr;
  TDroqGroupBox* gbDestination = nullptr;
  TDroqRadioButton* rbSameDatabase = nullptr;
  TDroqRadioButton* rbNewDatabase = nullptr;
  TDroqEdit* edFileName = nullptr;
  TDroqButton* btnFileName = nullptr;
  QWidget* pnlBottom = nullptr;
  TDroqButton* btnStart = nullptr;
  TDroqButton* btnClose = nullptr;

  TDLSQLiteDatabase* FDatabase = nullptr;
  // The files of every open database: none of them is a valid destination.
  QStringList FOpenFileNames;
  // Close every connection to the file before an in-place repair replaces it and reopen them after;
  // without both, "Same file" is not offered.
  TRepairNotify FBeforeRepair;
  TRepairNotify FAfterRepair;

  Q_INVOKABLE void FormShow();
  Q_INVOKABLE void UpdateControls();
  Q_INVOKABLE void btnSaveDialogClick();
  Q_INVOKABLE void btnStartClick();

  bool Processing() const { return FProcessing; }
  // The engine's callback: a line starting with "\b", or following the placeholder " ", replaces the
  // last line; Continue answers whether the run may go on.
  void RepairProgress(const QString& Text, bool& Continue);

  // Refused while a repair runs (Escape, the Close button, the close box).
  void done(int Result) override;

private:
  void RunRepair();
  bool DestinationAllowed(const QString& FileName) const;

  bool FProcessing = false;
  // When the engine's callback last let the window's events run.
  QElapsedTimer FPumped;
  static constexpr int cPumpEveryMs = 50;
};
