#pragma once
// The shell's side of a repair in place: before the repaired copy replaces the file, the database's
// connection lets go of it (background readers and the file watch with it); afterwards the same
// connection opens the new file with the key it had and attaches again what was attached, under the
// same aliases and keys. The schema model, its alias and its place in the open-database list stay.
//
//   auto reopen = std::make_shared<TRepairReopen>();
//   viewModel->BeforeRepair = [reopen, database](QObject*) { reopen->Close(database); };
//   viewModel->AfterRepair = [reopen](QObject*) { reopen->Reopen(); };

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <vector>

class TDLSQLiteDatabase;

class TRepairReopen {
public:
  ~TRepairReopen();
  // Remembers the attached databases of Database and disconnects it.
  void Close(TDLSQLiteDatabase* Database);
  // Connects again and re-attaches; an attachment that fails is reported and the others still come
  // back. Nothing when Close did not run or the connection has gone.
  void Reopen();

private:
  struct TAttachment {
    QString Alias;
    QString FileName;
    QByteArray Key;
  };
  void Forget();

  QPointer<TDLSQLiteDatabase> FDatabase;
  std::vector<TAttachment> FAttachments;
};
