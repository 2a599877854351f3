/*
 * Shows a text in a read-only SQL editor that fills a sunken panel, which in turn fills the view.
 * The text lives in the editor alone, so Text and SetText pass straight through to it. The
 * constructor subscribes to the UX guide, each notice from it sets the margins anew, and the
 * destructor unsubscribes.
 */
#include "SchemaView.h"

#include "PopupServices.Intf.h"
#include "SQLEditor.h"
#include "System.Services.h"
#include "UI.AlignLayout.h"
#include "UI.UxGuide.Intf.h"

#include <QFrame>

TQuenlorSchemaView::TQuenlorSchemaView(QWidget* Owner) : TViewPanel(Owner) {
  if (Owner) {
    Owner->setProperty("Tag", 1);
    SetAlign(this, alClient);
  }
  setFrameStyle(QFrame::NoFrame);
  FSQLEditorPanel = new QFrame(this);
  FSQLEditorPanel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  FSQLEditorPanel->setAutoFillBackground(false);
  SetAlign(FSQLEditorPanel, alClient);
  FSQLEditor = NewTabSQLEditor(FSQLEditorPanel);
  FSQLEditor->setReadOnly(true);
  FSQLEditor->SetFont(font());
  SetAlign(FSQLEditor, alClient);
  FSQLEditor->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FSQLEditor, &QWidget::customContextMenuRequested, this, [] {
    // The popup service is looked up at each right click and not kept; while none is registered,
    // the click does nothing.
    if (std::shared_ptr<IQuenlorTextPopup> popup = TryGetService<IQuenlorTextPopup>())
      popup->Popup();
  });
  GetUxGuide()->AddObserver(TPropertyChangedEvent(this, &TQuenlorSchemaView::GuideChanged));
  LayoutControls();
}

TQuenlorSchemaView::~TQuenlorSchemaView() {
  // The guide may already be gone when the view dies, so it is only tried for. If it lives, the
  // observer must go, named by the same object and method as when added, or the guide would call a
  // destroyed view.
  if (std::shared_ptr<IUxGuide> guide = TryGetService<IUxGuide>())
    guide->RemoveObserver(TPropertyChangedEvent(this, &TQuenlorSchemaView::GuideChanged));
}

QString TQuenlorSchemaView::Text() const { return FSQLEditor->Text(); }

void TQuenlorSchemaView::SetText(const QString& Value) {
  // A binding that sends the same text again leaves the editor untouched.
  if (Value != FSQLEditor->Text())
    FSQLEditor->SetText(Value);
}

void TQuenlorSchemaView::SetFont(const QFont& Value) {
  setFont(Value);
  FSQLEditor->SetFont(Value);
}

QWidget* TQuenlorSchemaView::GetDefaultControl() { return FSQLEditor; }

void TQuenlorSchemaView::GuideChanged(QObject*, const QString&) { LayoutControls(); }

void TQuenlorSchemaView::LayoutControls() {
  std::shared_ptr<IUxGuide> guide = GetUxGuide();
  const int h = guide->GetSpacingSmallestSpaceBetweenControlsHorz();
  const int v = guide->GetSpacingSmallestSpaceBetweenControlsVert();
  setContentsMargins(h, v, h, v);
}
