#include "FileAssociations.h"

#include "System.Rtti.h"

void TFileAssociation::SetSelected(bool Value) {
  if (FSelected == Value)
    return;
  FSelected = Value;
  NotifyPropertyChanged(QStringLiteral("Selected"));
}

void TFileAssociation::SetExtension(const QString& Value) {
  if (FExtension == Value)
    return;
  FExtension = Value;
  NotifyPropertyChanged(QStringLiteral("Extension"));
}

void FileAssociationsModuleStart() { RegisterClass<TFileAssociation>(); }
