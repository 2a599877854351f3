#pragma once
// The text value editor: a modal dialog over one text field of the current record. The whole value is
// read first (also when the grid holds it shortened); on OK the text is written back only when it
// differs from what was loaded, and never posted, so that the grid or record editor decides. An
// emptied text is written as '' and never as NULL; a NULL left empty is not written at all.
//
//   TfrmMemoView::EditText(dataSet->FieldByName("notes"));
//
// The control holds the text with "\n" between its lines; the text the editor reads back and writes
// uses the line break the value came with (CR LF, CR or LF), so that a value round-trips exactly.

#include "ValueEditorForm.h"

#include <QString>

class TDroqButton;
class TDroqCheckBox;
class TValueTextEdit;
class QTimer;

class TfrmMemoView : public TValueEditorForm {
  Q_OBJECT
  Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)

public:
  // Runs the dialog on the field's value in the current record; nothing for a null field. Errors of
  // loading, entering edit state or assigning propagate after the form is freed.
  static void EditText(TField* Field);

  explicit TfrmMemoView(QWidget* Owner = nullptr);
  ~TfrmMemoView() override;

  void SetReadOnly(bool Value) override;
  bool WordWrap() const;
  void SetWordWrap(bool Value);

  // Fewer than 200 characters, or no run longer than 200 characters between spaces, tabs and line breaks.
  static bool IsWrappable(const QString& Text);
  // The control wraps as the check box says; scroll bars follow the wrappable test; the setting stores it.
  void ApplyWordWrap();
  void UpdateStatus();

  // The control's text with the loaded line break between lines.
  QString Text() const;
  // Replaces the control's text and runs the wrappable test; the line break of Value becomes the one
  // Text gives back.
  void LoadText(const QString& Value);
  // The text as loaded: the reference of the modified test.
  const QString& Source() const { return FSource; }
  bool Modified() const;
  TValueTextEdit* DataMemo() const { return FDataMemo; }

  // Load, Save and Clear of the buttons.
  void LoadFromFile();
  void SaveToFile();
  void ClearText();

protected:
  void showEvent(QShowEvent* Event) override;
  void LoadDroppedFile(const QString& FileName) override;

private:
  void BuildControls();
  void UpdateCursor();
  void UpdateSize();
  void TextChanged();

  TDroqButton* FLoadButton = nullptr;
  TDroqButton* FSaveButton = nullptr;
  TDroqButton* FClearButton = nullptr;
  TValueTextEdit* FDataMemo = nullptr;
  TDroqCheckBox* FWordWrapCheckBox = nullptr;
  TDroqStatusPanel* FStatusPanelModified = nullptr;
  TDroqStatusPanel* FStatusPanelCursor = nullptr;
  TDroqStatusPanel* FStatusPanelFieldName = nullptr;
  TDroqStatusPanel* FStatusPanelSize = nullptr;
  TDroqStatusPanel* FStatusPanelKeys = nullptr;
  // Counting the characters of a long text waits until typing pauses.
  QTimer* FSizeTimer = nullptr;
  QString FSource;
  // The document's character count right after loading: a different count is a change, without
  // reading the whole text back.
  int FSourceCharacterCount = 0;
  QString FLineBreak = QStringLiteral("\n");
  bool FWrappable = true;
};

// The number of user-perceived characters (grapheme clusters) of the text; CR LF counts once.
qsizetype CharacterCount(const QString& Text);
// The line break the text uses first: "\r\n", "\r" or "\n" ("\n" when it has none).
QString DetectLineBreak(const QString& Text);
