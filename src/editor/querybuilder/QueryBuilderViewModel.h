#pragma once
// The query builder tab's view model: the SQL the builder last made, the builder's layout text and
// the current database. The layout is kept per database alias in the open-database list's layout
// cache while the database is open, and can be saved to and loaded from ".xml" files. Qt Core only;
// the view binds to it by name.
//
// Main thread only.

#include "SQLite3.Metadata.h"
#include "UI.ViewModel.h"

#include <QPointer>

class TQuenlorQueryBuilderViewModel : public TViewModel {
  Q_OBJECT
  Q_PROPERTY(QString SQL READ SQL WRITE SetSQL)
  Q_PROPERTY(TDLSQLiteMetadata* CurrentMetadata READ CurrentMetadata WRITE SetCurrentMetadata)
  Q_PROPERTY(QString Layout READ Layout WRITE SetLayout)
  Q_PROPERTY(bool Saved READ Saved WRITE SetSaved)

public:
  Q_INVOKABLE explicit TQuenlorQueryBuilderViewModel(QObject* parent = nullptr);

  QString SQL() const { return FSQL; }
  void SetSQL(const QString& Value);
  // Held weakly: a model that dies reads as none.
  TDLSQLiteMetadata* CurrentMetadata() const { return FCurrentMetadata.data(); }
  // Another database: Layout becomes the one cached for its alias (empty when none or without a
  // database); then "CurrentMetadata" is announced and OnMetadataChange raised.
  void SetCurrentMetadata(TDLSQLiteMetadata* Value);
  QString Layout() const { return FLayout; }
  // Stores the layout in the cache under the current database's alias and marks it unsaved.
  void SetLayout(const QString& Value);
  bool Saved() const { return FSaved; }
  void SetSaved(bool Value);

  // With an empty name the file dialog asks first (a cancelled dialog changes nothing). The file's
  // text becomes Layout and Saved becomes true. A file that cannot be read raises; nothing changes.
  Q_INVOKABLE void Load(const QString& FileName = QString());
  // With an empty name the file dialog asks first. The folder is made with its parents ("Failed to
  // create folder: " and the folder when it cannot be); the layout replaces the file as UTF-8 with a
  // byte-order mark, all at once, so a failed write leaves the old file. Answers Saved.
  Q_INVOKABLE bool Save(const QString& FileName = QString());
  // The layout file dialog, starting in the given file's folder when that file exists, else in
  // "LastLayoutFolder"; a confirmed choice is returned and its folder stored there.
  static bool ChooseLayoutFile(QString& FileName, bool Save);

signals:
  void OnMetadataChange(QObject* Sender);

private:
  QString FSQL;
  QPointer<TDLSQLiteMetadata> FCurrentMetadata;
  QString FLayout;
  bool FSaved = false;
};

void QueryBuilderViewModelModuleStart();
