// The four launchers: each makes one migration service, gives it its source and destination, copies
// the wizard's choices into its options, trims its objects to the ticked ones, binds its events to the
// wizard's log and progress and runs it.
//
// An export to a script never harms the file it replaces: the file of an open database is refused, a
// typed name that exists is replaced only when the user agrees, and the script is written beside it
// and takes its name only once the service returned (an aborted script is complete up to where it
// stopped); a failure leaves the old file as it was and no partial file.

#include "DataTransferWizard.Form.h"

#include "OdbcDatabase.h"
#include "OdbcMetadata.h"
#include "CheckBox.h"
#include "ComboBox.h"
#include "OdbcToSQLiteDb.h"
#include "DataMigration.SQLiteScriptToSQLite.h"
#include "DataMigration.SQLiteToSQLiteDb.h"
#include "DataMigration.SQLiteToSQLiteScript.h"
#include "DbCommon.TypeMapping.h"
#include "Edit.h"
#include "MessageDlg.h"
#include "MetadataList.h"
#include "SysUtils.h"
#include "System.FileTools.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <sys/stat.h>

namespace {

const char* const cContext = "TDataTransferWizardForm";

QString Tr(const char* Text) { return QCoreApplication::translate(cContext, Text); }

// The same file under any spelling, symbolic link or hard link.
bool SameTargetFile(const QString& A, const QString& B) {
  if (SameFileName(A, B))
    return true;
  struct stat a {};
  struct stat b {};
  if (::stat(QFile::encodeName(A).constData(), &a) != 0 || ::stat(QFile::encodeName(B).constData(), &b) != 0)
    return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

TDLSQLiteMetadata* TDataTransferWizardForm::CurrentMetadata() const {
  return FMetadataList ? FMetadataList->CurrentMetadata() : nullptr;
}

TDLSQLiteMetadata* TDataTransferWizardForm::FindOpenDatabase(const QString& Alias) const {
  return FMetadataList && !Alias.isEmpty() ? FMetadataList->FindAlias(Alias) : nullptr;
}

void TDataTransferWizardForm::BindEvents(TDataMigrationService* Service) {
  Service->OnLog = TLogEvent(this, &TDataTransferWizardForm::TransferLog);
  Service->OnProgress = TMigrationProgressEvent(this, &TDataTransferWizardForm::TransferProgress);
  Service->OnTableProgress = TTableProgressEvent(this, &TDataTransferWizardForm::TransferTableProgress);
  Service->OnTransferComplete = TNotifyEvent(this, &TDataTransferWizardForm::TransferComplete);
  Service->OnTransferError = TTransferErrorEvent(this, &TDataTransferWizardForm::TransferError);
  Service->OnCheckAbort = TCheckAbortEvent(this, &TDataTransferWizardForm::TransferCheckAbort);
}

namespace {

TDLSQLiteMetadata* RequireCurrent(TDLSQLiteMetadata* Current) {
  if (!Current)
    throw Exception(Tr("No database is selected"));
  return Current;
}

} // namespace

bool TDataTransferWizardForm::AcceptExportTarget(const QString& FileName) {
  if (FMetadataList)
    for (int i = 0; i < FMetadataList->Count(); ++i) {
      const TDLSQLiteDatabase* database = FMetadataList->Items(i)->Database();
      if (!database)
        continue;
      QStringList files;
      QStringList schemas;
      database->GetDatabases(files);
      database->GetDatabaseNames(schemas);
      for (qsizetype j = 0; j < files.size() && j < schemas.size(); ++j)
        files[j] = files[j].mid(schemas[j].size() + 1);
      files.append(database->GetFileName());
      for (const QString& file : std::as_const(files))
        if (!file.isEmpty() && SameTargetFile(file, FileName))
          throw Exception(Tr("The file is an open database and cannot take the script: %1").arg(FileName));
    }
  const QFileInfo target(FileName);
  if ((target.exists() || target.isSymLink()) && !(FConfirmedTarget == FileName))
    return MessageDlg(Tr("The file %1 exists. Replace it?").arg(FileName), mtConfirmation, {mbYes, mbNo}) == mrYes;
  return true;
}

void TDataTransferWizardForm::ConfigureScriptExport(TSQLiteToSQLiteScript* Service) {
  Service->SetSourceMetadata(RequireCurrent(CurrentMetadata()));
  Service->InitGlobalOptions();
  TSQLiteToSQLiteScriptOptions* options = Service->Options();
  options->WriteEncodingPreamble = FTargetSQLScriptEncodingWritePreambleCheckBox->isChecked();
  options->IncludeComments = true;
  options->EmptyDestination = FOptionsEmptyDestinationCheckBox->isChecked();
  options->DropDestination = FOptionsDropDestinationCheckBox->isChecked();
  options->IncludeDBProperties = FObjectTypesDatabasePropertiesCheckBox->isChecked();
  options->UseTransaction = FOptionsUseTransactionCheckBox->isChecked();
  options->Encoding = GetTargetEncoding();
  options->PreserveRowID = FOptionsPreserveRowIDCheckBox->isChecked();
  options->IncludeColumnList = FOptionsIncludeColumnListCheckBox->isChecked();
  Service->InitDetailOptions();
  ApplySelection(options->ObjectOptions());
  BindEvents(Service);
}

void TDataTransferWizardForm::ExportToSQLScript() {
  RequireCurrent(CurrentMetadata());
  const QString fileName = FTargetSQLScriptFileNameEdit->Text();
  if (!AcceptExportTarget(fileName))
    return;
  auto service = std::make_unique<TSQLiteToSQLiteScript>();
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly))
    throw EInOutError(Tr("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
  ConfigureScriptExport(service.get());
  service->SetDestStream(&file);
  service->Execute();
  // Only a finished script takes the name: a failed or stopped run leaves the chosen path as it was.
  if (FAborted)
    return;
  CommitSaveFile(file);
}

void TDataTransferWizardForm::ConfigureSQLiteTransfer(TSQLiteToSQLiteDb* Service) {
  TDLSQLiteMetadata* current = RequireCurrent(CurrentMetadata());
  const bool exporting = GetAction() == dtaExport;
  const QString alias = exporting ? FTargetSQLiteDatabaseComboBox->Text() : FSourceSQLiteDatabaseComboBox->Text();
  TDLSQLiteMetadata* other = FindOpenDatabase(alias);
  if (!other)
    throw Exception(Tr("Database not found: ") + alias);
  // A database copied onto itself would drop or empty what it copies.
  if (other == current)
    throw Exception(Tr("The database to transfer with is the current database: ") + alias);
  if (exporting) {
    Service->SetSourceMetadata(current);
    Service->SetDestDatabase(other->Database());
  } else {
    Service->SetSourceMetadata(other);
    Service->SetDestDatabase(current->Database());
  }
  Service->InitGlobalOptions();
  TSQLiteToSQLiteOptions* options = Service->Options();
  options->EmptyDestination = FOptionsEmptyDestinationCheckBox->isChecked();
  options->DropDestination = FOptionsDropDestinationCheckBox->isChecked();
  options->IncludeDBProperties = FObjectTypesDatabasePropertiesCheckBox->isChecked();
  options->UseTransaction = FOptionsUseTransactionCheckBox->isChecked();
  options->PreserveRowID = FOptionsPreserveRowIDCheckBox->isChecked();
  Service->InitDetailOptions();
  ApplySelection(options->ObjectOptions());
  BindEvents(Service);
}

void TDataTransferWizardForm::TransferSQLiteToSQLite() {
  auto service = std::make_unique<TSQLiteToSQLiteDb>();
  ConfigureSQLiteTransfer(service.get());
  service->Execute();
}

void TDataTransferWizardForm::ConfigureScriptImport(TSQLiteScriptToSQLite* Service) {
  Service->SetDestDatabase(RequireCurrent(CurrentMetadata())->Database());
  Service->InitGlobalOptions();
  TSQLiteScriptToSQLiteOptions* options = Service->Options();
  options->UseTransaction = FOptionsUseTransactionCheckBox->isChecked();
  options->Encoding = GetSourceEncoding();
  BindEvents(Service);
}

void TDataTransferWizardForm::ImportFromSQLScript() {
  RequireCurrent(CurrentMetadata());
  auto service = std::make_unique<TSQLiteScriptToSQLite>();
  const QString fileName = FSourceSQLScriptFileNameEdit->Text();
  // Read only; this platform has no locks that keep other writers out.
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EInOutError(Tr("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
  ConfigureScriptImport(service.get());
  service->SetSourceStream(&file);
  service->Execute();
}

TOdbcMetadata* TDataTransferWizardForm::OpenOdbcSource() {
  if (!FOdbcDatabase) {
    FOdbcDatabase = std::make_unique<TOdbcDatabase>();
    FOdbcMetadata = std::make_unique<TOdbcMetadata>();
  }
  // Emptied first, so that a connection that fails leaves no tables of the last source behind.
  FOdbcMetadata->Disconnect();
  FOdbcDatabase->SetConnected(false);
  FOdbcDatabase->Connection()->SetConnectionString(FSourceOdbcConnectionEdit->Text());
  FOdbcDatabase->SetConnected(true);
  FOdbcMetadata->SetIncludeSystemTables(false);
  FOdbcMetadata->SetDatabase(FOdbcDatabase.get());
  // Column types are named as the destination names them.
  TDLSQLiteMetadata* current = CurrentMetadata();
  FOdbcMetadata->SetTypeMappings(current ? &current->Database()->GetTypeMappings() : &SQLiteDefaultTypeMappings());
  FOdbcMetadata->Refresh();
  return FOdbcMetadata.get();
}

void TDataTransferWizardForm::ConfigureOdbcImport(TOdbcToSQLiteDb* Service) {
  TDLSQLiteMetadata* current = RequireCurrent(CurrentMetadata());
  if (!FOdbcMetadata || !FOdbcDatabase->GetConnected())
    throw Exception(Tr("The ODBC data source is not connected"));
  Service->InitGlobalOptions();
  Service->SetSourceMetadata(FOdbcMetadata.get());
  Service->SetDestDatabase(current->Database());
  TOdbcToSQLiteDbOptions* options = Service->Options();
  options->EmptyDestination = FOptionsEmptyDestinationCheckBox->isChecked();
  options->DropDestination = FOptionsDropDestinationCheckBox->isChecked();
  options->UseTransaction = FOptionsUseTransactionCheckBox->isChecked();
  options->IncludeConstraints = FObjectTypesConstraintsCheckBox->isChecked();
  options->PrefixIndexName = FOptionsPrefixIndexNameCheckBox->isChecked();
  Service->InitDetailOptions();
  ApplySelection(options->ObjectOptions());
  BindEvents(Service);
}

void TDataTransferWizardForm::ImportFromOdbc() {
  auto service = std::make_unique<TOdbcToSQLiteDb>();
  ConfigureOdbcImport(service.get());
  service->Execute();
}
