#pragma once
// What the Database tab's view model asks of the user interface: message boxes, the text input of a
// pragma value, and the backup and repair dialogs. The view model stays free of widgets; the widget
// side (DbPropertiesDialogs.h) serves it through the registry, and tests hand the view model a fake.

#include "SQLite3.Repair.h"

#include <QString>
#include <QStringList>

class TDLSQLiteDatabase;

class IDbPropertiesDialogs {
public:
  virtual ~IDbPropertiesDialogs() = default;
  // An information box with an OK button.
  virtual void ShowInformation(const QString& Text) = 0;
  // A long text read-only under a title.
  virtual void ShowMemo(const QString& Caption, const QString& Title, const QString& Text) = 0;
  // A line of text, or one of Values when there are any; false on Cancel (Value left as it was).
  virtual bool TextInput(const QString& Caption, const QString& Prompt, const QStringList& Values, QString& Value) = 0;
  // The backup dialog for the main database of Database.
  virtual void Backup(TDLSQLiteDatabase* Database) = 0;
  // The repair dialog. Before and After close and reopen the database around an in-place repair;
  // without them the dialog offers no repair in place.
  virtual void Repair(TDLSQLiteDatabase* Database, const TRepairNotify& Before, const TRepairNotify& After) = 0;
};
Q_DECLARE_INTERFACE(IDbPropertiesDialogs, "{4E2C7A90-1B6D-4F3E-8C25-9D0A7B3E6F14}")
