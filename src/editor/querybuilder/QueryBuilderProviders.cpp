/*
 * Gives the query builder its view of the database: connection handling, schema names, the objects
 * of each schema and the columns of an object. The connection and the schema model are separate
 * and both weakly held, so either can be null at any call. Object and schema names come from the
 * model alone, while column names are asked of the open connection. Connect, Disconnect and
 * Execute throw without a connection; the reading methods answer with an empty list or add
 * nothing.
 */
#include "QueryBuilderProviders.h"

#include "Data.QuoteTools.h"
#include "SQLite3.DatabaseExt.h"
#include "SysUtils.h"

#include <algorithm>

namespace {

// Ordinal, with only A to Z folded: the order must not depend on the locale.
bool LessFolded(const QString& a, const QString& b) {
  // Adding 32 turns A (65) into a (97). All other characters compare by their code unit, so an
  // accented capital sorts after z.
  const auto fold = [](QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') ? char16_t(u + 32) : u;
  };
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [&](QChar x, QChar y) { return fold(x) < fold(y); });
}

} // namespace

TDroqSQLiteMetadataProvider::TDroqSQLiteMetadataProvider(QObject* Owner) : QObject(Owner) {}

TDroqSQLiteMetadataProvider::~TDroqSQLiteMetadataProvider() { FConnection = nullptr; }

bool TDroqSQLiteMetadataProvider::Connected() const { return FConnection && FConnection->GetConnected(); }

void TDroqSQLiteMetadataProvider::CheckConnection() const {
  if (!FConnection)
    throw Exception(QStringLiteral("Connection object is not specified (property %1 is not assigned)")
                        .arg(QStringLiteral("Connection")));
}

void TDroqSQLiteMetadataProvider::Connect() {
  CheckConnection();
  if (!FConnection->GetConnected())
    FConnection->SetConnected(true);
}

void TDroqSQLiteMetadataProvider::Disconnect() {
  CheckConnection();
  FConnection->SetConnected(false);
}

void TDroqSQLiteMetadataProvider::Execute(const QString& SQL, const TParams* Params) {
  CheckConnection();
  FConnection->Execute(SQL, Params);
}

QStringList TDroqSQLiteMetadataProvider::DatabaseNames() const {
  QStringList names;
  if (!FMetadata)
    return names;
  TAttachedDatabases* schemas = FMetadata->AttachedDatabases();
  for (int i = 0; schemas && i < schemas->Count(); ++i)
    names.append(schemas->Items(i)->DatabaseName());
  // With a model but no listed schemas the main schema is still offered, so a caller that goes
  // schema by schema has one to load.
  if (names.isEmpty())
    names.append(QStringLiteral("main"));
  return names;
}

void TDroqSQLiteMetadataProvider::LoadMetadataObjects(const QString& DatabaseName,
                                                      QList<TQBMetadataObject>& Objects) const {
  if (!FMetadata)
    return;
  // No name: the main schema, its objects named without a schema.
  const QString schema = DatabaseName;
  const QString read = DatabaseName.isEmpty() ? QStringLiteral("main") : DatabaseName;
  const auto collect = [&](auto read, TQBObjectKind kind, bool system) {
    QStringList names;
    QList<TDDLItem*> rows;
    read(names, rows);
    QStringList raw;
    // The tables a virtual table keeps its data in are its own business.
    for (const TDDLItem* row : rows)
      if (!row->IsFtsShadow && !row->IsRtreeShadow)
        raw.append(row->RawName);
    std::sort(raw.begin(), raw.end(), LessFolded);
    for (const QString& name : raw)
      Objects.append({TQualifiedName(schema, name), kind, system});
  };
  TDLSQLiteMetadata* model = FMetadata.data();
  // In these lambdas read is the schema name from above; inside collect the same word is the
  // parameter that holds the lambda.
  collect([&](QStringList& n, QList<TDDLItem*>& r) { model->GetTableNames(read, n, false, &r); }, qokTable, false);
  collect([&](QStringList& n, QList<TDDLItem*>& r) { model->GetVirtualTableNames(read, n, &r); }, qokVirtualTable,
          true);
  collect([&](QStringList& n, QList<TDDLItem*>& r) { model->GetViewNames(read, n, &r); }, qokView, false);
}

QStringList TDroqSQLiteMetadataProvider::Columns(const TQualifiedName& Object) const {
  QStringList names;
  // A closed connection is not opened here: the answer is simply empty. The catch below clears the
  // list because the call may have added some names before it failed.
  if (!Connected())
    return names;
  try {
    FConnection->Schema().GetFieldNamesFromTable(Object, names);
  } catch (const Exception&) {
    // An object the connection cannot read (a virtual table whose module is missing) shows no columns.
    names.clear();
  }
  return names;
}
