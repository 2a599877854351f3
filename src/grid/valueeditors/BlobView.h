#pragma once
// The binary value editor: a modal dialog that shows the bytes of one field of the current record in
// the hex editor. The whole value is read first (a value kept shortened is read again, or the
// dialog does not open); on OK changed bytes are written back, emptied bytes as NULL, and nothing
// is posted.
//
//   TfrmBlobView::EditBlob(dataSet->FieldByName("image"));
//
// The hex editor's own scroll bar is replaced by one beside it, kept in step through the editor's
// signals.

#include "ValueEditorForm.h"

#include <QByteArray>

class TDroqButton;
class TDroqHexEditor;
class TDroqScrollBar;

class TfrmBlobView : public TValueEditorForm {
  Q_OBJECT

public:
  // Runs the dialog on the field; nothing for a null field. "Could not load data for field %s" and
  // errors of entering edit state or writing propagate after the form is freed.
  static void EditBlob(TField* Field);

  explicit TfrmBlobView(QWidget* Owner = nullptr);
  ~TfrmBlobView() override;

  void SetReadOnly(bool Value) override;

  // Replaces the data and makes it the reference of the modified test.
  void SetSourceData(const QByteArray& Value);
  const QByteArray& SourceData() const { return FSourceData; }
  bool Modified() const;
  TDroqHexEditor* HexEditor() const { return FHexEditor; }
  TDroqScrollBar* ScrollBar() const { return FScrollBar; }

  void UpdateStatus();
  // Copy and Paste enabled as the hex editor allows.
  void UpdateButtons();
  // The scroll bar follows the hex editor's rows (only while the form shows).
  void UpdateScrollBar();

  void LoadFromFile();
  void SaveToFile();

protected:
  void showEvent(QShowEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void LoadDroppedFile(const QString& FileName) override;

private:
  void BuildControls();
  void UpdateCaret();
  void ScrollTo(int Position);
  void LoadFile(const QString& FileName);

  TDroqButton* FLoadButton = nullptr;
  TDroqButton* FSaveButton = nullptr;
  TDroqButton* FCopyButton = nullptr;
  TDroqButton* FPasteButton = nullptr;
  TDroqButton* FClearButton = nullptr;
  TDroqHexEditor* FHexEditor = nullptr;
  TDroqScrollBar* FScrollBar = nullptr;
  TDroqStatusPanel* FStatusPanelModified = nullptr;
  TDroqStatusPanel* FStatusPanelCursor = nullptr;
  TDroqStatusPanel* FStatusPanelFieldName = nullptr;
  TDroqStatusPanel* FStatusPanelSize = nullptr;
  TDroqStatusPanel* FStatusPanelKeys = nullptr;
  QByteArray FSourceData;
  bool FUpdatingScrollBar = false;
};
