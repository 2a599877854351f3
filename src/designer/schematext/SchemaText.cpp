/*
 * Turns a schema model into indented plain text. GetSchemaText picks the tables that count, then
 * drives one TSchemaTextWriter through the header, the tables, the views and the virtual tables,
 * with a rule after each part. The writer's methods append to one shared buffer, so the order of
 * the calls is the order of the output. Item names mostly pass through small helpers that strip
 * the quoting an item carries and quote the raw name afresh.
 */
#include "SchemaText.h"

#include "Data.QualifiedName.h"
#include "Data.QuoteTools.h"
#include "SQLite3.Database.h"
#include "SQLite3.Metadata.h"
#include "SQLite3.SQLClasses.Tools.h"
#include "UI.Progress.h"

#include <QFileInfo>

namespace {

const QString cLineEnd = QStringLiteral("\r\n");
const QString cRule = QString(60, u'-');

// The raw name behind a name an item holds: items keep names as SQL text quoted only where needed;
// a text that is not one well-formed name token was handed in by code and already is the raw name.
QString RawName(const QString& ItemName) {
  // For example, "[my col]" is one token and gives my col, while my col without quotes is two
  // words and passes through unchanged.
  return sqlwriting::IsSingleNameToken(ItemName) ? UnquoteIdentifier(ItemName) : ItemName;
}

// An empty name stays empty and never reaches QuoteRawIdentifier, so an unnamed constraint leaves
// no quote pair in the text.
QString QuoteRaw(const QString& Raw) { return Raw.isEmpty() ? QString() : QuoteRawIdentifier(Raw); }

// One name of an item, quoted from its raw form.
QString Q(const QString& ItemName) { return QuoteRaw(RawName(ItemName)); }

// Quotes each name by itself and puts the separator only between names: a and b with ";" give
// [a];[b] in the bracket quote pair. An empty list gives an empty text.
QString QuoteList(const QStringList& ItemNames, const QString& Separator) {
  QString result;
  for (qsizetype i = 0; i < ItemNames.size(); ++i) {
    if (i > 0)
      result += Separator;
    result += Q(ItemNames.at(i));
  }
  return result;
}

// A qualified name each part quoted, the schema kept as written.
QString M(const QString& ItemName) {
  // The parts go to QuoteRaw without RawName, because Parse hands them back already unquoted. An
  // explicit "main" stays here, which is the difference from N.
  const TQualifiedName name = TQualifiedName::Parse(ItemName);
  return name.Schema.isEmpty() ? QuoteRaw(name.Name) : QuoteRaw(name.Schema) + u'.' + QuoteRaw(name.Name);
}

// A qualified name without a "main" schema.
QString N(const QString& ItemName) {
  const TQualifiedName name = TQualifiedName::Parse(ItemName);
  // The comparison ignores case, so main.t and MAIN.t both print as [t], while aux.t prints as
  // [aux].[t].
  if (name.Schema.isEmpty() || name.Schema.compare(QLatin1String("main"), Qt::CaseInsensitive) == 0)
    return QuoteRaw(name.Name);
  return QuoteRaw(name.Schema) + u'.' + QuoteRaw(name.Name);
}

QString S(const QString& Text) { return sqlwriting::StringLiteral(Text); }

// A named constraint's prefix: its quoted name and ": ".
QString Named(const QString& ConstraintName) {
  // The colon belongs to the name: a constraint called u1 gives "[u1]: UNIQUE", an unnamed one
  // plain "UNIQUE".
  return ConstraintName.isEmpty() ? QString() : Q(ConstraintName) + QStringLiteral(": ");
}

QString ConflictSuffix(const QString& Clause) {
  // The leading space lets callers append the result directly; without a clause nothing is added,
  // not even a blank.
  return Clause.isEmpty() ? QString() : QStringLiteral(" ON CONFLICT ") + Clause;
}

// Collects the summary in FText. The block methods write whole lines through Line and close what
// they open, so one block can follow another without regard to what came before.
class TSchemaTextWriter {
public:
  void Line(const QString& Text) {
    FText += Text;
    FText += cLineEnd;
  }
  // Moves the buffer out, since returning a member would otherwise copy the whole text. Call it
  // last: what FText holds afterwards is not to be relied on.
  QString Take() { return std::move(FText); }

  // Needs a model with a database; GetSchemaText checks both before the call. TableCount comes
  // from the caller because the model's own count may include system tables that the summary
  // leaves out.
  void Header(TDLSQLiteMetadata* Metadata, int TableCount) {
    TDLSQLiteDatabase* db = Metadata->Database();
    const QString fileName = db->GetFileName();
    // Read first: a pragma that fails leaves nothing half written.
    const QString pageSize = db->GetStringValue(QStringLiteral("pragma page_size"));
    const QString encoding = db->GetStringValue(QStringLiteral("pragma encoding"));
    const QString autoVacuum = db->GetStringValue(QStringLiteral("pragma auto_vacuum"));
    Line(QStringLiteral("Database: ") + QuoteRaw(Metadata->AliasName()));
    Line(db->Attachments().GetDatabaseReadOnly(QStringLiteral("main")) ? QStringLiteral("    Connection: read-only")
                                                          : QStringLiteral("    Connection: read-write"));
    Line(QStringLiteral("    File name: ") + fileName);
    // A database without a file on disk shows 0 bytes here, as GetFileSizeByFind answers 0 for it.
    Line(QStringLiteral("    File size: %1 bytes").arg(GetFileSizeByFind(fileName)));
    Line(QStringLiteral("    Page size: ") + pageSize);
    Line(QStringLiteral("    Encoding: ") + encoding);
    Line(QStringLiteral("    Auto vacuum: ") + autoVacuum);
    Line(QStringLiteral("    Tables: %1").arg(TableCount));
    Line(QStringLiteral("    Views: %1").arg(Metadata->Views()->Count()));
    Line(QStringLiteral("    Virtual Tables: %1").arg(Metadata->VirtualTables()->Count()));
  }

  // Writes the field count, then a line with name and type for each field. With Constraints false,
  // as for views and virtual tables, it stops there; with true, the column's own constraints
  // follow, indented one level deeper.
  void Fields(const TBaseFieldInfoList* Fields, bool Constraints) {
    Line(QStringLiteral("    Fields: %1").arg(Fields->Count()));
    for (int i = 0; i < Fields->Count(); ++i) {
      const TBaseFieldInfo* field = Fields->Items(i);
      Line(QStringLiteral("        ") + Q(field->FieldName()) + QStringLiteral(": ") + field->FullSQLType());
      // The constraint details exist only on the SQLite field class. A field of another class
      // makes the cast null and keeps just its name and type.
      const auto* column = qobject_cast<const TSQLiteFieldInfo*>(field);
      if (!Constraints || !column)
        continue;
      const QString indent = QStringLiteral("            ");
      if (column->Unique())
        Line(indent + Named(column->UniqueConstraintName()) + QStringLiteral("UNIQUE") +
             ConflictSuffix(column->UniqueConflictClause()));
      if (column->NotNull())
        Line(indent + Named(column->NotNullConstraintName()) + QStringLiteral("NOT NULL") +
             ConflictSuffix(column->NotNullConflictClause()));
      // The default's text is wrapped whole as an SQL string literal, so a default of 0 prints as
      // DEFAULT '0'. The collation below is treated the same way.
      if (!column->DefaultValue().isEmpty())
        Line(indent + Named(column->DefaultConstraintName()) + QStringLiteral("DEFAULT ") + S(column->DefaultValue()));
      if (!column->CollateValue().isEmpty())
        Line(indent + Named(column->CollateConstraintName()) + QStringLiteral("COLLATE ") + S(column->CollateValue()));
    }
  }

  // Takes the common list base so that it serves the triggers of tables and of views alike.
  // GetItem then gives an item of no particular trigger class, hence the cast before its name is
  // read.
  void Triggers(const TDroqObjectListBase* Triggers) {
    Line(QStringLiteral("    Triggers: %1").arg(Triggers->Count()));
    for (int i = 0; i < Triggers->Count(); ++i)
      if (const auto* trigger = qobject_cast<const TBaseTriggerInfo*>(Triggers->GetItem(i)))
        Line(QStringLiteral("        ") + Q(trigger->TriggerName()));
  }

  // Puts the key together in the order of SQL's own clause and leaves out each part that is empty.
  // A key fk from a to p(id) that cascades on delete gives "[fk] ([a]) REFERENCES [p]([id]) ON
  // DELETE CASCADE".
  static QString ForeignKeyText(const TSQLiteForeignKeyInfo* Key) {
    QString text;
    if (!Key->ConstraintName().isEmpty())
      text += Q(Key->ConstraintName()) + u' ';
    text += u'(' + QuoteList(Key->ChildKey(), QStringLiteral(", ")) + QStringLiteral(") REFERENCES ") +
            M(Key->ParentTableName());
    // A key may name its parent table alone, which in SQL means the parent's primary key; the text
    // then shows no column list either.
    if (!Key->ParentKey().isEmpty())
      text += u'(' + QuoteList(Key->ParentKey(), QStringLiteral(", ")) + u')';
    if (!Key->OnDeleteAction().isEmpty())
      text += QStringLiteral(" ON DELETE ") + Key->OnDeleteAction();
    if (!Key->OnUpdateAction().isEmpty())
      text += QStringLiteral(" ON UPDATE ") + Key->OnUpdateAction();
    if (!Key->MatchIdentifier().isEmpty())
      text += QStringLiteral(" MATCH ") + Key->MatchIdentifier();
    // The INITIALLY part has a meaning only after DEFERRABLE, so it is looked at only when that
    // part is present.
    if (!Key->Deferrable().isEmpty()) {
      text += u' ' + Key->Deferrable();
      if (!Key->Initially().isEmpty())
        text += u' ' + Key->Initially();
    }
    return text.trimmed();
  }

  // Writes one table from its opening line to its "end" line: fields, indexes, triggers, then
  // constraints. The base classes supply the common parts; what only SQLite has is reached through
  // casts, and a failed cast leaves that detail out instead of stopping the summary.
  void Table(const TBaseTableInfo* Base) {
    const QString name = N(Base->TableName());
    Line(QStringLiteral("Table ") + name);
    Fields(Base->Fields(), true);
    const TBaseIndexInfoList* indexes = Base->Indexes();
    Line(QStringLiteral("    Indexes: %1").arg(indexes->Count()));
    for (int i = 0; i < indexes->Count(); ++i) {
      const TBaseIndexInfo* index = indexes->Items(i);
      const auto* sqliteIndex = qobject_cast<const TSQLiteIndexInfo*>(index);
      Line(QStringLiteral("        ") + Q(index->IndexName()) +
           (sqliteIndex && sqliteIndex->Unique() ? QStringLiteral(" UNIQUE") : QString()));
      const TBaseIndexFieldInfoList* columns = index->IndexFields();
      for (int c = 0; c < columns->Count(); ++c) {
        const TBaseIndexFieldInfo* column = columns->Items(c);
        const auto* sqliteColumn = qobject_cast<const TSQLiteIndexFieldInfo*>(column);
        const QString collate = sqliteColumn ? sqliteColumn->Collate() : QString();
        // An expression column has no name: its expression stands in its place.
        const QString columnName = column->FieldName().isEmpty() && sqliteColumn ? sqliteColumn->Expression()
                                                                                : Q(column->FieldName());
        // The blank after the column name is written in both cases: a column with a collation has
        // two blanks before COLLATE, one without ends its line in a blank.
        Line(QStringLiteral("            ") + columnName + u' ' +
             (collate.isEmpty() ? QString() : QStringLiteral(" COLLATE ") + collate));
      }
    }
    Triggers(Base->Triggers());
    Line(QStringLiteral("    Table constraints: "));
    const auto* table = qobject_cast<const TSQLiteTableInfo*>(Base);
    if (table) {
      // The primary key has no count before it, and its three lines are written even for a table
      // without a key, whose list of fields is then empty.
      Line(QStringLiteral("        Primary Key: ") + table->PrimaryKeyConstraintName());
      QStringList keyColumns;
      for (int i = 0; i < table->PrimaryKeyColumns()->Count(); ++i)
        keyColumns.append(table->PrimaryKeyColumns()->Items(i)->FieldName());
      // Key and unique columns are joined with ";" and no blank, unlike the ", " in foreign keys:
      // a key over a and b reads "Fields: [a];[b]".
      Line(QStringLiteral("            Fields: ") + QuoteList(keyColumns, QStringLiteral(";")));
      Line(QStringLiteral("            On Conflict: ") + table->PrimaryKeyConflictClause());
      const TSQLiteForeignKeyInfoList* keys = table->ForeignKeys();
      Line(QStringLiteral("        Foreign Keys: %1").arg(keys->Count()));
      for (int i = 0; i < keys->Count(); ++i)
        Line(QStringLiteral("          ") + ForeignKeyText(keys->Items(i)));
      const TSQLiteUniqueConstraintInfoList* uniques = table->UniqueConstraints();
      Line(QStringLiteral("        Unique constraints: %1").arg(uniques->Count()));
      for (int i = 0; i < uniques->Count(); ++i) {
        const TSQLiteUniqueConstraintInfo* unique = uniques->Items(i);
        QStringList columns;
        for (int c = 0; c < unique->Fields()->Count(); ++c)
          columns.append(unique->Fields()->Items(c)->FieldName());
        Line(QStringLiteral("            ") + Q(unique->ConstraintName()) + QStringLiteral(" Fields: ") +
             QuoteList(columns, QStringLiteral(";")) + ConflictSuffix(unique->ConflictClause()));
      }
      const TSQLiteCheckConstraintInfoList* checks = table->CheckConstraints();
      Line(QStringLiteral("        Check constraints: %1").arg(checks->Count()));
      for (int i = 0; i < checks->Count(); ++i) {
        const TSQLiteCheckConstraintInfo* check = checks->Items(i);
        // As a string literal the expression has its own quotes doubled: kind = 'a' prints as
        // 'kind = ''a'''.
        Line(QStringLiteral("            ") + Q(check->ConstraintName()) + QStringLiteral(" Expression: ") +
             S(check->Expression()));
      }
    }
    Line(QStringLiteral("Table ") + name + QStringLiteral(" end"));
  }

  void View(const TBaseViewInfo* Base) {
    const QString name = N(Base->ViewName());
    Line(QStringLiteral("View  ") + name);
    Fields(Base->Fields(), false);
    // A view of another class has no trigger list to ask, so the zero is written by hand and the
    // block keeps its shape.
    if (const auto* view = qobject_cast<const TSQLiteViewInfo*>(Base))
      Triggers(view->Triggers());
    else
      Line(QStringLiteral("    Triggers: 0"));
    Line(QStringLiteral("View  ") + name + QStringLiteral(" end"));
  }

  void VirtualTable(const TSQLiteVirtualTableInfo* Table) {
    const QString name = N(Table->TableName());
    Line(QStringLiteral("Virtual Table ") + name);
    Line(QStringLiteral("    Module Name: ") + M(Table->ModuleName()));
    Fields(Table->Fields(), false);
    Line(QStringLiteral("Virtual Table ") + name + QStringLiteral(" end"));
  }

private:
  QString FText;
};

} // namespace

qint64 GetFileSizeByFind(const QString& FileName) {
  // Answered before the disk is asked, so a file that happens to bear this name is not measured
  // for an in-memory database.
  if (FileName.isEmpty() || FileName.compare(QLatin1String(":memory:"), Qt::CaseInsensitive) == 0)
    return 0;
  const QFileInfo file(FileName);
  // isFile is false for a folder and for a missing path alike, so both give 0 instead of a
  // directory entry's size.
  return file.isFile() ? file.size() : 0;
}

QString GetSchemaText(TDLSQLiteMetadata* Metadata) {
  const std::shared_ptr<IProgress> progress = GetProgress();
  progress->DoProgress(QStringLiteral("Refreshing schema"), 0, 0);
  QString result;
  if (Metadata && Metadata->Database()) {
    // The model keeps the schema tables among its tables whatever it was asked for: they count only
    // when it was asked to include them.
    QList<const TBaseTableInfo*> tables;
    // The tables are gathered before anything is written, because the header states their number
    // and the progress needs the total. With five tables, one of them a system table left out, the
    // header says 4 and the progress runs from 1 to 4.
    for (int i = 0; i < Metadata->Tables()->Count(); ++i) {
      const TBaseTableInfo* table = Metadata->Tables()->Items(i);
      if (Metadata->IncludeSystemTables() || !table->IsSystemTable())
        tables.append(table);
    }
    TSchemaTextWriter writer;
    writer.Header(Metadata, static_cast<int>(tables.size()));
    writer.Line(cRule);
    for (qsizetype i = 0; i < tables.size(); ++i) {
      progress->DoProgress(QStringLiteral("Refreshing table schema"), static_cast<int>(i + 1),
                           static_cast<int>(tables.size()));
      writer.Table(tables.at(i));
      writer.Line(cRule);
    }
    const TBaseViewInfoList* views = Metadata->Views();
    // Views and virtual tables are taken as the model lists them, without the system-table filter
    // above, which agrees with the counts the header takes straight from the model.
    for (int i = 0; i < views->Count(); ++i) {
      progress->DoProgress(QStringLiteral("Refreshing view schema"), i + 1, views->Count());
      writer.View(views->Items(i));
      writer.Line(cRule);
    }
    const TSQLiteVirtualTableInfoList* virtualTables = Metadata->VirtualTables();
    for (int i = 0; i < virtualTables->Count(); ++i) {
      progress->DoProgress(QStringLiteral("Refreshing virtual table schema"), i + 1, virtualTables->Count());
      writer.VirtualTable(virtualTables->Items(i));
      writer.Line(cRule);
    }
    result = writer.Take();
  }
  // Also reached without a model or a database, so the opening message gets its closing one when
  // there was nothing to write.
  progress->DoProgress(QStringLiteral("Finished refreshing schema"), 0, 0);
  return result;
}
