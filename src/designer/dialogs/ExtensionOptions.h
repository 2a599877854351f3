#pragma once
// The load-extension dialog's model: the library file, its entry point and whether it is registered for
// every connection (Auto) instead of being loaded into the current one. Edited through the object
// editor with its context.
//
// The entry point is never worked out by loading the library: loading runs the library's code before
// the file has passed the checks of loading it for real. Left empty, the engine finds the entry point
// itself (the well-known name, then one derived from the file name).

#include "ObjectEditor.Base.h"
#include "ObjectEditor.FileNameProp.h"
#include "System.NotifyProperty.h"

class TExtensionOptions : public TNotifyPropertyChanged {
  Q_OBJECT
  Q_PROPERTY(TFileName FileName READ FileName WRITE SetFileName)
  Q_PROPERTY(QString EntryPoint READ EntryPoint WRITE SetEntryPoint)
  Q_PROPERTY(bool Auto READ Auto WRITE SetAuto)

public:
  Q_INVOKABLE explicit TExtensionOptions(QObject* parent = nullptr) : TNotifyPropertyChanged(parent) {}
  TFileName FileName() const { return FFileName; }
  void SetFileName(const TFileName& Value);
  QString EntryPoint() const { return FEntryPoint; }
  void SetEntryPoint(const QString& Value);
  bool Auto() const { return FAuto; }
  void SetAuto(bool Value);

private:
  TFileName FFileName;
  QString FEntryPoint;
  bool FAuto = false;
};

// InitialDir: the folder the file dialog starts in.
class TExtensionOptionsContext : public TObjectEditorContext {
public:
  QString InitialDir;

  std::unique_ptr<TObjectViewModel> CreateViewModel(const QMetaObject* SourceClass) override;
  // "File name is required" for an empty file name.
  void Validate(QObject* Source, QStringList& Errors) override;
  int GetValidatorRows() override { return 1; }
};

void ExtensionOptionsModuleStart();
