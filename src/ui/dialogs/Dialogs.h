#pragma once
// Text input built on the object editor: one labelled text box (a one-line edit, or a code memo
// without highlighting that fills the form), OK and Cancel.

#include "ObjectEditor.Base.h"
#include "System.NotifyProperty.h"

class TInputQuery : public TNotifyPropertyChanged {
  Q_OBJECT
  Q_PROPERTY(QString Value READ Value WRITE SetValue)

public:
  Q_INVOKABLE explicit TInputQuery(QObject* parent = nullptr) : TNotifyPropertyChanged(parent) {}
  QString Value() const { return FValue; }
  void SetValue(const QString& Value);

private:
  QString FValue;
};

class TInputQueryViewModel : public TObjectViewModel {
  Q_OBJECT

public:
  Q_INVOKABLE TInputQueryViewModel() = default;
  const QMetaObject* SourceClassType() const override { return &TInputQuery::staticMetaObject; }
};

class TInputQueryContext : public TObjectEditorContext {
public:
  QString DefaultValue;
  QString Caption;
  QString Prompt;
  bool ShowGutter = false;
  bool Multiline = false;

  // None unless SourceClass is TInputQuery.
  std::unique_ptr<TObjectViewModel> CreateViewModel(const QMetaObject* SourceClass) override;
  // The working copy starts with DefaultValue.
  void SetDefault(QObject* Source) override;
};

// Edits Value through the object editor class in use; true (and Value changed) on OK.
bool InputQuery(const QString& Caption, const QString& Prompt, QString& Value, const QString& DefaultValue,
                bool AcceptSameValue, bool ShowGutter, bool Multiline);
// The entered text on OK, else Value.
QString InputQuery(const QString& Caption, const QString& Prompt, const QString& Value, bool ShowGutter,
                   bool Multiline);

void DialogsModuleStart();
void DialogsModuleStop();
