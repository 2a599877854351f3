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

// The desktop's registrations of the program: the type "application/x-" + cFileAssociationProgID,
// described as cFileAssociationDescription, opened by this executable (ApplicationExeName).
inline const QString cFileAssociationProgID = QStringLiteral("sqlitedb");
inline const QString cFileAssociationDescription = QStringLiteral("SQLite Database");

class TFileAssociationList : public TDroqObjectList<TFileAssociation> {
  Q_OBJECT

public:
  Q_INVOKABLE TFileAssociationList() = default;

  // The extensions the desktop associated with the program at the last Refresh or Apply.
  const QStringList& FileExtensions() const { return FFileExtensions; }

  // One item per extension that the desktop associates with the program or that the settings count
  // as a database extension (DefaultDBExtensions), in the normal form (".db"), sorted, each once
  // (letter case ignored); selected exactly when associated. Extensions that cannot name a file are
  // left out.
  void Refresh();
  // Registers the selected extensions the desktop lacks and unregisters the cleared ones it holds;
  // with items but none selected, nothing of the program's stays registered. Then Refresh, also when
  // a file could not be written (the error passes on afterwards). A selected extension that cannot
  // name a file refuses the whole list before anything is written (EArgumentException). An empty
  // list says nothing about any extension and changes nothing.
  void Apply();
  // By extension (letter case ignored), a selected item before an unselected one of the same extension.
  void Sort();
  // Same count, and pairwise equal in the order of Sort (extension, letter case ignored, and Selected).
  bool SameAs(const TFileAssociationList* Source) const;

private:
  QStringList FFileExtensions;
};

// Negative, zero or positive as Left sorts before, with or after Right in a TFileAssociationList.
int CompareFileAssociations(const TFileAssociation* Left, const TFileAssociation* Right);

// TFileAssociation is found by name in the settings file.
void FileAssociationsModuleStart();
