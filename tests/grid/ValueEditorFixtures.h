/*
 * Lets modal value editors be tested without a user: file dialogs get scripted answers, and the
 * fields come from a real SQLite table. SetUp registers the dialog factory and clears the scripted
 * answer. A test then fills the table through OpenTable, sets NextFile if a dialog will run, and
 * reads LastWasSave and LastOptions afterwards. These are static because the factory makes the
 * dialog objects and the test holds none of them.
 */
#pragma once
// A file dialog that answers what the test sets, and a data set of one table for the value editors.

#include "GridFixtures.h"
#include "SQLite3.SQLDataSet.h"
#include "System.Services.h"
#include "UI.OpenDialog.Intf.h"

#include <QFile>

class TScriptedOpenDialog : public IOpenDialog {
public:
  // What the next Execute answers: the file, or no file for a cancelled dialog.
  static inline QString NextFile;
  // Written by Execute and not reset by SetUp, so both mean something only after a dialog has run
  // in the current test.
  static inline bool LastWasSave = false;
  static inline TOpenOptions LastOptions;

  QString GetDefaultExt() override { return FDefaultExt; }
  TDroqFileName GetFileName() override { return FFileName; }
  QString GetFilter() override { return FFilter; }
  QString GetInitialDir() override { return {}; }
  TOpenOptions GetOptions() override { return FOptions; }
  QString GetTitle() override { return FTitle; }
  void SetDefaultExt(const QString& Value) override { FDefaultExt = Value; }
  void SetFileName(const TDroqFileName& Value) override { FFileName = Value; }
  void SetFilter(const QString& Value) override { FFilter = Value; }
  void SetInitialDir(const QString&) override {}
  void SetOptions(TOpenOptions Value) override { FOptions = Value; }
  void SetTitle(const QString& Value) override { FTitle = Value; }
  bool GetIsSaveDialog() override { return FSave; }
  void SetIsSaveDialog(bool Value) override { FSave = Value; }
  TOpenOptionsEx GetOptionsEx() override { return {}; }
  void SetOptionsEx(TOpenOptionsEx) override {}
  bool Execute() override {
    LastWasSave = FSave;
    LastOptions = FOptions;
    // A cancelled dialog also empties the file name set earlier through SetFileName.
    FFileName = NextFile;
    return !NextFile.isEmpty();
  }

private:
  QString FDefaultExt, FFileName, FFilter, FTitle;
  TOpenOptions FOptions;
  bool FSave = false;
};

class TScriptedOpenDialogFactory : public TServiceFactoryOf<TScriptedOpenDialog, IOpenDialog> {
public:
  std::shared_ptr<TScriptedOpenDialog> CreateService() const override { return std::make_shared<TScriptedOpenDialog>(); }
};

// A data set whose values above the blob limit can be made to fail loading whole.
class TFailableDataSet : public TDLSQLDataSet {
public:
  bool FailFullData = false;
  int FullDataRequests = 0;
  bool RequestFullData(TField* Field) override {
    // Counted before the outcome is known, so refused requests count too.
    ++FullDataRequests;
    // When failing, nothing is loaded; a value that is already held whole still answers true.
    return FailFullData ? HasFullData(Field) : TDLSQLDataSet::RequestFullData(Field);
  }
};

class ValueEditorTest : public GridTest {
protected:
  void SetUp() override {
    GridTest::SetUp();
    // SetUp runs for each test, but a local static is initialized once, so the factory is
    // registered a single time per process.
    static const bool registered = (RegisterServiceFactory<TScriptedOpenDialogFactory>(), true);
    (void)registered;
    // An answer left by an earlier test would otherwise leak in; empty means an unscripted dialog
    // counts as cancelled.
    TScriptedOpenDialog::NextFile.clear();
    Ds.SetDatabase(&Db);
  }
  // Opens "select * from t" after running the statements.
  void OpenTable(const QString& Sql) {
    // The statements must leave a table named t, because the query below is fixed.
    Db.Execute(Sql);
    Ds.SetSQLStr(QStringLiteral("select * from t"));
    Ds.Open();
  }
  QString FilePath(const QString& Name) const { return FDir.filePath(Name); }
  static void WriteFile(const QString& Path, const QByteArray& Bytes) {
    QFile file(Path);
    // ASSERT_TRUE leaves only this helper; the calling test goes on after the failure.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Bytes);
  }
  static QByteArray ReadFile(const QString& Path) {
    QFile file(Path);
    // A file that cannot be opened gives the same empty result as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  TField* Field(const char* Name) { return Ds.FieldByName(QString::fromLatin1(Name)); }
  template <class TForm> static TForm* Form(QWidget* Modal) { return qobject_cast<TForm*>(Modal); }
  // Gives null when no child of that class has the name.
  template <class TButton> static TButton* Button(QWidget* Modal, const char* Name) {
    return Modal->findChild<TButton*>(QString::fromLatin1(Name));
  }

  TFailableDataSet Ds;
};
