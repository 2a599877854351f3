#include "SchemaView.h"

#include "PopupServices.Intf.h"
#include "SynMemo.h"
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
  FSynMemoPanel = new QFrame(this);
  FSynMemoPanel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  FSynMemoPanel->setAutoFillBackground(false);
  SetAlign(FSynMemoPanel, alClient);
  FSynMemo = new TDroqSynMemo(FSynMemoPanel);
  FSynMemo->setObjectName(QStringLiteral("SynMemo"));
  FSynMemo->setFrameShape(QFrame::NoFrame);
  FSynMemo->SetGutterVisible(true);
  FSynMemo->SetShowLineNumbers(true);
  FSynMemo->SetDigitCount(10);
  FSynMemo->setReadOnly(true);
  FSynMemo->SetFont(font());
  SetAlign(FSynMemo, alClient);
  FSynMemo->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FSynMemo, &QWidget::customContextMenuRequested, this, [] {
    if (std::shared_ptr<IQuenlorTextPopup> popup = TryGetService<IQuenlorTextPopup>())
      popup->Popup();
  });
  GetUxGuide()->AddObserver(TPropertyChangedEvent(this, &TQuenlorSchemaView::GuideChanged));
  LayoutControls();
}

TQuenlorSchemaView::~TQuenlorSchemaView() {
  if (std::shared_ptr<IUxGuide> guide = TryGetService<IUxGuide>())
    guide->RemoveObserver(TPropertyChangedEvent(this, &TQuenlorSchemaView::GuideChanged));
}

QString TQuenlorSchemaView::Text() const { return FSynMemo->Text(); }

void TQuenlorSchemaView::SetText(const QString& Value) {
  if (Value != FSynMemo->Text())
    FSynMemo->SetText(Value);
}

void TQuenlorSchemaView::SetFont(const QFont& Value) {
  setFont(Value);
  FSynMemo->SetFont(Value);
}

QWidget* TQuenlorSchemaView::GetDefaultControl() { return FSynMemo; }

void TQuenlorSchemaView::GuideChanged(QObject*, const QString&) { LayoutControls(); }

void TQuenlorSchemaView::LayoutControls() {
  std::shared_ptr<IUxGuide> guide = GetUxGuide();
  const int h = guide->GetSpacingSmallestSpaceBetweenControlsHorz();
  const int v = guide->GetSpacingSmallestSpaceBetweenControlsVert();
  setContentsMargins(h, v, h, v);
}
