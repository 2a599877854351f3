// The one box of an action of the user's that the program carried out with statements of its own:
// it names the action and gives the engine's answer, never the program's statement.

#include "SQLite3.ReadLocks.h"

#include "TestEngine.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

std::unique_ptr<TDLSQLiteDatabase> Connect(const QString& FileName) {
  auto db = std::make_unique<TDLSQLiteDatabase>();
  db->SetSQLite3Driver(Engine());
  db->SetFileName(FileName);
  if (QFileInfo::exists(FileName))
    db->SetConnected(true);
  else
    db->CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
  return db;
}

template <class F> QString CouldNot(const QString& Action, F&& Call) {
  try {
    Call();
  } catch (const Exception& E) {
    return CouldNotMessage(Action, E);
  }
  ADD_FAILURE() << "nothing raised";
  return QString();
}

TEST(CouldNotMessageTest, NamesTheActionAndTheEnginesAnswerWithoutTheProgramsStatement) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath(QStringLiteral("boxes.db"));
  const auto db = Connect(file);
  db->Execute(QStringLiteral("create table t(a); insert into t values (1);"));
  const auto other = Connect(file);
  other->Execute(QStringLiteral("begin exclusive; update t set a = 2;"));
  db->Execute(QStringLiteral("pragma busy_timeout = 0"));
  // A statement of one line, one cut at five lines, and one whose text holds what the statement
  // block begins with.
  for (const QString& read : {QStringLiteral("select count(*) from t where a is 1 collate binary"),
                              QStringLiteral("select\na\nfrom\nt\nwhere\na\nis\n1"),
                              QStringLiteral("select '\n\nSQL Statement:\n\n' from t")}) {
    EXPECT_EQ(CouldNot(QStringLiteral("save the row of t"), [&] { db->GetStringValue(read); }),
              QStringLiteral("Could not save the row of t: the database is locked by another program\ndatabase is locked"));
  }
  // A step that named the lock as its own (the transfer inside a paste): the box names the user's action once.
  EXPECT_EQ(CouldNot(QStringLiteral("paste t into boxes"),
                     [&] {
                       try {
                         db->GetStringValue(QStringLiteral("select a from t"));
                       } catch (Exception& E) {
                         E.SetMessage(CouldNotMessage(QStringLiteral("transfer the data"), E));
                         throw;
                       }
                     }),
            QStringLiteral("Could not paste t into boxes: the database is locked by another program\ndatabase is locked"));
  other->Execute(QStringLiteral("rollback"));

  EXPECT_EQ(CouldNot(QStringLiteral("read the properties of boxes"),
                     [&] { db->Execute(QStringLiteral("select *\nfrom missing")); }),
            QStringLiteral("Could not read the properties of boxes:\nno such table: missing"));
  // Not the engine's: the text as it stands.
  EXPECT_EQ(CouldNot(QStringLiteral("save the row of t"),
                     [] { throw Exception(QStringLiteral("Row changed or deleted elsewhere.")); }),
            QStringLiteral("Could not save the row of t:\nRow changed or deleted elsewhere."));
  // Named already: kept.
  const QString named = QStringLiteral("Could not save the row of t: the database is locked by another program\nx");
  EXPECT_EQ(CouldNot(QStringLiteral("save the row of t"), [&] { throw Exception(named); }), named);
}

} // namespace
