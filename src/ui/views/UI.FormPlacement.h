#pragma once
// The form base that remembers where its window was. With PersistPlacement on, a form restores its
// stored placement when it is named (hidden, so naming never shows it) and again when it is shown,
// and stores it when it closes, as the line "<name>=<88 hex digits>" of the placement settings.
//
// Forms are dialogs underneath: ShowModal runs them modally and answers the modal result (1 OK,
// 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No, 8 Close, 12 All, 13 No to all, 14 Yes to all).
// Esc presses the form's Cancel button (a TDroqButton with Cancel set) and does nothing without one.

#include "Binding.ActionHandlers.Forms.h"
#include "UI.BinaryTools.h"

#include <QDialog>
#include <QList>
#include <optional>

enum TPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poOwnerFormCenter };

enum : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrClose = 8,
  mrAll = 12,
  mrNoToAll = 13,
  mrYesToAll = 14
};

class TDroqForm : public QDialog {
  Q_OBJECT
  Q_PROPERTY(bool PersistPlacement READ PersistPlacement WRITE SetPersistPlacement)
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)

public:
  explicit TDroqForm(QWidget* Owner = nullptr);
  ~TDroqForm() override;

  bool PersistPlacement() const { return FPersistPlacement; }
  void SetPersistPlacement(bool Value) { FPersistPlacement = Value; }
  // The component name, also the placement key; with PersistPlacement the stored placement is applied.
  QString Name() const { return objectName(); }
  void SetName(const QString& Value);
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition Value) { FPosition = Value; }
  QString Caption() const { return windowTitle(); }
  void SetCaption(const QString& Value) { setWindowTitle(Value); }
  int ModalResult() const { return result(); }
  // Shows the form modally; answers the modal result.
  int ShowModal();

signals:
  // The form's own events, as the action binding hooks them: OnShow when it is shown; on a close,
  // OnCloseQuery (a handler clears CanClose to keep the form; a failing handler keeps it too), then OnClose (caNone keeps it,
  // caMinimize minimises it, caFree frees it later, caHide hides it).
  void OnShow(QObject* Sender);
  void OnCloseQuery(QObject* Sender, bool* CanClose);
  void OnClose(QObject* Sender, TCloseAction* Action);

protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;

public:
  void done(int Result) override;
  void reject() override;

private:
  void SavePlacement();
  void RestorePlacement(bool ApplyShow);
  void ApplyPlacement(const QString& Text, bool ApplyShow);
  void ApplyPosition();

  bool FPersistPlacement = false;
  TPosition FPosition = poDesigned;
  bool FSaved = false;
};

// Where a stored placement goes on the monitors there are now (rectangles of the screens), the main
// form standing at MainFormBounds when there is one. The normal rectangle goes to the main form's
// monitor (without a main form, to the one it is nearest to) and its size is cut to that monitor's: a
// rectangle stored nearest to another monitor moves by the two monitors' offset, and is centred on
// the target monitor when it still does not lie wholly on it; a maximised one too, since a window is
// maximised on the screen of its normal rectangle. For a maximised placement, MaximizeBounds is
// the main form's monitor when its top-left corner is not 0,0 (else null).
struct TPlacementFit {
  int ShowCmd = SW_SHOWNORMAL;
  QRect Normal;
  QRect MaximizeBounds;
};
TPlacementFit FitPlacement(int ShowCmd, const QRect& Normal, const QList<QRect>& Monitors,
                           const std::optional<QRect>& MainFormBounds);
// The index of the monitor that shares the most area with Rect, else the closest one; -1 without monitors.
int NearestMonitor(const QRect& Rect, const QList<QRect>& Monitors);
