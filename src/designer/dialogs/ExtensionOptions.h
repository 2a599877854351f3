#pragma once
// The load-extension dialog's model: the library file, its entry point (worked out from what the
// file exports when the file is chosen) and whether it is registered for every connection. Edited
// through the object editor with TExtensionOptionsContext.

#include "ObjectEditor.Base.h"
#include "FileNameProperty.h"
#include "ObjectEditor.ViewModel.h"
#include "System.NotifyProperty.h"

class TExtensionOptions : public TNotifyPropertyChanged {
  Q_OBJECT
  Q_PROPERTY(TFileName FileName READ FileName WRITE SetFileName)
  Q_PROPERTY(QString EntryPoint READ EntryPoint WRITE SetEntryPoint)
  Q_PROPERTY(bool Auto READ Auto WRITE SetAuto)

public:
  Q_INVOKABLE explicit TExtensionOptions(QObject* parent = nullptr) : TNotifyPropertyChanged(parent) {}
  TFileName FileName() const { return FFileName; }
  // A changed name also sets EntryPoint to the library's default entry point, or empty.
  void SetFileName(const TFileName& Value);
  QString EntryPoint() const { return FEntryPoint; }
  void SetEntryPoint(const QString& Value);
  bool Auto() const { return FAuto; }
  void SetAuto(bool Value);

  // The first of the well-known entry points the library exports, else the one named after the file
  // when exported, else empty. Read from the file's symbol table: the library is never loaded here.
  static QString DefaultEntryPoint(const QString& FileName);

private:
  TFileName FFileName;
  QString FEntryPoint;
  bool FAuto = false;
};

class TExtensionOptionsViewModel : public TObjectViewModel {
  Q_OBJECT

public:
  Q_INVOKABLE TExtensionOptionsViewModel();
  const QMetaObject* SourceClassType() const override { return &TExtensionOptions::staticMetaObject; }
};

class TExtensionOptionsContext : public TObjectEditorContext {
public:
  // "File name is required" for an empty file name, else "Entry point is required" for an empty entry
  // point.
  void Validate(QObject* Source, QStringList& Errors) override;
  int GetValidatorRows() override { return 0; }
};

void ExtensionOptionsModuleStart();
void ExtensionOptionsModuleStop();
