/*
 * Checks that the lists filled by inspecting an SQLite extension can be read as data sets. The
 * driver loads the SQLite library and registers one extension, then Update fills the list with its
 * details, functions and collations. Three object data sets are laid over these lists, each given
 * its items before it is opened, and their columns, values and row counts are compared.
 */
#include "Data.Fields.h"
#include "Data.ObjectDataSet.h"
#include "SQLite3.DriverHackExtensionDetail.h"

#include <gtest/gtest.h>

namespace {

const QString cImpexp = QStringLiteral("/usr/lib/x86_64-linux-gnu/libsqlite3_mod_impexp.so");

// Names come in field order, so comparing the result also fixes the order of the columns.
QStringList FieldNames(const TDLDataSet& dataSet) {
  QStringList names;
  for (int i = 0; i < dataSet.FieldCount(); ++i)
    names << dataSet.Fields(i)->FieldName();
  return names;
}

// The extensions page shows an inspected extension, its functions and its collations in grids.
TEST(ExtensionDataSetTest, InspectedListsShowTheirPublishedColumns) {
  TSQLite3DriverHackExtensionDetail driver;
  ASSERT_TRUE(driver.sqlite3drv_load_library(cSystemSQLiteLibrary));
  driver.sqlite3drv_auto_load_extension(cImpexp, QString());
  TExtensionInfoList extensions;
  ASSERT_TRUE(extensions.Update(driver, nullptr));
  // Items(0) is used below, so the test stops here if nothing was found.
  ASSERT_EQ(extensions.Count(), 1);

  TDLObjectDataSet<TSQLiteExtensionInfo> extensionSet;
  extensionSet.SetItems(&extensions);
  extensionSet.Open();
  EXPECT_EQ(FieldNames(extensionSet), (QStringList{"RecNo", "FileName", "EntryPoint", "Auto", "Loaded"}));
  EXPECT_EQ(extensionSet.FieldByName(QStringLiteral("FileName"))->GetAsString(), cImpexp);
  EXPECT_TRUE(extensionSet.FieldByName(QStringLiteral("Auto"))->GetAsVariant().toBool());
  // The extension was registered for automatic loading but not loaded, so the two flags differ.
  EXPECT_FALSE(extensionSet.FieldByName(QStringLiteral("Loaded"))->GetAsVariant().toBool());

  TDLObjectDataSet<TSQLiteFunction> functionSet;
  functionSet.SetItems(extensions.Items(0)->Functions());
  functionSet.Open();
  EXPECT_EQ(FieldNames(functionSet), (QStringList{"RecNo", "Name", "InstallFunction", "Encoding", "Args"}));
  EXPECT_EQ(functionSet.RecordCount(), 9);
  // Each record becomes one string of four columns, so a single search checks them together,
  // whatever the order of the rows.
  QStringList rows;
  for (functionSet.First(); !functionSet.Eof(); functionSet.Next())
    rows << QStringList{functionSet.FieldByName(QStringLiteral("Name"))->GetAsString(),
                        functionSet.FieldByName(QStringLiteral("InstallFunction"))->GetAsString(),
                        functionSet.FieldByName(QStringLiteral("Encoding"))->GetAsString(),
                        functionSet.FieldByName(QStringLiteral("Args"))->GetAsString()}
                .join(QLatin1Char('|'));
  EXPECT_TRUE(rows.contains(QStringLiteral("indent_xml|sqlite3_create_function|UTF-8|1")))
      << rows.join("; ").toStdString();
  // SQLite uses -1 as the argument count of a function that takes a variable number of arguments.
  EXPECT_TRUE(rows.contains(QStringLiteral("export_csv|sqlite3_create_function|UTF-8|-1")));

  TDLObjectDataSet<TSQLiteCollation> collationSet;
  collationSet.SetItems(extensions.Items(0)->Collations());
  collationSet.Open();
  EXPECT_EQ(FieldNames(collationSet), (QStringList{"RecNo", "Name", "InstallFunction", "Encoding"}));
  // An empty list still opens and shows its columns.
  EXPECT_EQ(collationSet.RecordCount(), 0);
}

} // namespace
