/*
 * Builds the row for TFont* properties: a caption with name and size, a sample text and a button
 * that opens the font dialog. TFontHelper stands between the widgets and the source: it is itself
 * the control that the binding reads and writes, and it redraws the labels when either side
 * changes. A font picked in the dialog becomes a new TFont owned by the helper and is announced
 * through OnChange.
 */
#include "FontPropertyEditor.h"

#include "Button.h"
#include "Graphics.h"
#include "Labels.h"
#include "System.NotifyProperty.h"
#include "UI.Tools.h"
#include "UI.UxGuide.Intf.h"

#include <QFontDialog>

namespace {

bool DefaultPickFont(QFont& Font) {
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, Font);
  // On cancel getFont answers the font it was given, so ok alone tells a choice from a cancel, and
  // Font stays untouched.
  if (ok)
    Font = chosen;
  return ok;
}

void LayoutBar(QObject* Target) { SetAlignSize(static_cast<QWidget*>(Target), GetUxGuide()->GetCommandButtonHeight()); }
void LayoutModifyButton(QObject* Target) {
  SetAlignSize(static_cast<QWidget*>(Target), GetUxGuide()->GetCommandButtonWidth());
}

} // namespace

// Panel fills the row, the bar lies along its top and the button sits at the bar's right. The
// caller fills what is left: the font row puts its caption in the bar and its sample in the panel
// below.
QWidget* MakeModifyBar(QWidget* Row, TObjectEditorHelper* EditorHelper, TProperty* Prop, TDroqButton*& Button,
                       QWidget*& Panel) {
  Panel = new QWidget(Row);
  SetAlign(Panel, alClient);
  auto* bar = new QWidget(Panel);
  SetAlign(bar, alTop);
  EditorHelper->Add(bar, LayoutBar);
  Button = new TDroqButton(bar);
  Button->setObjectName(QStringLiteral("btnModify"));
  Button->SetCaption(QStringLiteral("Modify"));
  SetAlign(Button, alRight);
  SetControlMargins(Button, 0, 0, 0, 0);
  EditorHelper->Add(Button, LayoutModifyButton);
  Button->setVisible(!AttributeIsTrue(Prop, QStringLiteral("ReadOnly")));
  return bar;
}

bool (*TFontHelper::PickFont)(QFont& Font) = DefaultPickFont;

// Released here and not only in the base destructor, where the virtual call would no longer reach
// this class's DetachSource and the observer would stay registered.
TFontHelper::~TFontHelper() { ReleaseSource(); }

void TFontHelper::SetFont(TFont* Value) {
  if (Value == FFont)
    return;
  FFont = Value;
  ShowFont();
  emit OnChange(this);
}

void TFontHelper::ShowFont() {
  // With no font the labels keep what they last showed.
  if (!FFont)
    return;
  if (SampleLabel) {
    SampleLabel->setFont(FFont->Font());
    SampleLabel->update();
  }
  if (FontLabel)
    FontLabel->SetCaption(QStringLiteral("%1, %2").arg(FFont->Name()).arg(FFont->Size()));
}

void TFontHelper::AttachSource() {
  TControlPropertyHelper::AttachSource();
  if (auto* source = qobject_cast<TNotifyPropertyChanged*>(Source()))
    source->AddObserver(TPropertyChangedEvent(this, &TFontHelper::SourceChanged));
}

void TFontHelper::DetachSource() {
  // Runs before the base class detaches, while Source() still answers the object that AttachSource
  // put the observer on.
  if (auto* source = qobject_cast<TNotifyPropertyChanged*>(Source()))
    source->RemoveObserver(TPropertyChangedEvent(this, &TFontHelper::SourceChanged));
  TControlPropertyHelper::DetachSource();
}

void TFontHelper::SourceChanged(QObject* /*Sender*/, const QString& ChangedProperty) {
  // An empty name means that any property may have changed, so the font is shown again then too.
  if (ChangedProperty.isEmpty() || ChangedProperty.compare(PropertyName, Qt::CaseInsensitive) == 0)
    ShowFont();
}

void TFontHelper::Modify() {
  QFont font = FFont ? FFont->Font() : QFont();
  if (!PickFont(font))
    return;
  auto chosen = std::make_unique<TFont>();
  // The current font is copied first and the dialog's choice laid over it; the other way round the
  // copy would overwrite the choice.
  if (FFont)
    chosen->Assign(FFont);
  chosen->SetFont(font);
  // The earlier choice may still be the font in FFont and in the source. Held in previous, it
  // lives until SetFont has switched over and the OnChange handlers have run.
  std::unique_ptr<TFont> previous = std::move(FChosen);
  FChosen = std::move(chosen);
  SetFont(FChosen.get());
}

bool TFontPropertyEditor::HandlesProperty(const QMetaProperty& PropInfo, TProperty* /*Prop*/) const {
  return PropInfo.metaType() == QMetaType::fromType<TFont*>();
}

void TFontPropertyEditor::AddPropertyEditor(const QMetaObject* /*SourceClass*/, const QString& PropertyName,
                                               TProperty* Prop, QObject* Row, TObjectEditorHelper* EditorHelper) const {
  QWidget* row = AsWinControl(Row);
  auto* helper = new TFontHelper(EditorHelper);
  helper->PropertyName = PropertyName;
  TDroqButton* button = nullptr;
  QWidget* panel = nullptr;
  QWidget* bar = MakeModifyBar(row, EditorHelper, Prop, button, panel);
  auto* fontLabel = new TDroqLabel(bar);
  fontLabel->setObjectName(QStringLiteral("lblFontName"));
  fontLabel->SetLayout(tlCenter);
  SetAlign(fontLabel, alClient);
  auto* sample = new TDroqLabel(panel);
  sample->setObjectName(QStringLiteral("lblSample"));
  sample->SetCaption(QStringLiteral("AaBbYyZz"));
  sample->SetAlignment(taCenter);
  sample->SetLayout(tlCenter);
  SetAlign(sample, alClient);
  helper->FontLabel = fontLabel;
  helper->SampleLabel = sample;
  // The helper is its own control: the names below are its Font property and its OnChange signal,
  // not those of a widget.
  helper->Control = helper;
  helper->ControlProperty = QStringLiteral("Font");
  helper->ChangeEvent = QStringLiteral("OnChange");
  QObject::connect(button, &TDroqButton::OnClick, helper, &TFontHelper::Modify);
}

void FontPropertyEditorModuleStart() { TObjectEditor::RegisterPropertyEditor<TFontPropertyEditor>(); }
void FontPropertyEditorModuleStop() {
  TObjectEditor::UnregisterPropertyEditor(&TFontPropertyEditor::staticMetaObject);
}
