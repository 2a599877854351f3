/*
 * Checks how a migration service is registered and found for a pair of source and destination
 * classes, what options and class checks a created service brings, and how an object option
 * manages its copy of a source object. The two local services exist for the registry test: one
 * repeats a class pair that is already taken, the other asks for a more derived pair. Registration
 * goes through free functions and nothing here undoes it, so the registry test compares with the
 * list it found at its start.
 */
#include "DataMigration.h"
#include "DataMigration.Options.h"
#include "DataMigration.SQLiteToSQLiteDb.h"
#include "SQLite3.DatabaseExt.h"
#include "SQLite3.Metadata.Items.h"
#include "TransferFixtures.h"

#include <QPointer>
#include <QTimer>

namespace {

// The same pair of classes as the registered database service.
class TSecondDbService : public TSQLiteToSQLite {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TSecondDbService(QObject* parent = nullptr) : TSQLiteToSQLite(parent) {}
  const QMetaObject* DestClass() const override { return &TDLSQLiteDatabase::staticMetaObject; }
};

// Both classes one step below those of the registered database service.
class TExtDbService : public TSQLiteToSQLite {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TExtDbService(QObject* parent = nullptr) : TSQLiteToSQLite(parent) {}
  const QMetaObject* SourceClass() const override { return &TDLSQLiteDatabaseExt::staticMetaObject; }
  const QMetaObject* DestClass() const override { return &TDLSQLiteDatabaseExt::staticMetaObject; }
};

class DataMigrationTest : public TransferTest {};

TEST_F(DataMigrationTest, RegistryKeepsOneEntryPerClassAndOnePerPair) {
  // A copy of the list, so the later registrations cannot change what they are compared with.
  const QList<const QMetaObject*> before = DataMigrationServices();
  ASSERT_FALSE(before.isEmpty());
  EXPECT_EQ(before.first(), &TDataMigrationService::staticMetaObject);
  EXPECT_TRUE(before.contains(&TSQLiteToSQLiteDb::staticMetaObject));

  RegisterDataMigrationService(&TSQLiteToSQLiteDb::staticMetaObject);
  EXPECT_EQ(DataMigrationServices(), before);

  // A different class for a pair that is already covered is refused with an error, whereas
  // repeating the same class above is silently accepted. Neither may change the list.
  EXPECT_EQ(RaisedMessage([] { RegisterDataMigrationService(&TSecondDbService::staticMetaObject); }),
            QStringLiteral("Data migration Service already registered"));
  EXPECT_EQ(DataMigrationServices(), before);

  RegisterDataMigrationService(&TExtDbService::staticMetaObject);
  EXPECT_EQ(DataMigrationServices().size(), before.size() + 1);

  // Distance is the sum of the inheritance steps on both sides. An Ext source with a plain
  // destination gives 1 + 0 = 1, and TExtDbService cannot take that case because its destination
  // class lies below the one asked for.
  struct TCase {
    const QMetaObject* Source;
    const QMetaObject* Dest;
    const QMetaObject* Service;
    int Distance;
  } cases[] = {
      {&TDLSQLiteDatabase::staticMetaObject, &TDLSQLiteDatabase::staticMetaObject, &TSQLiteToSQLiteDb::staticMetaObject, 0},
      {&TDLSQLiteDatabaseExt::staticMetaObject, &TDLSQLiteDatabase::staticMetaObject, &TSQLiteToSQLiteDb::staticMetaObject, 1},
      {&TDLSQLiteDatabaseExt::staticMetaObject, &TDLSQLiteDatabaseExt::staticMetaObject, &TExtDbService::staticMetaObject, 0},
      // Covered by nothing but the base class: both distances up to "no class", one step above the root.
      {&QObject::staticMetaObject, &QTimer::staticMetaObject, &TDataMigrationService::staticMetaObject, 1 + 2},
  };
  for (const TCase& c : cases) {
    const QMetaObject* found = nullptr;
    // A start value that no case expects, so a lookup that leaves the distance unset fails.
    int distance = -2;
    FindDataMigrationService(c.Source, c.Dest, found, distance);
    EXPECT_EQ(found, c.Service) << c.Source->className() << " " << c.Dest->className();
    EXPECT_EQ(distance, c.Distance) << c.Source->className() << " " << c.Dest->className();
  }
  EXPECT_EQ(ClassDistance(&TDLSQLiteDatabaseExt::staticMetaObject, &TDLSQLiteDatabase::staticMetaObject), 1);
  EXPECT_EQ(ClassDistance(nullptr, nullptr), 0);
}

TEST_F(DataMigrationTest, ServiceMakesItsOwnOptionsAndChecksItsClasses) {
  const std::unique_ptr<TDataMigrationService> service =
      CreateDataMigrationService(&TSQLiteToSQLiteDb::staticMetaObject);
  auto* options = qobject_cast<TSQLiteToSQLiteOptions*>(service->Options());
  ASSERT_NE(options, nullptr);
  EXPECT_TRUE(options->PreserveRowID);
  EXPECT_FALSE(options->UseTransaction);
  // The options pointer taken earlier is read again after this call, so the call has to change the
  // existing object and not replace it. UseTransaction is off until then.
  service->InitGlobalOptions();
  EXPECT_TRUE(options->UseTransaction);
  EXPECT_TRUE(options->IncludeDBProperties);

  // A QObject, but not of the destination class. A derived database, as used below, is accepted.
  QTimer notADatabase;
  EXPECT_THROW(service->SetDest(&notADatabase), EAssertionFailed);
  EXPECT_THROW(service->SetSource(nullptr), EAssertionFailed);
  TDLSQLiteDatabaseExt database;
  service->SetDest(&database);
  EXPECT_EQ(service->Dest(), &database);
}

TEST_F(DataMigrationTest, ObjectOptionClonesItsSourceOnce) {
  SQLiteMetadataItemsModuleStart();
  TSQLiteTableInfo a, b;
  a.SetTableName(QStringLiteral("a"));
  b.SetTableName(QStringLiteral("b"));
  QPointer<QObject> firstDest;
  {
    TObjectOption option;
    EXPECT_TRUE(option.IncludeStructure());
    EXPECT_TRUE(option.IncludeData());
    option.SetSource(&a);
    auto* dest = qobject_cast<TSQLiteTableInfo*>(option.Dest());
    ASSERT_NE(dest, nullptr);
    EXPECT_NE(dest, &a);
    // The new name marks this clone: if setting the same source again made a fresh clone, the name
    // would be back to "a".
    dest->SetTableName(QStringLiteral("renamed"));
    option.SetSource(&a);
    EXPECT_EQ(option.Dest(), dest);
    EXPECT_EQ(qobject_cast<TSQLiteTableInfo*>(option.Dest())->TableName(), QStringLiteral("renamed"));
    // A QPointer turns null when its object is deleted, which shows that changing the source
    // destroys the old clone.
    firstDest = option.Dest();
    option.SetSource(&b);
    EXPECT_TRUE(firstDest.isNull());
    EXPECT_EQ(qobject_cast<TSQLiteTableInfo*>(option.Dest())->TableName(), QStringLiteral("b"));
    firstDest = option.Dest();
    option.SetSource(nullptr);
    EXPECT_EQ(option.Dest(), nullptr);
    EXPECT_TRUE(firstDest.isNull());
    // Leaves the option holding a clone when the scope ends, so that the check after it covers the
    // option's destructor.
    option.SetSource(&a);
    firstDest = option.Dest();
  }
  EXPECT_TRUE(firstDest.isNull());
  EXPECT_EQ(a.TableName(), QStringLiteral("a"));
}

} // namespace

#include "DataMigrationTest.moc"
