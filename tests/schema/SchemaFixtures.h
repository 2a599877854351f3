#pragma once
// Shared pieces of the schema tests: item builders, a notification recorder, writer settings held for
// one test, and a second engine (SQLCipher, an older SQLite with keys) to run generated DDL on.

#include "SQLite3.Metadata.Items.h"
#include "SQLite3.SQLClasses.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& value, std::ostream* os) { *os << '"' << value.toStdString() << '"'; }
inline void PrintTo(const QStringList& value, std::ostream* os) {
  *os << "{";
  for (const QString& item : value)
    *os << "\n  \"" << item.toStdString() << '"';
  *os << "\n}";
}

// Records the property names an observable object notifies.
class TNotifyRecorder : public QObject {
  Q_OBJECT

public:
  explicit TNotifyRecorder(TNotifyPropertyChanged* Source) : FSource(Source) {
    Source->AddObserver(TPropertyChangedEvent(this, &TNotifyRecorder::Changed));
  }
  ~TNotifyRecorder() override { FSource->RemoveObserver(TPropertyChangedEvent(this, &TNotifyRecorder::Changed)); }
  int CountOf(const QString& Name) const { return static_cast<int>(Names.count(Name)); }

  QStringList Names;

private:
  void Changed(QObject*, const QString& PropertyName) { Names.append(PropertyName); }
  TNotifyPropertyChanged* FSource;
};

// Module start, and the writer set to write names as they are held and keywords in upper case.
class SchemaTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

private:
  TSQLIdentifierQuoting FQuoting = iqAlwaysQuote;
  TSQLLetterCase FKeywordCase = lcUpperCase;
};

TSQLiteFieldInfo* AddField(TSQLiteTableInfo& Table, const QString& Name, const QString& Type = QString());
TSQLitePrimaryKeyFieldInfo* AddKeyColumn(TSQLiteTableInfo& Table, const QString& Name);
TSQLiteIndexInfo* AddIndex(TSQLiteTableInfo& Table, const QString& Name, const QStringList& Columns);
TSQLiteUniqueConstraintInfo* AddUnique(TSQLiteTableInfo& Table, const QStringList& Columns);
TSQLiteForeignKeyInfo* AddForeignKey(TSQLiteTableInfo& Table, const QStringList& Child, const QString& Parent,
                                     const QStringList& ParentKey = QStringList());
TSQLiteTriggerInfo* AddTrigger(TSQLiteTableInfo& Table, const QString& Name, const QString& Event, const QString& Body,
                               const QStringList& Columns = QStringList());

// An in-memory database on an engine library loaded on its own (RTLD_LOCAL).
class TEngineDatabase {
public:
  // Skips nothing itself: Available() tells whether the library loaded. Without a file name the
  // database lives in memory; a file is opened (made when missing) without the connection's
  // defensive mode, so a test may write the schema table itself.
  explicit TEngineDatabase(const char* LibraryName, const QString& FileName = QString());
  ~TEngineDatabase();
  bool Available() const { return FDb != nullptr; }
  // Runs a script; answers the engine's error text, empty on success.
  QString Exec(const QString& SQL);
  // The first column of every row.
  QStringList Column(const QString& SQL);

private:
  struct TApi;
  std::unique_ptr<TApi> FApi;
  void* FDb = nullptr;
};
