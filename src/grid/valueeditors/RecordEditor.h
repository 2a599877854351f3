#pragma once
// The record editor: the current record of a data set as a vertical form, a caption and a data-aware
// editor per field, with a navigator and OK (posts) and Cancel (cancels, in every state). The close
// box does neither: an edited record stays in edit state. Binary fields get a strip of buttons that
// open the picture, binary or text value editor on the field ("Auto" chooses by the value).
//
//   std::unique_ptr<TfrmRecordEditor> form(new TfrmRecordEditor());
//   form->SetDataSet(dataSet);
//   form->Execute();                 // unlike TViewForm::Execute, does not free the form
//
// The rows are made once, by Execute, from the fields of that moment.

#include "ViewForm.h"

#include <QHash>
#include <memory>

class QScrollArea;
class TDataSet;
class TDataSource;
class TDroqButton;
class TDroqDBNavigator;
class TDroqGroupBox;
class TField;
class TFieldDataLink;

class TfrmRecordEditor : public TViewForm {
  Q_OBJECT

public:
  enum TValueEditorKind { vekText, vekImage, vekBinary };

  explicit TfrmRecordEditor(QWidget* Owner = nullptr);
  ~TfrmRecordEditor() override;

  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* Value) { FDataSet = Value; }

  // Makes one row per visible data field and shows the form modally; answers the modal result.
  // Raises "Unsupported field type" before anything shows when a field has a type no editor takes.
  int Execute();

  TDroqGroupBox* RecordGroupBox() const { return FRecordGroupBox; }
  TDroqDBNavigator* Navigator() const { return FNavigator; }
  QScrollArea* ScrollArea() const { return FScrollArea; }
  // The editor of a field's row; null when the field has none.
  QWidget* Editor(const QString& FieldName) const { return FEditors.value(FieldName); }

  // Bytes are text when there are some and each is a tab, a line break or a character from 32 to 127
  // (so a UTF-8 accented letter makes them binary).
  static bool IsTextValue(const QByteArray& Value);
  // The value editor "Auto" opens for the field's value.
  static TValueEditorKind AutoEditor(TField* Field);
  // The blob strip's buttons: 0 "Auto", 1 "Hex Editor", 2 "Image Editor", 3 "Text Editor".
  void BlobButtonClick(const QString& FieldName, int Index);

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void BuildControls();
  void BuildRows();
  QWidget* CreateEditor(TField* Field);
  void DataChanged();
  void KeepInView(QWidget* Editor);
  void OkClicked();
  void CancelClicked();

  QWidget* FBottomPanel = nullptr;
  TDroqButton* FCancelButton = nullptr;
  TDroqButton* FOKButton = nullptr;
  QScrollArea* FScrollArea = nullptr;
  TDroqGroupBox* FRecordGroupBox = nullptr;
  TDataSource* FDataSource = nullptr;
  TFieldDataLink* FLink = nullptr;
  TDroqDBNavigator* FNavigator = nullptr;
  TDataSet* FDataSet = nullptr;
  QHash<QString, QWidget*> FEditors;
  QWidget* FFirstEditor = nullptr;
  bool FRequesting = false;
  // The number of the record shown, as the caption tells it.
  int FRecNo = 0;
};
