#pragma once
// A database file opened as the program opens it, for the tests of what works on a schema (the
// designers, the schema text, hostile files): the modules the schema model needs, started once per
// process; a connection of the program's own on the test engine; and the schema model bound to it
// before it connects, so that the model reads the schema as the program's does. Only the test
// programs that link the schema model include it.
//
//   class ViewEditorsTest : public SchemaFileTest {};
//   TEST_F(ViewEditorsTest, ...) { Open("create table t(a)"); Model->FindObject(...); }
//
// A fixture that keeps more on the model (a designer, an edited copy) overrides Close, drops those
// first and ends with SchemaFileTest::Close.

#include "SQLite3.DatabaseExt.h"
#include "SQLite3.Metadata.h"
#include "System.Async.h"
#include "System.TaskPool.h"
#include "TestEngine.h"
#include "TestSupport.h"

#include <QString>
#include <gtest/gtest.h>
#include <memory>

class SchemaFileTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    [[maybe_unused]] static const bool started =
        StartModules({TaskPoolModuleStart, AsyncModuleStart, SQLiteMetadataModuleStart});
  }

  void TearDown() override { Close(); }

  // A new database file made from Script, opened in place of what was open.
  void Open(const QString& Script) {
    Close();
    File = std::make_unique<TTempDatabase>();
    File->Exec(Script);
    Reopen(File->FileName());
  }

  // FileName (":memory:" too) opened in place of what was open.
  virtual void Reopen(const QString& FileName) {
    Close();
    Db = std::make_unique<TDLSQLiteDatabaseExt>();
    Db->SetSQLite3Driver(Engine());
    Db->SetFileName(FileName);
    Model = std::make_unique<TDLSQLiteMetadata>();
    Model->SetDatabase(Db.get());
    Db->SetConnected(true);
  }

  // The stored object of that name as a T; null when there is none or it is another kind.
  template <class T = TMetadataBaseItem> T* Item(const QString& Name) {
    TMetadataBaseItem* item = nullptr;
    return Model->FindObject(Name, item) ? qobject_cast<T*>(item) : nullptr;
  }

  // The model goes before the connection it reads through; the file stays for the test to read.
  virtual void Close() {
    Model.reset();
    Db.reset();
  }

  std::unique_ptr<TTempDatabase> File;
  std::unique_ptr<TDLSQLiteDatabaseExt> Db;
  std::unique_ptr<TDLSQLiteMetadata> Model;
};
