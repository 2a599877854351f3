#pragma once
// The small dialogs of database aliases: the alias of a database being opened, attached or renamed
// (TPickAlias), and the attached database to detach (TSelectAttachedDatabase). Each is a model with
// one published text, edited through the object editor with its context.

#include "ObjectEditor.Base.h"
#include "ObjectEditor.ViewModel.h"
#include "System.NotifyProperty.h"

#include <QStringList>

class TPickAlias : public TNotifyPropertyChanged {
  Q_OBJECT
  Q_PROPERTY(QString Alias READ Alias WRITE SetAlias)

public:
  Q_INVOKABLE explicit TPickAlias(QObject* parent = nullptr) : TNotifyPropertyChanged(parent) {}
  QString Alias() const { return FAlias; }
  void SetAlias(const QString& Value);

private:
  QString FAlias;
};

class TPickAliasViewModel : public TObjectViewModel {
  Q_OBJECT

public:
  Q_INVOKABLE TPickAliasViewModel() = default;
  const QMetaObject* SourceClassType() const override { return &TPickAlias::staticMetaObject; }
};

// Aliases: the names in use. DefaultAlias: the alias being proposed or renamed, which may stay as it
// is even when Aliases holds it. Names compare as identifiers (letter case and quoting ignored).
class TPickAliasContext : public TObjectEditorContext {
public:
  QStringList Aliases;
  QString DefaultAlias;

  std::unique_ptr<TObjectViewModel> CreateViewModel(const QMetaObject* SourceClass) override;
  // "Alias is blank" for an empty or white-space alias; "Alias already exists" for one in Aliases
  // other than DefaultAlias.
  void Validate(QObject* Source, QStringList& Errors) override;
  int GetValidatorRows() override { return 1; }
};

class TSelectAttachedDatabase : public TNotifyPropertyChanged {
  Q_OBJECT
  Q_PROPERTY(QString Alias READ Alias WRITE SetAlias)

public:
  Q_INVOKABLE explicit TSelectAttachedDatabase(QObject* parent = nullptr) : TNotifyPropertyChanged(parent) {}
  QString Alias() const { return FAlias; }
  void SetAlias(const QString& Value);

private:
  QString FAlias;
};

class TSelectAttachedDatabaseViewModel : public TObjectViewModel {
  Q_OBJECT

public:
  Q_INVOKABLE TSelectAttachedDatabaseViewModel() = default;
  const QMetaObject* SourceClassType() const override { return &TSelectAttachedDatabase::staticMetaObject; }
};

// Aliases: the attached schemas to choose from, offered as a fixed list; only one of them is valid.
class TSelectAttachedDatabaseContext : public TObjectEditorContext {
public:
  QStringList Aliases;

  std::unique_ptr<TObjectViewModel> CreateViewModel(const QMetaObject* SourceClass) override;
  void Validate(QObject* Source, QStringList& Errors) override;
};

// Registers both models by class name and their view models.
void PickAliasModuleStart();
