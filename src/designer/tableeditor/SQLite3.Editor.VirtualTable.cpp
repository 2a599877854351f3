/*
 * Builds the SQL that replaces a stored virtual table with its edited copy, in two halves around a
 * row copy that SQL text does not carry out. GetSplitScript decides the steps and refreshes the
 * column mapping, TriggersNaming supplies the triggers that must follow a rename, and GetSplitSQL
 * turns the steps into text. UpdateChangeScript stores both halves, their sum and the old table's
 * temporary name in the destination. The halves share one savepoint, so the second is only valid
 * after the first on the same connection.
 */
#include "SQLite3.Editor.VirtualTable.h"

#include "Data.QualifiedName.h"
#include "Data.QuoteTools.h"
#include "SQLite3.Database.h"
#include "SQLite3.DDLCache.h"
#include "SQLite3.SQLGen.h"
#include "SQLite3.Metadata.Items.h"
#include "SQLite3.TinyParser.h"
#include "SQLite3.Metadata.h"
#include "System.Async.h"
#include "System.Rtti.h"

namespace {

const QString cTempTablePrefix = QStringLiteral("_quenlor_temp_table_");

// Text with every word that is OldName (not after a dot, not a string) written as NewName; empty when
// the text has no such word. A full-text table's hidden column bears its table's name, and the
// documented command form INSERT INTO t(t, ...) VALUES('delete', ...) names both.
QString RenamedInText(const QString& SQL, const QString& OldName, const QString& NewName) {
  // The result is put together from the untouched stretches between matches; copied is the
  // position just after the last replaced word. With docs renamed to notes, INSERT INTO docs(docs,
  // rowid) becomes INSERT INTO notes(notes, rowid), while new.docs stays because its word follows
  // a dot.
  QString result;
  int copied = 0;
  bool afterDot = false;
  bool found = false;
  const QString key = AsciiLower(OldName);
  ScanTokens(QStringView(SQL), [&](const TTokenSpan& Token) {
    const bool dot = Token.Kind == ttDot;
    if (Token.Kind == ttUnknown && !afterDot) {
      const QString word = SQL.mid(Token.Start, Token.Size);
      // Quotes are taken off before comparing, so "docs" in quotes matches as well as the bare
      // word.
      const QString name = Token.IsIdent ? UnquoteIdentifier(word) : word;
      // The engine folds A to Z only; the other letters must match as they are.
      if (AsciiLower(name) == key) {
        result += QStringView(SQL).mid(copied, Token.Start - copied);
        result += QuoteRawIdentifierIfNeeded(NewName);
        copied = Token.Start + Token.Size;
        found = true;
      }
    }
    afterDot = dot;
  });
  // The empty result tells the caller that the text needs no change, which spares that trigger the
  // drop and the new CREATE.
  if (!found)
    return QString();
  result += QStringView(SQL).mid(copied);
  return result;
}

} // namespace

TSQLiteVirtualTableEditor::TSQLiteVirtualTableEditor(QObject* parent)
    : TSQLiteBaseEditor(parent), FColumnMapping(std::make_unique<TColumnMappingList>()) {}

TSQLiteVirtualTableEditor::~TSQLiteVirtualTableEditor() = default;

QString TSQLiteVirtualTableEditor::CopyRowsComment() {
  return QStringLiteral("Prompt for column mapping and then copy data from old table");
}

void TSQLiteVirtualTableEditor::SetSourceTableInfo(TSQLiteVirtualTableInfo* Value) {
  // The mapping is rebuilt later and queued at most once; code that needs it at once calls
  // UpdateColumnMapping itself, as GetSplitScript does.
  if (SetSourceItem(FSourceTableInfo, Value, QStringLiteral("SourceTableInfo")))
    Async()->DoLater(TThreadMethod(this, &TSQLiteVirtualTableEditor::UpdateColumnMapping), toIfNotQueued);
}

void TSQLiteVirtualTableEditor::SetDestTableInfo(TSQLiteVirtualTableInfo* Value) {
  SetDestItem(FDestTableInfo, Value, FSourceTableInfo, QStringLiteral("DestTableInfo"),
              [this] { UpdateColumnMapping(); });
}

void TSQLiteVirtualTableEditor::UpdateColumnMapping() {
  FColumnMapping->Clear();
  if (!FSourceTableInfo)
    return;
  const TBaseFieldInfoList* source = FSourceTableInfo->Fields();
  const TBaseFieldInfoList* dest = FDestTableInfo ? FDestTableInfo->Fields() : nullptr;
  // Columns pair by position, not by name: source a, b, c against destination x, y gives a to x, b
  // to y and c to an empty name.
  for (int i = 0; i < source->Count(); ++i) {
    auto mapping = std::make_unique<TColumnMapping>();
    mapping->SourceField = source->Items(i)->FieldName();
    if (dest && i < dest->Count())
      mapping->DestField = dest->Items(i)->FieldName();
    FColumnMapping->Add(mapping.release());
  }
}

bool TSQLiteVirtualTableEditor::IsChanged() const {
  if (!FDestTableInfo)
    return false;
  if (!FSourceTableInfo)
    return true;
  QStringList names;
  GetChangedProperties(FSourceTableInfo, FDestTableInfo, names);
  // Only these three properties lead to a script. The module and its arguments define a virtual
  // table, so a change in them needs a new table, not an ALTER.
  static const QStringList scripted = {QStringLiteral("TableName"), QStringLiteral("ModuleName"),
                                       QStringLiteral("ModuleArguments")};
  for (const QString& name : names)
    if (scripted.contains(name))
      return true;
  return false;
}

void TSQLiteVirtualTableEditor::GetSplitScript(std::vector<TChangeStep>& First, std::vector<TChangeStep>& Second,
                                               QString& OldTableName) {
  // Cleared before the early return, so an unchanged table never leaves a name from an earlier
  // call. First and Second are only appended to; the caller passes them empty.
  OldTableName.clear();
  if (!IsChanged())
    return;
  // The copy between the halves reads this mapping, so it is brought in line with the columns the
  // script is made for.
  UpdateColumnMapping();
  const auto statement = [](std::vector<TChangeStep>& Steps, const QString& SQL) {
    Steps.push_back({TChangeStepKind::Statement, SQL});
  };
  const TQualifiedName destName = TQualifiedName::Parse(FDestTableInfo->TableName());
  const QString schema = destName.SchemaOrMain();
  const QString legacyAlter = QStringLiteral("legacy_alter_table");
  // On, moving the old table aside leaves the views and triggers that name it (an external-content
  // index kept up by its content table's triggers) naming the new table, not the temporary name.
  if (FSourceTableInfo)
    statement(First, GetPragmaSQL(schema, legacyAlter, QStringLiteral("on")));
  statement(First, GetSavepointSQL(DesignSavepointName()));
  TQualifiedName oldTable;
  if (FSourceTableInfo) {
    const auto* model = qobject_cast<TDLSQLiteMetadata*>(FSourceTableInfo->Owner());
    // Without a model or its database there is no schema to search for a free name, so the number
    // 1 is appended to the prefix.
    const QString temp = model && model->Database() ? model->Database()->Schema().GetUniqueTableName(schema, cTempTablePrefix)
                                                    : cTempTablePrefix + u'1';
    oldTable = TQualifiedName(schema, temp);
    const TQualifiedName sourceName = TQualifiedName::Parse(FSourceTableInfo->TableName());
    // Tracks the name the old table bears at this point of the script; each rename below has to
    // start from it.
    TQualifiedName current(sourceName.SchemaOrMain(), sourceName.Name);
    if (current.Name != destName.Name) {
      // The triggers that name it are made anew with the new name (the engine's rewriting misses the
      // hidden column of the same name), after the new table stands.
      for (const auto& [dropSQL, createSQL] : TriggersNaming(schema, current.Name, destName.Name)) {
        statement(First, dropSQL);
        statement(Second, createSQL);
      }
      // Renamed in place first with the engine's rewriting on, so that what names it follows to the
      // new name; a change of letter case only goes through the temporary name.
      statement(First, GetPragmaSQL(schema, legacyAlter, QStringLiteral("off")));
      // SQLite compares table names without regard to ASCII case, so renaming Docs straight to
      // docs would meet its own name. It goes Docs to T, then T to docs, which frees T again for
      // the move aside below.
      if (QString::compare(current.Name, destName.Name, Qt::CaseInsensitive) == 0) {
        statement(First, GetRenameTableSQL(current.Quoted(), QuoteRawIdentifier(temp)));
        current.Name = temp;
      }
      statement(First, GetRenameTableSQL(current.Quoted(), QuoteRawIdentifier(destName.Name)));
      statement(First, GetPragmaSQL(schema, legacyAlter, QStringLiteral("on")));
      current.Name = destName.Name;
    }
    // Frees the destination name for the CREATE that follows. This runs for a change of module or
    // arguments too, where the name stays the same.
    statement(First, GetRenameTableSQL(current.Quoted(), QuoteRawIdentifier(temp)));
    OldTableName = oldTable.Quoted();
  }
  statement(First, GetCreateVirtualTableSQL(FDestTableInfo));
  if (FSourceTableInfo) {
    // A mark without SQL: the place where the rows are copied from the old table to the new one.
    // It must stay the last step of First, because Second drops the old table.
    First.push_back({TChangeStepKind::CopyRows, QString()});
    statement(Second, GetDropTableSQL(oldTable.Schema, oldTable.Name));
  }
  // Closes the savepoint opened in First, so the changes of both halves are kept or undone
  // together.
  statement(Second, GetReleaseSQL(DesignSavepointName()));
  if (FSourceTableInfo)
    statement(Second, GetPragmaSQL(schema, legacyAlter, QStringLiteral("off")));
}

std::vector<std::pair<QString, QString>> TSQLiteVirtualTableEditor::TriggersNaming(const QString& Schema,
                                                                                  const QString& OldName,
                                                                                  const QString& NewName) const {
  std::vector<std::pair<QString, QString>> result;
  auto* model = FSourceTableInfo ? qobject_cast<TDLSQLiteMetadata*>(FSourceTableInfo->Owner()) : nullptr;
  // Without a metadata model there are no other tables or views to search, and the rename goes
  // ahead with no triggers remade.
  if (!model)
    return result;
  const auto inSchema = [&](const QString& ItemName) {
    // A name without a schema counts as main, so t and main.t are both found when Schema is main.
    return TQualifiedName::Parse(ItemName).SchemaOrMain().compare(Schema, Qt::CaseInsensitive) == 0;
  };
  const auto add = [&](const TBaseTriggerInfo* Trigger, const QString& CreateSQL) {
    const QString renamed = RenamedInText(CreateSQL, OldName, NewName);
    if (!renamed.isEmpty())
      result.emplace_back(GetDropTriggerSQL(Schema, Trigger), renamed);
  };
  for (int i = 0; i < model->Tables()->Count(); ++i) {
    // Tables of another class are passed over by the cast.
    auto* table = qobject_cast<TSQLiteTableInfo*>(model->Tables()->Items(i));
    if (!table || !inSchema(table->TableName()))
      continue;
    for (int j = 0; j < table->Triggers()->Count(); ++j)
      if (auto* trigger = qobject_cast<TSQLiteTriggerInfo*>(table->Triggers()->Items(j)))
        add(trigger, GetTableTriggerSQL(table, trigger));
  }
  // Triggers on views can write to the virtual table as well, so they are searched in the same
  // way.
  for (int i = 0; i < model->GetViews()->Count(); ++i) {
    auto* view = qobject_cast<TSQLiteViewInfo*>(model->GetViews()->Items(i));
    if (!view || !inSchema(view->ViewName()))
      continue;
    for (int j = 0; j < view->Triggers()->Count(); ++j)
      add(view->Triggers()->Items(j), GetViewTriggerSQL(view, view->Triggers()->Items(j)));
  }
  return result;
}

void TSQLiteVirtualTableEditor::GetSplitSQL(QStringList& First, QStringList& Second, QString& OldTableName) {
  std::vector<TChangeStep> first;
  std::vector<TChangeStep> second;
  GetSplitScript(first, second, OldTableName);
  for (const TChangeStep& step : first)
    First.append(ChangeStepText(step, CopyRowsComment()));
  for (const TChangeStep& step : second)
    Second.append(ChangeStepText(step, CopyRowsComment()));
}

void TSQLiteVirtualTableEditor::GetSQL(QStringList& List) {
  if (!FDestTableInfo)
    return;
  QStringList first;
  QStringList second;
  QString oldName;
  GetSplitSQL(first, second, oldName);
  // Joined in this order, the copy's comment line falls exactly between the creation of the new
  // table and the drop of the old one.
  List.append(first);
  List.append(second);
}

void TSQLiteVirtualTableEditor::UpdateChangeScript() {
  if (FDestTableInfo) {
    QStringList first;
    QStringList second;
    QString oldName;
    GetSplitSQL(first, second, oldName);
    FDestTableInfo->SetChangeScript(ChangeScriptText(first + second));
    // The halves are stored apart as well, so that the copy can run between them; the old name
    // tells it where the rows are. For a new table the name is empty and the halves are just the
    // creation and the release.
    FDestTableInfo->SetChangeScript1(ChangeScriptText(first));
    FDestTableInfo->SetChangeScript2(ChangeScriptText(second));
    FDestTableInfo->SetOldTableName(oldName);
  }
  SetModified(!SameObjectProperties(FSourceTableInfo, FDestTableInfo));
}
