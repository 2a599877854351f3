#pragma once
// What an extension library registers when it initialises: its SQL functions and collations, each
// with the registration routine it used, and one record per library and entry point that holds both
// lists. The extensions page shows these objects in grids through object data sets.

#include "System.Collections.h"

#include <QObject>
#include <QString>

// The text of an engine text-representation code: "UTF-8", "UTF16-LE", "UTF16-BE", "UTF-16", "ANY";
// empty for any other code. Only the encoding bits count: flags such as deterministic added to the
// code do not change the answer.
QString TextRepToEncoding(int TextRep);

class TSQLiteFunction : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString Name READ Name WRITE SetName)
  // The registration routine that was used, e.g. "sqlite3_create_function_v2".
  Q_PROPERTY(QString InstallFunction READ InstallFunction WRITE SetInstallFunction)
  Q_PROPERTY(QString Encoding READ Encoding)
  // The declared argument count; -1 for any.
  Q_PROPERTY(int Args READ Args WRITE SetArgs)

public:
  Q_INVOKABLE explicit TSQLiteFunction(QObject* parent = nullptr) : QObject(parent) {}
  TSQLiteFunction(const QString& Name, const QString& InstallFunction, int Args, int TextRep)
      : FName(Name), FInstallFunction(InstallFunction), FArgs(Args), FTextRep(TextRep) {}

  QString Name() const { return FName; }
  void SetName(const QString& Value) { FName = Value; }
  QString InstallFunction() const { return FInstallFunction; }
  void SetInstallFunction(const QString& Value) { FInstallFunction = Value; }
  QString Encoding() const { return TextRepToEncoding(FTextRep); }
  int Args() const { return FArgs; }
  void SetArgs(int Value) { FArgs = Value; }
  // The engine's text-representation code as the extension passed it, flags included.
  int TextRep() const { return FTextRep; }
  void SetTextRep(int Value) { FTextRep = Value; }

private:
  QString FName;
  QString FInstallFunction;
  int FArgs = 0;
  int FTextRep = 0;
};

class TSQLiteCollation : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString Name READ Name WRITE SetName)
  Q_PROPERTY(QString InstallFunction READ InstallFunction WRITE SetInstallFunction)
  Q_PROPERTY(QString Encoding READ Encoding)

public:
  Q_INVOKABLE explicit TSQLiteCollation(QObject* parent = nullptr) : QObject(parent) {}
  TSQLiteCollation(const QString& Name, const QString& InstallFunction, int TextRep)
      : FName(Name), FInstallFunction(InstallFunction), FTextRep(TextRep) {}

  QString Name() const { return FName; }
  void SetName(const QString& Value) { FName = Value; }
  QString InstallFunction() const { return FInstallFunction; }
  void SetInstallFunction(const QString& Value) { FInstallFunction = Value; }
  QString Encoding() const { return TextRepToEncoding(FTextRep); }
  int TextRep() const { return FTextRep; }
  void SetTextRep(int Value) { FTextRep = Value; }

private:
  QString FName;
  QString FInstallFunction;
  int FTextRep = 0;
};

class TSQLiteFunctionList : public TDroqObjectList<TSQLiteFunction> {
  Q_OBJECT

public:
  Q_INVOKABLE TSQLiteFunctionList() = default;
  Q_INVOKABLE explicit TSQLiteFunctionList(bool AOwnsObjects) : TDroqObjectList<TSQLiteFunction>(AOwnsObjects) {}
};

class TSQLiteCollationList : public TDroqObjectList<TSQLiteCollation> {
  Q_OBJECT

public:
  Q_INVOKABLE TSQLiteCollationList() = default;
  Q_INVOKABLE explicit TSQLiteCollationList(bool AOwnsObjects) : TDroqObjectList<TSQLiteCollation>(AOwnsObjects) {}
};

// One extension library with one entry point, and what it registers.
class TSQLiteExtensionInfo : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
  // Empty when the engine's default entry point is meant.
  Q_PROPERTY(QString EntryPoint READ EntryPoint WRITE SetEntryPoint)
  // An automatic extension of the driver.
  Q_PROPERTY(bool Auto READ Auto WRITE SetAuto)
  // Loaded into the database the list was brought in line with.
  Q_PROPERTY(bool Loaded READ Loaded WRITE SetLoaded)

public:
  Q_INVOKABLE explicit TSQLiteExtensionInfo(QObject* parent = nullptr);
  TSQLiteExtensionInfo(const QString& FileName, const QString& EntryPoint, bool Auto, bool Loaded);
  ~TSQLiteExtensionInfo() override;

  QString FileName() const { return FFileName; }
  void SetFileName(const QString& Value) { FFileName = Value; }
  QString EntryPoint() const { return FEntryPoint; }
  void SetEntryPoint(const QString& Value) { FEntryPoint = Value; }
  bool Auto() const { return FAuto; }
  void SetAuto(bool Value) { FAuto = Value; }
  bool Loaded() const { return FLoaded; }
  void SetLoaded(bool Value) { FLoaded = Value; }

  TSQLiteFunctionList* Functions() const { return FFunctions.get(); }
  TSQLiteCollationList* Collations() const { return FCollations.get(); }

private:
  QString FFileName;
  bool FAuto = false;
  QString FEntryPoint;
  std::unique_ptr<TSQLiteFunctionList> FFunctions;
  std::unique_ptr<TSQLiteCollationList> FCollations;
  bool FLoaded = false;
};

// The info classes are found by name (object data sets make their items through the class registry).
void SQLite3ExtensionInfoModuleStart();
