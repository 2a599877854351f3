/*
 * Edits string lists and multi-line text in a memo: the code editor when the property has a
 * "Syntax" attribute, a plain memo otherwise. AddPropertyEditor builds the widget and tells
 * TMemoHelper which of its properties to bind. When a source is attached, the helper also applies
 * the user's editor settings to the memo.
 */
#include "MemoPropertyEditor.h"

#include "Binding.Properties.h"
#include "Graphics.h"
#include "Memo.h"
#include "StringProperty.h"
#include "SQLHighlighterFactory.Intf.h"
#include "SQLEditor.h"
#include "System.Services.h"
#include "UI.Settings.Intf.h"

#include <QFrame>

// Must run while this is still a TMemoHelper, so that the virtual detach reaches this class.
TMemoHelper::~TMemoHelper() { ReleaseSource(); }

void TMemoHelper::HighlightersChange(QObject* /*Sender*/) {
  if (auto* memo = qobject_cast<TDroqSQLEditor*>(Control.data()))
    memo->ApplyLook();
}

void TMemoHelper::AttachSource() {
  TControlPropertyHelper::AttachSource();
  // Without a source or a living memo there is nothing to dress.
  if (!Source() || Control.isNull())
    return;
  std::shared_ptr<IUISettings> settings = TryGetService<IUISettings>();
  // The interface is not a QObject by type, but the binding below needs one; a missing service or
  // a plain implementation leaves the memo with its own look.
  auto* settingsObject = dynamic_cast<QObject*>(settings.get());
  if (!settingsObject)
    return;
  // The font is copied once per attach, while the three settings below are bound and follow later
  // changes.
  if (TFont* font = settings->EditorFont())
    if (auto* memo = qobject_cast<QWidget*>(Control.data()))
      memo->setFont(font->Font());
  TPropertyBinding* binding = TPropertyBinding::Instance();
  for (const char* name : {"TabWidth", "SmartTabs", "WordWrap"})
    binding->Add(settingsObject, QString::fromLatin1(name), Control, QString::fromLatin1(name));
}

void TMemoHelper::DetachSource() { TControlPropertyHelper::DetachSource(); }

bool TMemoPropertyEditor::HandlesProperty(const QMetaProperty& PropInfo, TProperty* Prop) const {
  if (PropInfo.metaType() == QMetaType::fromType<QStringList>())
    return true;
  // A plain QString property is claimed only if its kind is a multi-line string; a null or other
  // Prop leaves it to another editor.
  auto* text = qobject_cast<TStringProperty*>(Prop);
  return PropInfo.metaType() == QMetaType::fromType<QString>() && text && text->MultiLine();
}

void TMemoPropertyEditor::AddPropertyEditor(const QMetaObject* SourceClass, const QString& PropertyName,
                                               TProperty* Prop, QObject* Row, TObjectEditorHelper* EditorHelper) const {
  QWidget* row = AsWinControl(Row);
  auto* helper = new TMemoHelper(EditorHelper);
  helper->PropertyName = PropertyName;
  auto* panel = new QFrame(row);
  panel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  SetAlign(panel, alClient);
  const QString syntax = Prop->GetValue(QStringLiteral("Syntax"));
  const bool readOnly = AttributeIsTrue(Prop, QStringLiteral("ReadOnly"));
  QWidget* memo = nullptr;
  if (!syntax.isEmpty()) {
    auto* code = new TDroqSQLEditor(panel);
    code->setReadOnly(readOnly);
    if (std::shared_ptr<ISQLHighlighterFactory> factory = TryGetService<ISQLHighlighterFactory>())
      if (QsciLexer* lexer = factory->CreateLexer(syntax, code))
        code->SetHighlighter(lexer);
    // Only the text "False" in any letter case hides the gutter; a missing attribute shows it.
    const bool gutter =
        Prop->GetValue(QStringLiteral("ShowGutter")).compare(QStringLiteral("False"), Qt::CaseInsensitive) != 0;
    code->SetGutterVisible(gutter);
    code->SetShowLineNumbers(gutter);
    code->SetDigitCount(10);
    // Class and property name together, as in "TReport.Query" for a property Query of a class
    // TReport.
    code->FIdent = QString::fromLatin1(SourceClass->className()) + QLatin1Char('.') + PropertyName;
    code->setFrameShape(QFrame::NoFrame);
    code->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo = code;
  } else {
    auto* plain = new TDroqMemo(panel);
    plain->SetReadOnly(readOnly);
    plain->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo = plain;
  }
  memo->setObjectName(QStringLiteral("mmo") + PropertyName);
  SetAlign(memo, alClient);
  helper->Control = memo;
  const int index = SourceClass->indexOfProperty(PropertyName.toLatin1().constData());
  const bool lines = index >= 0 && SourceClass->property(index).metaType() == QMetaType::fromType<QStringList>();
  // "Lines" is bound only for a string list shown in the code editor. The other three combinations
  // of type and memo go through "Text".
  helper->ControlProperty =
      lines && qobject_cast<TDroqSQLEditor*>(memo) ? QStringLiteral("Lines") : QStringLiteral("Text");
  helper->ChangeEvent = QStringLiteral("OnChange");
}

void MemoPropertyEditorModuleStart() { TObjectEditor::RegisterPropertyEditor<TMemoPropertyEditor>(); }
void MemoPropertyEditorModuleStop() {
  TObjectEditor::UnregisterPropertyEditor(&TMemoPropertyEditor::staticMetaObject);
}
