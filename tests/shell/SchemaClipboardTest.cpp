// Copying tables between open databases through the clipboard: names of one database under the
// program's private type, pasted into the current database with structure and rows, all or nothing.

#include "SessionFixtures.h"
#include "DatabaseCommands.h"
#include "ObjectCommands.h"

#include "ClipObjects.h"
#include "MetadataList.h"
#include "SQLite3.DatabaseExt.h"
#include "SQLite3.Metadata.h"
#include "UI.TreeViewAdapter.Intf.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

// Each test has two databases open side by side: a holds the table t that MakeDatabase puts there
// plus one with an awkward name, while b has had its t dropped, so neither name is taken there.
// Tests select items found in the metadata, run the copy, then make b current and run the paste,
// and they check the outcome by SQL on b or by reading the clipboard. Lookups go through the
// metadata, so a direct change to either database is followed by Refresh before its items are
// selected.
class SchemaClipboardTest : public SessionTest {
protected:
  void SetUp() override {
    SessionTest::SetUp();
    Start();
    Model->DatabaseCommands()->OpenDatabase(MakeDatabase(QStringLiteral("a.db")));
    Model->DatabaseCommands()->OpenDatabase(MakeDatabase(QStringLiteral("b.db")));
    // The table's name is a"b], written with its inner quote doubled. Its keys 5 and 9 would show
    // a copy that numbered the rows afresh, since (1, 'five') does not match (5, 'five').
    A()->Database()->Execute(QStringLiteral("create table \"a\"\"b]\" (k integer primary key, v text);"
                                            "insert into \"a\"\"b]\" values (5, 'five'), (9, 'nine');"));
    A()->Refresh();
    B()->Database()->Execute(QStringLiteral("drop table t"));
    B()->Refresh();
  }
  TDLSQLiteMetadata* A() const { return Model->MetadataList()->FindAlias(QStringLiteral("a")); }
  TDLSQLiteMetadata* B() const { return Model->MetadataList()->FindAlias(QStringLiteral("b")); }
  QObject* Item(TDLSQLiteMetadata* Metadata, const QString& Name) const {
    TMetadataBaseItem* item = nullptr;
    EXPECT_TRUE(Metadata->FindObject(Name, item)) << qPrintable(Name);
    return item;
  }
  void Select(const QList<QObject*>& Items) {
    Selection.Clear();
    for (QObject* item : Items)
      Selection.Add(item);
    Model->SetSelection(&Selection);
  }
  void CopyBothTablesOfA() {
    Select({Item(A(), QStringLiteral("t")), Item(A(), QStringLiteral("a\"b]"))});
    Model->ObjectCommands()->acCopyItemExecute(nullptr);
  }
  void PasteIntoB() {
    Model->SetCurrentMetadata(B());
    Model->MetadataList()->SetCurrentMetadata(B());
    // The question comes up while acPasteItemExecute is still running, so its answer has to be
    // queued before the call. Asked receives the question's text.
    Dialogs.Add(ChooseOption(QStringLiteral("Yes"), &Asked));
    Model->ObjectCommands()->acPasteItemExecute(nullptr);
  }

  TDroqSelectionList Selection;
  QStringList Asked;
};

} // namespace

TEST_F(SchemaClipboardTest, TablesArriveWithStructureAndRows) {
  CopyBothTablesOfA();
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->formats(), QStringList{ClipObjectsMimeType()});
  EXPECT_FALSE(data->hasText());

  PasteIntoB();
  ASSERT_EQ(Asked.size(), 1);
  EXPECT_TRUE(Asked[0].contains(QLatin1String("Copy selected objects from [a] to [b]?"))) << qPrintable(Asked[0]);
  TDLSQLiteDatabaseExt* b = B()->Database();
  // b lost its own t in SetUp, so these two rows can only have come from a.
  EXPECT_EQ(b->GetRecordCount(QStringLiteral("select * from t where a in (1, 2)")), 2);
  EXPECT_EQ(b->GetRecordCount(QStringLiteral("select * from \"a\"\"b]\" where (k, v) in (values (5, 'five'), (9, 'nine'))")),
            2);
  // The key column stays the key.
  EXPECT_EQ(b->GetRecordCount(QStringLiteral("select * from pragma_table_info('a\"b]') where name = 'k' and pk = 1")),
            1);
}

TEST_F(SchemaClipboardTest, AFailedCopyLeavesTheTargetAsItWas) {
  // The second table cannot be made in B: one of that name is there already, with other columns.
  B()->Database()->Execute(QStringLiteral("create table \"a\"\"b]\" (other); insert into \"a\"\"b]\" values ('kept');"));
  B()->Refresh();
  CopyBothTablesOfA();
  EXPECT_ANY_THROW(PasteIntoB());
  TDLSQLiteDatabaseExt* b = B()->Database();
  EXPECT_FALSE(b->GetInTransaction());
  // The name t was free in b, so that table could have been copied alone; its absence shows that
  // one failing table keeps out the other too.
  EXPECT_EQ(b->GetRecordCount(QStringLiteral("select * from sqlite_schema where name = 't'")), 0);
  EXPECT_EQ(b->GetRecordCount(QStringLiteral("select * from \"a\"\"b]\" where other = 'kept'")), 1);
}

TEST_F(SchemaClipboardTest, ASelectionOfTwoDatabasesLeavesTheClipboardAlone) {
  // A known text goes onto the clipboard first, so that a copy which merely cleared it would also
  // be noticed.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  B()->Database()->Execute(QStringLiteral("create table u(x)"));
  B()->Refresh();
  Select({Item(A(), QStringLiteral("t")), Item(B(), QStringLiteral("u"))});
  Model->ObjectCommands()->acCopyItemExecute(nullptr);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
}
