#pragma once
// What the modal value editors (text, binary, picture) share: a form over one field of the current
// record with the value's control above a status bar, a column of buttons at the right that ends with
// OK and Cancel, files dropped on the value's control, and the read-only rule. Each editor builds its
// own control, buttons and status panels into that frame:
//
//   TfrmBlobView::TfrmBlobView(QWidget* Owner) : TValueEditorForm(Owner, QStringLiteral("HexEditor")) {
//     BuildFrame(panel, FHexEditor);
//     FLoadButton = AddButton("LoadButton", tr("Load"), tr("Load from file"));
//     ...
//     AddOKCancelButtons();
//     FinishButtonColumn(ColumnHeight(8, 7));
//   }
//
// The entry points share the contract of a value: it is read whole first (a value kept shortened is
// read again, or the dialog does not open), written back only on OK to a writable field, and never
// posted, so that the grid or the record editor decides.

#include "StatusBar.h"
#include "ViewForm.h"

#include <QByteArray>
#include <QStringList>

class QVBoxLayout;
class TDragDrop;
class TDroqButton;
class TField;

class TValueEditorForm : public TViewForm {
  Q_OBJECT
  Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)

public:
  ~TValueEditorForm() override;

  bool ReadOnly() const { return FReadOnly; }
  // A read-only editor refuses dropped files; each editor also disables what would change the value.
  virtual void SetReadOnly(bool Value);
  TField* Field() const { return FField; }
  void SetField(TField* Value) { FField = Value; }
  TDroqStatusBar* StatusBar() const { return FStatusBar; }

  // Exactly one file dropped on a writable value replaces it (LoadDroppedFile); more are ignored.
  void FilesDropped(const QStringList& Files);

protected:
  // Name: the component name, under which the window placement is stored.
  TValueEditorForm(QWidget* Owner, const QString& Name);

  // Content fills the left above the status bar; files are dropped on DropTarget.
  void BuildFrame(QWidget* Content, QWidget* DropTarget);
  // A panel of the status bar, as wide as WidestText.
  TDroqStatusPanel* AddStatusPanel(TStatusPanelStyle Style, const QString& WidestText);
  TDroqButton* AddButton(const char* Name, const QString& Caption, const QString& Hint);
  // OK and Cancel, the last buttons of the column; Escape presses Cancel.
  void AddOKCancelButtons();
  // Makes every button as wide as the widest (and as Bottom, placed under the column's free room),
  // and the form no lower than MinClientHeight and no narrower than four thirds of it.
  void FinishButtonColumn(int MinClientHeight, QWidget* Bottom = nullptr);
  // The height of that many command buttons and spacings between buttons, with the column's margins.
  int ColumnHeight(int ButtonHeights, int Spacings) const;
  int MinClientHeight() const { return FMinClientHeight; }
  QWidget* PanelRight() const { return FPanelRight; }
  TDroqButton* OKButton() const { return FOKButton; }
  TDroqButton* CancelButton() const { return FCancelButton; }

  virtual void LoadDroppedFile(const QString& FileName) = 0;

  void changeEvent(QEvent* Event) override;

  // The field to edit; read-only when the field is, or when its data set cannot be modified.
  void Prepare(TField* Value);
  // On a data set that keeps long values shortened, reads the field's value whole; raises "Could not
  // load data for field %s" when it stays shortened. A new record and a NULL have nothing to load.
  static void RequireFullValue(TField* Field);
  // The field's bytes as stored.
  static QByteArray ReadBytes(TField* Field);
  // Enters edit state unless the data set is editing or inserting already.
  static void BeginWrite(TField* Field);
  // Bytes back into the field (no bytes as NULL), in edit state; nothing is posted.
  static void WriteBytes(TField* Field, const QByteArray& Bytes);

  bool FReadOnly = false;
  TField* FField = nullptr;

private:
  QWidget* FPanelRight = nullptr;
  QVBoxLayout* FButtonLayout = nullptr;
  QList<TDroqButton*> FButtons;
  TDroqButton* FOKButton = nullptr;
  TDroqButton* FCancelButton = nullptr;
  TDroqStatusBar* FStatusBar = nullptr;
  TDragDrop* FFileDragDrop = nullptr;
  int FMinClientHeight = 0;
};
