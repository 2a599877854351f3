#pragma once
// The widget side of the Database tab's dialogs (IDbPropertiesDialogs): the system's message box, the
// memo message, the text input, and the backup and repair dialogs over the main window.

#include "DbPropertiesDialogs.Intf.h"

class TDbPropertiesDialogs : public IDbPropertiesDialogs {
public:
  void ShowInformation(const QString& Text) override;
  void ShowMemo(const QString& Caption, const QString& Title, const QString& Text) override;
  bool TextInput(const QString& Caption, const QString& Prompt, const QStringList& Values, QString& Value) override;
  // The file dialog starts in the key-value setting "LastDatabaseFolder" with the shell's database
  // filter (IDatabaseFileFilter, when served); the folder of a backup made is stored there again.
  void Backup(TDLSQLiteDatabase* Database) override;
  // Every file of the open databases (main and attached) is refused as destination.
  void Repair(TDLSQLiteDatabase* Database, const TRepairNotify& Before, const TRepairNotify& After) override;
};

// Registers the service factory of IDbPropertiesDialogs and the page's column titles.
void DbPropertiesDialogsModuleStart();
void DbPropertiesDialogsModuleStop();
