/*
 * Runs a text prompt through the registered object editor class instead of a form of its own.
 * InputQuery puts the text into a temporary TInputQuery and the captions and flags into a context,
 * from which CreateViewModel describes the single Value property to the editor. DialogsModuleStart
 * registers the source class and its view model.
 */
#include "Dialogs.h"

#include "StringProperty.h"
#include "System.Rtti.h"

namespace {
QString BoolText(bool Value) { return Value ? QStringLiteral("True") : QStringLiteral("False"); }
} // namespace

void TInputQuery::SetValue(const QString& Value) {
  if (FValue == Value)
    return;
  // Stored before the notification, so a listener that reads Value back gets the new text.
  FValue = Value;
  NotifyPropertyChanged(QStringLiteral("Value"));
}

std::unique_ptr<TObjectViewModel> TInputQueryContext::CreateViewModel(const QMetaObject* SourceClass) {
  // Compares the exact class, so a class derived from TInputQuery gets no view model either.
  if (SourceClass != &TInputQuery::staticMetaObject)
    return nullptr;
  auto viewModel = std::make_unique<TInputQueryViewModel>();
  viewModel->ShowApplyButton = false;
  viewModel->Title = Caption;
  // With Multiline set, the settings read Syntax=Text,AlignToClient=True.
  TProperty* prop = viewModel->Add<TStringProperty>(QStringLiteral("Value"),
                                                    QStringLiteral("Syntax=Text,AlignToClient=") + BoolText(Multiline));
  prop->SetValue(QStringLiteral("Label"), Prompt);
  prop->SetValue(QStringLiteral("ShowGutter"), BoolText(ShowGutter));
  prop->SetValue(QStringLiteral("Multiline"), BoolText(Multiline));
  return viewModel;
}

void TInputQueryContext::SetDefault(QObject* Source) {
  if (auto* query = qobject_cast<TInputQuery*>(Source))
    query->SetValue(DefaultValue);
}

bool InputQuery(const QString& Caption, const QString& Prompt, QString& Value, const QString& DefaultValue,
                bool AcceptSameValue, bool ShowGutter, bool Multiline) {
  const TObjectEditor* editor = TObjectEditor::EditorClass();
  Assert(editor != nullptr, QStringLiteral("No object editor class"));
  auto source = std::make_unique<TInputQuery>();
  source->SetValue(Value);
  auto context = std::make_shared<TInputQueryContext>();
  context->DefaultValue = DefaultValue;
  context->Caption = Caption;
  context->Prompt = Prompt;
  context->AcceptSameValue = AcceptSameValue;
  context->ShowGutter = ShowGutter;
  context->Multiline = Multiline;
  // The editor works on the temporary source, so the caller's Value changes only after a true
  // result.
  const bool result = editor->EditObject(source.get(), context);
  if (result)
    Value = source->Value();
  return result;
}

// Value serves as the default too. A caller can't tell a cancel from an unchanged text, since both
// give back Value.
QString InputQuery(const QString& Caption, const QString& Prompt, const QString& Value, bool ShowGutter,
                   bool Multiline) {
  QString text = Value;
  if (InputQuery(Caption, Prompt, text, Value, false, ShowGutter, Multiline))
    return text;
  return Value;
}

void DialogsModuleStart() {
  RegisterClass<TInputQuery>();
  RegisterObjectViewModel<TInputQueryViewModel>();
}

void DialogsModuleStop() { UnregisterObjectViewModel(&TInputQueryViewModel::staticMetaObject); }
