/*
 * Builds the DDL page as a read-only SQL editor above a bottom strip holding one check box, and
 * keeps both laid out to the spacing the UX guide gives. Text set while the view is hidden waits
 * in FPendingText and reaches the editor in showEvent. A click on the check box is stored in the
 * settings and then signalled; the view never formats text itself. The constructor registers with
 * the guide and the destructor takes that registration back.
 */
#include "DDLView.h"

#include "CheckBox.h"
#include "KeyValueSettings.Intf.h"
#include "PopupServices.Intf.h"
#include "SQLLexer.h"
#include "SQLEditor.h"
#include "System.Services.h"
#include "System.SignalGuard.h"
#include "UI.AlignLayout.h"
#include "UI.Tools.h"
#include "UI.UxGuide.Intf.h"

#include <QFontMetrics>
#include <QFrame>

#include <utility>

namespace {

// Read by the constructor and written by FormatSQLClick, so both must use this one key.
const QString cFormatSQLKey = QStringLiteral("FormatSQL");

QFrame* NewPanel(QWidget* Parent, TAlign Align, bool Bevel) {
  auto* panel = new QFrame(Parent);
  panel->setFrameStyle(Bevel ? (QFrame::StyledPanel | QFrame::Sunken) : QFrame::NoFrame);
  panel->setAutoFillBackground(false);
  SetAlign(panel, Align);
  return panel;
}

} // namespace

// Blanks around the value are ignored: " TRUE " is true, while "0", "2" and an empty text are
// false.
bool KeyValueIsTrue(const QString& Value) {
  const QString value = Value.trimmed();
  return value == QLatin1String("-1") || value == QLatin1String("1") ||
         value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

TQuenlorDDLView::TQuenlorDDLView(QWidget* Owner) : TViewPanel(Owner) {
  if (Owner) {
    Owner->setProperty("Tag", 1);
    SetAlign(this, alClient);
  }
  setFrameStyle(QFrame::NoFrame);

  FSQLEditorPanel = NewPanel(this, alClient, true);
  FSQLEditor = NewTabSQLEditor(FSQLEditorPanel);
  FSQLEditor->SetHighlighter(new TDroqSQLLexer(FSQLEditor));
  FSQLEditor->setReadOnly(true);
  SetAlign(FSQLEditor, alClient);
  FSQLEditor->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FSQLEditor, &QWidget::customContextMenuRequested, this, [] {
    if (std::shared_ptr<IQuenlorTextPopup> popup = TryGetService<IQuenlorTextPopup>())
      popup->Popup();
  });

  FBottomPanel = NewPanel(this, alBottom, false);
  FFormatSQL = new TDroqCheckBox(FBottomPanel);
  FFormatSQL->setObjectName(QStringLiteral("FormatSQL"));
  FFormatSQL->SetCaption(tr("Format SQL"));
  SetAlign(FFormatSQL, alLeft);
  // Done before OnClick is connected, so loading the stored state can't write it back or raise
  // OnFormatSQLChange.
  if (std::shared_ptr<IKeyValueSettings> settings = TryGetService<IKeyValueSettings>())
    FFormatSQL->SetChecked(KeyValueIsTrue(settings->GetValues(cFormatSQLKey)));
  connect(FFormatSQL, &TDroqCheckBox::OnClick, this, [this] { RunFromSignal([this] { FormatSQLClick(); }); });

  GetUxGuide()->AddObserver(TPropertyChangedEvent(this, &TQuenlorDDLView::GuideChanged));
  LayoutControls();
}

// The registration holds a pointer to this view, so it must go before the view does; with no guide
// service left there is nothing to undo.
TQuenlorDDLView::~TQuenlorDDLView() {
  if (std::shared_ptr<IUxGuide> guide = TryGetService<IUxGuide>())
    guide->RemoveObserver(TPropertyChangedEvent(this, &TQuenlorDDLView::GuideChanged));
}

// Text waiting for the view to be shown counts as the current text, so a caller reads back what it
// last set.
QString TQuenlorDDLView::Text() const { return FPendingText ? *FPendingText : FSQLEditor->Text(); }

// The memo lays out every line it is given (for wrapping), which for a whole database's DDL costs more
// than reading the schema. A hidden tab, as this one is at start-up, keeps the text until it is shown.
void TQuenlorDDLView::SetText(const QString& Value) {
  if (!isVisible()) {
    FPendingText = Value;
    return;
  }
  // Older waiting text must not replace this one at the next show.
  FPendingText.reset();
  if (Value != FSQLEditor->Text())
    FSQLEditor->SetText(Value);
}

void TQuenlorDDLView::showEvent(QShowEvent* Event) {
  TViewPanel::showEvent(Event);
  // Emptied as it is read, so each waiting text is applied once; an empty string still counts as
  // waiting and clears the editor.
  if (std::optional<QString> pending = std::exchange(FPendingText, std::nullopt))
    if (*pending != FSQLEditor->Text())
      FSQLEditor->SetText(*pending);
}

bool TQuenlorDDLView::ShowFormatted() const { return FFormatSQL->Checked(); }

void TQuenlorDDLView::SetShowFormatted(bool Value) { FFormatSQL->SetChecked(Value); }

void TQuenlorDDLView::HighlightersChange(QObject* /*Sender*/) { FSQLEditor->ApplyLook(); }

QWidget* TQuenlorDDLView::GetDefaultControl() { return FSQLEditor; }

void TQuenlorDDLView::FormatSQLClick() {
  if (std::shared_ptr<IKeyValueSettings> settings = TryGetService<IKeyValueSettings>())
    settings->SetValues(cFormatSQLKey, FFormatSQL->Checked() ? QStringLiteral("-1") : QStringLiteral("0"));
  emit OnFormatSQLChange(this);
}

void TQuenlorDDLView::GuideChanged(QObject*, const QString&) { LayoutControls(); }

void TQuenlorDDLView::LayoutControls() {
  std::shared_ptr<IUxGuide> guide = GetUxGuide();
  const int h = guide->GetSpacingSmallestSpaceBetweenControlsHorz();
  const int v = guide->GetSpacingSmallestSpaceBetweenControlsVert();
  const int margin = guide->GetSpacingDialogBoxMarginHorz();
  const int checkBox = guide->GetCheckBoxHeight();
  setContentsMargins(h, v, h, v);
  // With a check box height of 16 and v = 4 the strip is 16 + 12 = 28 high.
  SetAlignSize(FBottomPanel, checkBox + 3 * v);
  SetControlMargins(FFormatSQL, margin, v, 0, 0);
  // Measured from the actual caption and font, so a longer translation widens the control: 16 + 60
  // + 6 + 2 * 11 = 104 for a caption of 60, h = 6 and a margin of 11.
  const int caption = QFontMetrics(FFormatSQL->font()).horizontalAdvance(FFormatSQL->Caption());
  SetAlignSize(FFormatSQL, checkBox + caption + h + 2 * margin);
}
