// The view and virtual-table editors' scripts: their shape for a new and a changed item, what does
// and does not make a script, and the virtual table's positional mapping.

#include "SQLite3.Editor.View.h"
#include "SQLite3.Editor.VirtualTable.h"

#include "SQLite3.Database.h"
#include "SQLite3.Driver.h"
#include "SQLite3.Metadata.h"
#include "SchemaFileFixture.h"
#include "System.Async.h"
#include "System.Rtti.h"
#include "System.TaskPool.h"
#include "TestEngine.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// The first word of each entry, two for CREATE, DROP and ALTER; "--" for a comment line.
QString Shape(const QStringList& Entries) {
  QStringList result;
  for (const QString& entry : Entries) {
    const QStringList words = entry.simplified().split(u' ');
    QString head = words.first().toUpper();
    if (head == QLatin1String("CREATE") || head == QLatin1String("DROP") || head == QLatin1String("ALTER"))
      head += u' ' + words.value(1).toUpper();
    result.append(head);
  }
  return result.join(QStringLiteral(", "));
}

class ViewEditorsTest : public SchemaFileTest {
protected:
  void TearDown() override {
    Copy.reset();
    Close();
  }

  std::unique_ptr<QObject> Copy;
};

TEST_F(ViewEditorsTest, ViewScriptsForANewViewAChangedOneAndAChangeTheScriptDoesNotWrite) {
  Open(QStringLiteral("create table t(a, b); create table log(x);"
                      "create view v as select a, b from t;"));
  TSQLiteViewEditor editor;
  // New: no DROP.
  auto fresh = std::make_unique<TSQLiteViewInfo>();
  fresh->SetViewName(QStringLiteral("w"));
  fresh->SetAsClause(QStringLiteral("select a from t"));
  auto trigger = std::make_unique<TSQLiteTriggerInfo>();
  trigger->SetTriggerName(QStringLiteral("tw"));
  trigger->SetWhenClause(QStringLiteral("INSTEAD OF"));
  trigger->SetDatabaseEvent(QStringLiteral("INSERT"));
  trigger->SetTriggerBody(QStringLiteral("insert into log values (new.a);"));
  fresh->Triggers()->Add(trigger.release());
  editor.SetDestViewInfo(fresh.get());
  QStringList list;
  editor.GetSQL(list);
  EXPECT_EQ(Shape(list), QStringLiteral("SAVEPOINT, CREATE VIEW, CREATE TRIGGER, RELEASE"));
  // A new view counts as modified at once; its script follows on the main loop.
  EXPECT_TRUE(editor.Modified());
  ASSERT_TRUE(WaitFor([&] { return !fresh->ChangeScript().isEmpty(); }));
  EXPECT_EQ(fresh->ChangeScript(), ChangeScriptText(list));

  // The copy of a stored view: unchanged, then its Fields alone (the script does not write them),
  // then its query.
  TSQLiteViewInfo* stored = Item<TSQLiteViewInfo>(QStringLiteral("v"));
  ASSERT_NE(stored, nullptr);
  Copy.reset(CloneObject(stored).release());
  auto* copy = qobject_cast<TSQLiteViewInfo*>(Copy.get());
  editor.SetSourceViewInfo(stored);
  editor.SetDestViewInfo(copy);
  ASSERT_TRUE(WaitFor([&] { return !editor.Modified(); }));
  EXPECT_TRUE(editor.GetScript().empty());
  copy->Fields()->Delete(0);
  editor.UpdateChangeScript();
  EXPECT_TRUE(editor.GetScript().empty());
  EXPECT_TRUE(editor.Modified());
  copy->SetAsClause(QStringLiteral("select b from t"));
  list.clear();
  editor.GetSQL(list);
  EXPECT_EQ(Shape(list), QStringLiteral("SAVEPOINT, DROP VIEW, CREATE VIEW, RELEASE"));
}

TEST_F(ViewEditorsTest, VirtualTableHalvesAndThePositionalMapping) {
  Open(QStringLiteral("create virtual table f using fts5(x, y, z)"));
  TSQLiteVirtualTableEditor editor;
  // New: nothing to move aside or copy.
  TSQLiteVirtualTableInfo fresh;
  fresh.SetTableName(QStringLiteral("g"));
  fresh.SetModuleName(QStringLiteral("fts5"));
  fresh.SetModuleArguments(QStringLiteral("a"));
  editor.SetDestTableInfo(&fresh);
  QStringList first;
  QStringList second;
  QString oldName = QStringLiteral("stale");
  editor.GetSplitSQL(first, second, oldName);
  EXPECT_EQ(Shape(first), QStringLiteral("SAVEPOINT, CREATE VIRTUAL"));
  EXPECT_EQ(Shape(second), QStringLiteral("RELEASE"));
  EXPECT_EQ(oldName, QString());

  auto* stored = Item<TSQLiteVirtualTableInfo>(QStringLiteral("f"));
  ASSERT_NE(stored, nullptr);
  ASSERT_EQ(stored->Fields()->Count(), 3);
  Copy.reset(CloneObject(stored).release());
  auto* copy = qobject_cast<TSQLiteVirtualTableInfo*>(Copy.get());
  editor.SetSourceTableInfo(stored);
  editor.SetDestTableInfo(copy);
  first.clear();
  second.clear();
  editor.GetSplitSQL(first, second, oldName);
  EXPECT_TRUE(first.isEmpty() && second.isEmpty());
  copy->SetModuleArguments(QStringLiteral("x\ny"));
  for (const char* name : {"p", "q"}) {
    auto field = std::make_unique<TSQLiteFieldInfo>();
    field->SetFieldName(QString::fromLatin1(name));
    copy->Fields()->Add(field.release());
  }
  editor.UpdateChangeScript();
  EXPECT_EQ(Shape(first = copy->ChangeScript1().split(QStringLiteral("\n\n"), Qt::SkipEmptyParts)),
            QStringLiteral("PRAGMA, SAVEPOINT, ALTER TABLE, CREATE VIRTUAL, --"));
  EXPECT_EQ(Shape(copy->ChangeScript2().split(QStringLiteral("\n\n"), Qt::SkipEmptyParts)),
            QStringLiteral("DROP TABLE, RELEASE, PRAGMA"));
  EXPECT_TRUE(copy->OldTableName().contains(QStringLiteral("_quenlor_temp_table_1")));
  EXPECT_TRUE(copy->ChangeScript2().contains(copy->OldTableName()));
  // The comment carries its own line break: an empty line follows it in the whole script.
  EXPECT_TRUE(copy->ChangeScript().contains(TSQLiteVirtualTableEditor::CopyRowsComment() + QStringLiteral("\n\n")));
  QStringList pairs;
  for (int i = 0; i < editor.ColumnMapping()->Count(); ++i)
    pairs.append(editor.ColumnMapping()->Items(i)->SourceField + u'>' + editor.ColumnMapping()->Items(i)->DestField);
  EXPECT_EQ(pairs, QStringList({"x>p", "y>q", "z>"}));
}

// The copy goes while its edit's recomputation is pending, then the source goes with its model: each
// editor forgets both and the recomputation runs without them.
TEST_F(ViewEditorsTest, ACopyAndASourceThatDieAreForgotten) {
  Open(QStringLiteral("create table t(a, b); create view v as select a from t;"
                      "create virtual table f using fts5(x)"));
  auto* storedView = Item<TSQLiteViewInfo>(QStringLiteral("v"));
  auto* storedTable = Item<TSQLiteVirtualTableInfo>(QStringLiteral("f"));
  ASSERT_TRUE(storedView && storedTable);
  TSQLiteViewEditor viewEditor;
  TSQLiteVirtualTableEditor tableEditor;
  std::unique_ptr<QObject> viewCopy(CloneObject(storedView).release());
  std::unique_ptr<QObject> tableCopy(CloneObject(storedTable).release());
  viewEditor.SetSourceViewInfo(storedView);
  viewEditor.SetDestViewInfo(qobject_cast<TSQLiteViewInfo*>(viewCopy.get()));
  tableEditor.SetSourceTableInfo(storedTable);
  tableEditor.SetDestTableInfo(qobject_cast<TSQLiteVirtualTableInfo*>(tableCopy.get()));
  ASSERT_TRUE(WaitFor([&] { return !viewEditor.Modified() && !tableEditor.Modified(); }));

  qobject_cast<TSQLiteViewInfo*>(viewCopy.get())->SetAsClause(QStringLiteral("select b from t"));
  qobject_cast<TSQLiteVirtualTableInfo*>(tableCopy.get())->SetModuleArguments(QStringLiteral("y"));
  viewCopy.reset();
  tableCopy.reset();
  EXPECT_EQ(viewEditor.DestViewInfo(), nullptr);
  EXPECT_EQ(tableEditor.DestTableInfo(), nullptr);
  // The pending recomputation compares the source with no copy at all.
  EXPECT_TRUE(WaitFor([&] { return viewEditor.Modified() && tableEditor.Modified(); }));
  EXPECT_TRUE(viewEditor.GetScript().empty());

  Model.reset();
  EXPECT_EQ(viewEditor.SourceViewInfo(), nullptr);
  EXPECT_EQ(tableEditor.SourceTableInfo(), nullptr);
}

} // namespace
