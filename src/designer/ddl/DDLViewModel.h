#pragma once
// The DDL tab's view model: the SQL that creates the selected schema object (a table with its indexes
// and triggers, a view, a virtual table, an index, a trigger), or the whole database's script when the
// database itself is selected; stored, or re-written by the statement writer with ShowFormatted.
// Qt Core only; the view binds to it by name. See docs/schema-text.md.
//
// Main thread only.

#include "SQLite3.Metadata.h"
#include "UI.ViewModel.h"

#include <QPointer>

class TQuenlorDDLViewModel : public TViewModel {
  Q_OBJECT
  Q_PROPERTY(TDLSQLiteMetadata* CurrentMetadata READ CurrentMetadata WRITE SetCurrentMetadata)
  Q_PROPERTY(QObject* CurrentObject READ CurrentObject WRITE SetCurrentObject)
  Q_PROPERTY(QString DDL READ DDL WRITE SetDDL)
  Q_PROPERTY(bool ShowFormatted READ ShowFormatted WRITE SetShowFormatted)

public:
  Q_INVOKABLE explicit TQuenlorDDLViewModel(QObject* parent = nullptr);

  // Held weakly: a model or item that dies reads as none.
  TDLSQLiteMetadata* CurrentMetadata() const;
  void SetCurrentMetadata(TDLSQLiteMetadata* Value);
  QObject* CurrentObject() const { return FCurrentObject.data(); }
  void SetCurrentObject(QObject* Value);
  QString DDL() const { return FDDL; }
  void SetDDL(const QString& Value);
  bool ShowFormatted() const { return FShowFormatted; }
  void SetShowFormatted(bool Value);

  // Bound to the open-database list's AfterRefresh: the selected object's text may have changed.
  Q_INVOKABLE void MetadataAfterRefresh(QObject* Sender);

  // The text for the current selection. With ShowFormatted on, a text the parser refuses is shown as
  // stored and its error reported once through the application's handler (not again while the same
  // text keeps failing): a failing rebuild never leaves another object's text under the selection.
  void RebuildDDL();

private:
  QString FDDL;
  QPointer<QObject> FCurrentObject;
  QPointer<QObject> FCurrentMetadata;
  bool FShowFormatted = false;
  // The stored text whose formatting failed last; its error has been reported.
  QString FFailedText;
};
