/*
 * Shows the current record of a data set as a scrolling column of captions and data-bound editors,
 * one for each visible data field. Execute links the data set to the shared FDataSource, has
 * BuildRows create the editors through CreateEditor, and runs the form modally. The navigator and
 * the editors work on that same source, and a field link calls DataChanged to fetch shortened
 * values and to renew the record caption. Blob fields get buttons instead of an edit box, which
 * open the modal value editors; those change the field without posting. OK posts a pending edit or
 * insert, Cancel drops it.
 */
#include "RecordEditor.h"

#include "BlobView.h"
#include "Button.h"
#include "DB.DataSource.h"
#include "DBButtonEdit.h"
#include "DBCheckBox.h"
#include "DBCurrencyEdit.h"
#include "DBDateEdit.h"
#include "DBNavigator.h"
#include "DBRichEdit.h"
#include "DBTextEdit.h"
#include "DLDataSet.h"
#include "GroupBox.h"
#include "ImageView.h"
#include "Labels.h"
#include "MemoView.h"
#include "System.Services.h"
#include "UI.ImageTools.Intf.h"
#include "UI.UxGuide.Intf.h"
#include "ValueLinks.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The values are button indexes: they must keep the order in which CreateEditor adds the captions,
// since BlobButtonClick compares the clicked index with them.
enum TBlobButton { bbAuto, bbHex, bbImage, bbText };

// The guide's height for a control, or the least the control needs to show itself when that is more
// (the guide answers its minimums until the main form is measured).
void SetRowHeight(QWidget* Control, int GuideHeight) {
  Control->setFixedHeight(std::max(GuideHeight, Control->minimumSizeHint().height()));
}

// The height of a caption: the text height of "Wg" and 4 pixels.
int CaptionHeight(const QWidget* Form) { return Form->fontMetrics().boundingRect(QStringLiteral("Wg")).height() + 4; }

} // namespace

TfrmRecordEditor::TfrmRecordEditor(QWidget* Owner) : TViewForm(Owner) {
  SetName(QStringLiteral("RecordEditor"));
  SetPersistPlacement(true);
  SetCaption(tr("Record Editor"));
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  BuildControls();
  resize(640, 480);
}

// FDataSource and FScrollArea are both children of the form and the source is created first, so
// leaving them to QObject's own cleanup would delete the source while the editors still refer to
// it.
TfrmRecordEditor::~TfrmRecordEditor() {
  // The editors' links go before the data source they name.
  delete FScrollArea;
  FScrollArea = nullptr;
}

// Builds the fixed frame only; the rows need the data set's fields and are added by BuildRows. The
// data source comes first because the link and the navigator are attached to it here.
void TfrmRecordEditor::BuildControls() {
  const std::shared_ptr<IUxGuide> guide = GetUxGuide();
  setFont(guide->GetMainFont());
  FDataSource = new TDataSource(this);
  FLink = new TFieldDataLink(this);
  FLink->SetDataSource(FDataSource);
  connect(FLink, &TFieldDataLink::DataChange, this, &TfrmRecordEditor::DataChanged);

  auto* outer = new QVBoxLayout(this);
  const int marginH = guide->GetSpacingDialogBoxMarginHorz();
  const int marginV = guide->GetSpacingDialogBoxMarginVert();
  outer->setContentsMargins(marginH, marginV, marginH, marginV);
  outer->setSpacing(guide->GetSpacingUnrelatedControlsVert());

  FScrollArea = new QScrollArea(this);
  FScrollArea->setObjectName(QStringLiteral("TopPanel"));
  FScrollArea->setFrameShape(QFrame::NoFrame);
  // The group box follows the width of the viewport, which is why the horizontal bar can stay off;
  // its height may exceed the viewport and then scrolls.
  FScrollArea->setWidgetResizable(true);
  FScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FScrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  FRecordGroupBox = new TDroqGroupBox;
  FRecordGroupBox->setObjectName(QStringLiteral("RecordGroupBox"));
  FRecordGroupBox->SetCaption(tr("Record Editor"));
  auto* rows = new QVBoxLayout(FRecordGroupBox);
  const int left = guide->GetSpacingFromLeftEdgeOfGroupBoxHorz();
  rows->setContentsMargins(left, guide->GetSpacingFirstControlInGroupBoxVert(), left,
                           guide->GetSpacingLastControlInGroupBoxVert());
  rows->setSpacing(0);
  FScrollArea->setWidget(FRecordGroupBox);
  outer->addWidget(FScrollArea, 1);

  FBottomPanel = new QWidget(this);
  FBottomPanel->setObjectName(QStringLiteral("BottomPanel"));
  auto* bottom = new QHBoxLayout(FBottomPanel);
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->setSpacing(guide->GetSpacingBetweenButtonsHorz());
  FNavigator = new TDroqDBNavigator(FBottomPanel);
  FNavigator->setObjectName(QStringLiteral("Navigator"));
  FNavigator->SetDataSource(FDataSource);
  FNavigator->Buttons()->Button(nbFilter)->hide();
  // Square buttons by the guide, unless the captions need more.
  FNavigator->setFixedSize(std::max(FNavigator->ButtonCount() * guide->GetCommandButtonHeight(),
                                    FNavigator->sizeHint().width()),
                           std::max(guide->GetCommandButtonHeight(), FNavigator->sizeHint().height()));
  bottom->addWidget(FNavigator);
  bottom->addStretch(1);
  FOKButton = new TDroqButton(FBottomPanel);
  FOKButton->setObjectName(QStringLiteral("OKButton"));
  FOKButton->SetCaption(tr("OK"));
  FCancelButton = new TDroqButton(FBottomPanel);
  FCancelButton->setObjectName(QStringLiteral("CancelButton"));
  FCancelButton->SetCaption(tr("Cancel"));
  FCancelButton->SetCancel(true);
  for (TDroqButton* button : {FOKButton, FCancelButton}) {
    // Keeps QDialog from making these buttons the default when they or their neighbours take the
    // focus, so that Enter in an editor does not press OK.
    button->setAutoDefault(false);
    button->setFixedSize(button->GetOptimalWidth(), guide->GetCommandButtonHeight());
    bottom->addWidget(button);
  }
  outer->addWidget(FBottomPanel);
  setTabOrder(FOKButton, FCancelButton);
  setTabOrder(FCancelButton, FNavigator);
  connect(FOKButton, &TDroqButton::OnClick, this, &TfrmRecordEditor::OkClicked);
  connect(FCancelButton, &TDroqButton::OnClick, this, &TfrmRecordEditor::CancelClicked);
  // The focus may land on an inner widget of a composite editor. The walk climbs to the direct
  // child of the group box, whose y() is the position KeepInView needs; for a focus outside the
  // group box it runs out of parents and does nothing.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* Now) {
    for (QWidget* w = Now; w && w != FRecordGroupBox; w = w->parentWidget())
      if (w->parentWidget() == FRecordGroupBox) {
        KeepInView(w);
        return;
      }
  });
}

void TfrmRecordEditor::showEvent(QShowEvent* Event) {
  if (!Event->spontaneous()) {
    const std::shared_ptr<IUxGuide> guide = GetUxGuide();
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    // The navigator and the buttons have fixed sizes, so a narrower form would cut off the bottom
    // row. The sum is their widths, both margins, the gaps and the frame.
    setMinimumWidth(FNavigator->width() + FOKButton->width() + FCancelButton->width() +
                    2 * guide->GetSpacingDialogBoxMarginHorz() + guide->GetSpacingBetweenButtonsHorz() +
                    guide->GetSpacingUnrelatedControlsHorz() + 2 * frame);
  }
  TViewForm::showEvent(Event);
}

// The data set is linked before the rows are built, and DataChanged is called directly so that the
// group box has its caption even if linking raised no event. An unsupported field type throws from
// BuildRows before anything is shown.
int TfrmRecordEditor::Execute() {
  FDataSource->SetDataSet(FDataSet);
  if (FDataSet) {
    SetCaption(FDataSet->CanModify() ? tr("Record Editor") : tr("Record Viewer"));
    BuildRows();
  }
  DataChanged();
  return ShowModal();
}

// Appends rows and clears none, so it is meant to run once per form. Calculated and lookup fields
// get no row, nor do hidden ones.
void TfrmRecordEditor::BuildRows() {
  const std::shared_ptr<IUxGuide> guide = GetUxGuide();
  auto* rows = static_cast<QVBoxLayout*>(FRecordGroupBox->layout());
  const int captionHeight = CaptionHeight(this);
  bool first = true;
  for (int i = 0; i < FDataSet->FieldCount(); ++i) {
    TField* field = FDataSet->Fields(i);
    if (!field->Visible() || field->FieldKind() != fkData)
      continue;
    QWidget* editor = CreateEditor(field);
    if (!first)
      rows->addSpacing(guide->GetSpacingUnrelatedControlsVert());
    first = false;
    auto* caption = new TDroqLabel(FRecordGroupBox);
    caption->setObjectName(QStringLiteral("Caption_") + field->FieldName());
    caption->setText(field->DisplayName());
    caption->setFixedHeight(captionHeight);
    caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    caption->setBuddy(editor);
    if (auto* text = qobject_cast<TDroqDBRichEdit*>(editor)) {
      // A text the box cannot show whole says so where it is seen, beside the field's name.
      const auto note = [caption, text, name = field->DisplayName()] {
        // Built from the stored name each time, so the note is not appended twice and goes away
        // when a later record fits.
        caption->setText(text->Whole() ? name : name + QStringLiteral(" - ") + TDroqDBRichEdit::NotWholeMessage());
      };
      // The caption is the context object, so the connection ends with the label it writes to.
      connect(text, &TDroqDBRichEdit::ValueShown, caption, note);
      // The field was already linked in CreateEditor, before this connection, so the first value
      // is checked here by hand.
      note();
    }
    rows->addWidget(caption);
    // The editor becomes a child right after its caption, which keeps the group box's children in
    // row order for the tab order below.
    editor->setParent(FRecordGroupBox);
    rows->addWidget(editor);
    FEditors.insert(field->FieldName(), editor);
    if (!FFirstEditor)
      FFirstEditor = editor;
  }
  rows->addStretch(1);
  // The rows come first in the tab order, then OK, Cancel and the navigator.
  QWidget* previous = nullptr;
  // Chains the focusable children in the order they were added; captions take no focus and are
  // passed over. The last one leads to OK, which BuildControls has linked on to Cancel and the
  // navigator.
  for (QObject* child : FRecordGroupBox->children())
    if (auto* widget = qobject_cast<QWidget*>(child); widget && widget->focusPolicy() != Qt::NoFocus) {
      if (previous)
        setTabOrder(previous, widget);
      previous = widget;
    }
  if (previous)
    setTabOrder(previous, FOKButton);
}

// Returns an editor without a parent, already linked to the field; BuildRows gives it its place.
// The branches differ in the control and its height, and a type none of them takes raises an
// exception.
QWidget* TfrmRecordEditor::CreateEditor(TField* Field) {
  const std::shared_ptr<IUxGuide> guide = GetUxGuide();
  const QString name = Field->FieldName();
  const TFieldType type = Field->DataType();
  QWidget* result = nullptr;
  if (IsTextFieldType(type)) {
    auto* edit = new TDroqDBRichEdit;
    edit->setAcceptRichText(false);
    OpenLinksOnClick(edit);
    edit->SetDataSource(FDataSource);
    edit->SetDataField(name);
    // Sizes from 1 to 128 get a single-line box without scroll bars. A size of 0 or of 129 gets
    // the memo below.
    if (Field->Size() >= 1 && Field->Size() <= 128) {
      edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      // The usual document margin of 4 pixels would need 8 in height, more than the 4 added below.
      // With a margin of 1, a font height of 16 and a frame of 1, the box is at least 16 + 2 + 4 =
      // 22 high.
      edit->document()->setDocumentMargin(1);
      edit->setFixedHeight(std::max(guide->GetTextBoxHeight(),
                                    edit->fontMetrics().height() + 2 * edit->frameWidth() + 4));
    } else {
      // The greatest of three wins, so a large font still shows about five lines: with a guide
      // height of 60, a text box of 21 and a font height of 15 it is max(60, 63, 75) = 75.
      edit->setFixedHeight(std::max({guide->GetDefaultMemoHeight(), 3 * guide->GetTextBoxHeight(),
                                     5 * edit->fontMetrics().height()}));
      edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
    result = edit;
  } else if (type == ftSmallint || type == ftInteger || type == ftWord || type == ftFloat || type == ftLargeint ||
             type == ftGuid || type == ftCurrency) {
    auto* edit = type == ftCurrency ? new TDroqDBCurrencyEdit : new TDroqDBTextEdit;
    edit->SetDataSource(FDataSource);
    edit->SetDataField(name);
    edit->SetAlignment(taLeftJustify);
    SetRowHeight(edit, guide->GetTextBoxHeight());
    result = edit;
  } else if (type == ftBoolean) {
    auto* box = new TDroqDBCheckBox;
    box->SetDataSource(FDataSource);
    box->SetDataField(name);
    SetRowHeight(box, guide->GetCheckBoxHeight());
    result = box;
  } else if (type == ftDate || type == ftTime || type == ftDateTime) {
    TDroqDBDateEdit* edit = type == ftTime ? new TDroqDBTimeEdit : new TDroqDBDateEdit;
    if (type == ftDateTime)
      edit->SetKind(ckDateTime);
    edit->SetDataSource(FDataSource);
    edit->SetDataField(name);
    SetRowHeight(edit, guide->GetTextBoxHeight());
    result = edit;
  } else if (type == ftBlob || type == ftGraphic) {
    auto* edit = new TDroqDBButtonEdit;
    edit->SetDataSource(FDataSource);
    edit->SetDataField(name);
    // Only the buttons are wanted: a blob has no text to type here.
    edit->Edit()->hide();
    edit->setFocusProxy(nullptr);
    for (const QString& caption : {tr("Auto"), tr("Hex Editor"), tr("Image Editor"), tr("Text Editor")})
      edit->AddButton(caption);
    QFont bold = edit->Button(bbAuto)->font();
    bold.setBold(true);
    edit->Button(bbAuto)->setFont(bold);
    static_cast<QHBoxLayout*>(edit->layout())->addStretch(1);
    SetRowHeight(edit, guide->GetCommandButtonHeight());
    // Passes the field's name and not its pointer; BlobButtonClick looks the field up again at
    // each click.
    connect(edit, &TDroqDBButtonEdit::OnButtonClick, this,
            [this, edit](QObject*, int Index) { BlobButtonClick(edit->DataField(), Index); });
    result = edit;
  } else {
    throw Exception(tr("Unsupported field type"));
  }
  result->setObjectName(QStringLiteral("Editor_") + name);
  return result;
}

// Accepts tab, LF, CR and the codes 32 to 127. One byte outside them, such as a zero or the C3
// that begins a UTF-8 "é", makes the value binary, and so does an empty value.
bool TfrmRecordEditor::IsTextValue(const QByteArray& Value) {
  if (Value.isEmpty())
    return false;
  return std::all_of(Value.cbegin(), Value.cend(), [](char C) {
    const auto u = static_cast<unsigned char>(C);
    return u == 9 || u == 10 || u == 13 || (u >= 32 && u <= 127);
  });
}

// The image test comes first, because a picture stored in plain ASCII characters would also pass
// as text. What is neither opens in the binary editor, an empty value included.
TfrmRecordEditor::TValueEditorKind TfrmRecordEditor::AutoEditor(TField* Field) {
  IImageTools* tools = ImageTools();
  Assert(tools != nullptr);
  if (tools->IsSupportedImage(Field))
    return vekImage;
  return IsTextValue(Field->GetAsBytes()) ? vekText : vekBinary;
}

void TfrmRecordEditor::BlobButtonClick(const QString& FieldName, int Index) {
  try {
    if (!FDataSet)
      return;
    TField* field = FDataSet->FieldByName(FieldName);
    // The preset covers the hex button, which has no case of its own in the switch.
    TValueEditorKind kind = vekBinary;
    switch (Index) {
    case bbAuto: kind = AutoEditor(field); break;
    case bbImage: kind = vekImage; break;
    case bbText: kind = vekText; break;
    default: break;
    }
    switch (kind) {
    case vekImage: TfrmImageView::EditImage(field); break;
    case vekText: TfrmMemoView::EditText(field); break;
    case vekBinary: TfrmBlobView::EditBlob(field); break;
    }
  } catch (...) {
    // The value editors let errors of loading and writing through; they are reported here, and the
    // record editor stays open.
    HandleException();
  }
}

void TfrmRecordEditor::DataChanged() {
  // Fetching a full value can raise another data change, which would come back here in the middle
  // of the loop.
  if (FRequesting)
    return;
  TDataSet* dataSet = FDataSource->DataSet();
  if (!dataSet) {
    FRecordGroupBox->SetCaption(Caption());
    return;
  }
  // Full values are asked for only while browsing a record; Bof and Eof together mean an empty
  // data set.
  if (auto* dl = dynamic_cast<TDLDataSet*>(dataSet); dl && dl->Active() && dl->State() == dsBrowse && !(dl->Bof() && dl->Eof())) {
    // Shortened values show whole.
    FRequesting = true;
    try {
      for (int i = 0; i < dl->FieldCount(); ++i)
        dl->RequestFullData(dl->Fields(i));
    } catch (...) {
      // The flag is cleared before the error goes on, else every later change would return at the
      // top and the caption would freeze.
      FRequesting = false;
      throw;
    }
    FRequesting = false;
  }
  // An edited record keeps its number: the data set tells none while it edits.
  if (dataSet->State() == dsBrowse || dataSet->RecNo() > 0)
    FRecNo = dataSet->RecNo();
  // If record 5 goes into edit state and RecNo gives 0, FRecNo keeps 5 and the caption still reads
  // "Record 5". An insert shows as new whatever number is kept.
  FRecordGroupBox->SetCaption(dataSet->State() == dsInsert ? tr("New record") : tr("Record %1").arg(FRecNo));
}

void TfrmRecordEditor::KeepInView(QWidget* Editor) {
  // The first editor scrolls to the very top, so that the group box's own caption shows as well.
  if (Editor == FFirstEditor) {
    FScrollArea->verticalScrollBar()->setValue(0);
    return;
  }
  // The caption above the editor stays in view too.
  const std::shared_ptr<IUxGuide> guide = GetUxGuide();
  const int above = CaptionHeight(this) + guide->GetSpacingUnrelatedControlsVert() + 2;
  QScrollBar* bar = FScrollArea->verticalScrollBar();
  const int viewport = FScrollArea->viewport()->height();
  int value = bar->value();
  // Scrolls by the least that is needed. With above = 33, a viewport of 300 and the bar at 0, an
  // editor at y 400 and 25 high ends at 425 and moves the bar to 125. Going back to one at y 100
  // gives 67, which is less than 125, so the bar moves to 67. For an editor taller than the
  // viewport the second test wins and its bottom edge is shown.
  if (Editor->y() - above < value)
    value = Editor->y() - above;
  if (Editor->y() + Editor->height() > value + viewport)
    value = Editor->y() + Editor->height() - viewport;
  bar->setValue(std::clamp(value, bar->minimum(), bar->maximum()));
}

// Post is called only with an edit or insert pending; otherwise OK just closes the form. The form
// closes after the post has succeeded.
void TfrmRecordEditor::OkClicked() {
  try {
    if (FDataSet && (FDataSet->State() == dsEdit || FDataSet->State() == dsInsert))
      FDataSet->Post();
  } catch (...) {
    // The record stays as the user left it, so that it can be put right.
    HandleException();
    return;
  }
  done(mrOk);
}

// An error in cancelling is reported and keeps the form open, as in OkClicked.
void TfrmRecordEditor::CancelClicked() {
  try {
    if (FDataSet)
      FDataSet->Cancel();
  } catch (...) {
    HandleException();
    return;
  }
  done(mrCancel);
}
