#pragma once
// The pragmas and collations of one connection: the table of the pragmas the system knows, the three
// creation parameters, the cached text encoding of the database, the substitute collations the engine
// asks for, and the lists of collations and functions. Owned by the connection and reached through
// TDLSQLiteDatabase::Pragmas(); every read and write is a statement on that connection.

#include "SQLite3.Driver.h"
#include "TextEncoding.h"

#include <QFlags>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <memory>
#include <vector>

class TDLSQLiteDatabase;

// ---- Pragma table ---------------------------------------------------------------------------------

enum TPragmaFlag { pfRead = 0x1, pfWrite = 0x2 };
Q_DECLARE_FLAGS(TPragmaFlags, TPragmaFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TPragmaFlags)
enum TPragmaType { ptBoolean, ptEnum, ptInteger, ptString, ptList };
enum TPragmaCategory { pcLibrary, pcDatabase };

class TSQLitePragmaOptions;

// One pragma the system knows. Reads and writes are PRAGMA statements on the owner's connection.
class TSQLitePragmaOption {
public:
  // A Boolean without values gets "off", "on".
  TSQLitePragmaOption(TSQLitePragmaOptions* Owner, const QString& Name, TPragmaType PragmaType, TPragmaFlags Flags,
                      TPragmaCategory PragmaCategory, const QStringList& Values = {});

  const QString& Name() const { return FName; }
  TPragmaFlags Flags() const { return FFlags; }
  TPragmaType PragmaType() const { return FPragmaType; }
  TPragmaCategory PragmaCategory() const { return FPragmaCategory; }
  // The allowed values in the engine's numbering order.
  const QStringList& Values() const { return FValues; }

  // The current value, a number mapped to its allowed value ("1" of auto_vacuum reads "full"); a list
  // pragma gives its quoted names joined with ", ". Database selects the schema ("" for none).
  // Empty while closed; a list raises "Database not connected." then.
  QString GetValue(const QString& Database) const;
  // Runs one PRAGMA statement. The value must fit the kind: a whole number, or one of the allowed
  // words (or their number); anything else raises EArgumentException and nothing runs.
  void SetValue(const QString& Database, const QString& Value) const;
  // The statement SetValue runs; raises as SetValue does.
  QString SetValueSQL(const QString& Database, const QString& Value) const;

private:
  QString TargetName(const QString& Database) const;

  TSQLitePragmaOptions* FOwner;
  QString FName;
  TPragmaType FPragmaType;
  QStringList FValues;
  TPragmaFlags FFlags;
  TPragmaCategory FPragmaCategory;
};

// The 42 pragmas, in a fixed order.
class TSQLitePragmaOptions {
public:
  explicit TSQLitePragmaOptions(TDLSQLiteDatabase* Database);

  TDLSQLiteDatabase* Database() const { return FDatabase; }
  int Count() const { return static_cast<int>(FItems.size()); }
  // An index outside the list raises ERangeError.
  TSQLitePragmaOption* GetItems(int Index) const;
  void SetItems(int Index, std::unique_ptr<TSQLitePragmaOption> value);
  // Letter case ignored; null when the table has no such pragma.
  TSQLitePragmaOption* GetByName(const QString& Name) const;

private:
  void Add(const QString& Name, TPragmaType PragmaType, TPragmaFlags Flags, TPragmaCategory PragmaCategory,
           const QStringList& Values = {});

  TDLSQLiteDatabase* FDatabase;
  std::vector<std::unique_ptr<TSQLitePragmaOption>> FItems;
};

// The three parameters chosen when a file is created; every read and write is a PRAGMA statement.
class TSQLiteDatabaseParams {
public:
  explicit TSQLiteDatabaseParams(TDLSQLiteDatabase* Owner) : FOwner(Owner) {}

  // 0 when the connection is closed or the answer is no number.
  int GetAutoVacuum() const;
  void SetAutoVacuum(int value);
  int GetPageSize() const;
  void SetPageSize(int value);
  QString GetEncoding() const;
  // One of "UTF-8", "UTF-16", "UTF-16le", "UTF-16be" (any letter case); anything else raises.
  void SetEncoding(const QString& value);

private:
  TDLSQLiteDatabase* FOwner;
};

class TSQLitePragmas {
public:
  explicit TSQLitePragmas(TDLSQLiteDatabase& Database);
  TSQLitePragmas(const TSQLitePragmas&) = delete;
  TSQLitePragmas& operator=(const TSQLitePragmas&) = delete;

  TSQLitePragmaOption* GetPragma(int Index) const { return FPragmaOptions.GetItems(Index); }
  TSQLitePragmaOption* GetPragmaByName(const QString& Name) const { return FPragmaOptions.GetByName(Name); }
  int PragmaCount() const { return FPragmaOptions.Count(); }
  TSQLitePragmaOptions& PragmaOptions() { return FPragmaOptions; }
  TSQLiteDatabaseParams& DatabaseParams() { return FDatabaseParams; }

  // The text encoding of the database, kept until a statement mentions "encoding"; UTF-8 while
  // closed or when the engine's answer is unknown.
  const TEncoding& Encoding();
  // A statement may have changed the encoding: the next Encoding asks the engine again.
  void ForgetEncoding() { FEncodingKnown = false; }

  // Appends the names the engine reports, sorted without letter case; duplicates of the function
  // list (one row per variant) stay. Closed: "Database not connected.".
  void GetCollationNames(const QString& DatabaseName, QStringList& Collations);
  void GetCollationNames(QStringList& Collations) { GetCollationNames(QString(), Collations); }
  void GetFunctionNames(const QString& DatabaseName, QStringList& Functions);
  void GetFunctionNames(QStringList& Functions) { GetFunctionNames(QString(), Functions); }
  // The substitute comparisons (negative, 0, positive). Each is a total order.
  static int CollateIgnoreCase(QStringView A, QStringView B);
  static int CollateCaseSensitive(QStringView A, QStringView B);
  // Numbers (read with "." as decimal point) before texts, numbers by value, texts as
  // CollateIgnoreCase; what compares equal so far is ordered by its exact text. NaN and infinities
  // are texts.
  static int CollateNumericString(QStringView A, QStringView B);

  // The lines of "pragma integrity_check", each ended by CR LF ("ok" for a sound file).
  QString IntegrityCheck();

  // Part of the open sequence: a collation the engine misses is installed from the substitutes when
  // the connection's AutoInstallGenericCollations is on.
  void InstallCollationCallbacks();

private:
  static void CollationNeeded(void* Data, sqlite3* Handle, int TextRep, const char* Name);

  TDLSQLiteDatabase& FDatabase;
  TSQLitePragmaOptions FPragmaOptions;
  TSQLiteDatabaseParams FDatabaseParams;
  TEncoding FEncoding = TEncoding::UTF8();
  // FEncoding holds the answer of the open connection.
  bool FEncodingKnown = false;
};
