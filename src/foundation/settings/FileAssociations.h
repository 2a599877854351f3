#pragma once
// The database-file extensions that the program is (to be) registered for. The settings keep one
// list (key FileAssociations) and derive their database extensions from it; the application shell
// reads and writes the desktop's registrations from such a list.

#include "System.Collections.h"
#include "System.NotifyProperty.h"

class TFileAssociation : public TNotifyPropertyChanged {
  Q_OBJECT
  Q_PROPERTY(bool Selected READ Selected WRITE SetSelected)
  // With its leading dot, as listed: ".db".
  Q_PROPERTY(QString Extension READ Extension WRITE SetExtension)

public:
  Q_INVOKABLE explicit TFileAssociation(QObject* parent = nullptr) : TNotifyPropertyChanged(parent) {}

  bool Selected() const { return FSelected; }
  void SetSelected(bool Value);
  QString Extension() const { return FExtension; }
  void SetExtension(const QString& Value);

private:
  bool FSelected = true;
  QString FExtension;
};

class TFileAssociationList : public TDroqObjectList<TFileAssociation> {
  Q_OBJECT

public:
  Q_INVOKABLE TFileAssociationList() = default;
};

// TFileAssociation is found by name in the settings file.
void FileAssociationsModuleStart();
