// The load-extension dialog's model: the entry point read from a library without loading it, and
// what the context refuses.

#include "ElfExports.h"
#include "ExtensionOptions.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Checks how naming a library fills in the entry point and which gap the context reports first.
// The first test hands SetFileName two real libraries, a damaged file and a missing one, with a
// marker file to show whether library code ran. The second sends options through Validate, then
// looks at the view model's title and file filter.
TEST(ExtensionOptionsTest, TheEntryPointComesFromTheSymbolTableWithoutLoadingTheLibrary) {
  QTemporaryDir dir;
  const QString marker = dir.filePath(QStringLiteral("loaded"));
  qputenv("PLURN_EXT_MARKER", QFile::encodeName(marker));
  QFile notALibrary(dir.filePath(QStringLiteral("libfake.so")));
  ASSERT_TRUE(notALibrary.open(QIODevice::WriteOnly));
  // The literal is split because a hex escape takes every hex digit that follows: joined, \x7f
  // would also swallow the E.
  notALibrary.write("\x7f" "ELF\x02\x01 truncated");
  notALibrary.close();

  struct TCase {
    QString File;
    const char* EntryPoint;
  };
  for (const TCase& c : {TCase{QStringLiteral(DROQ_TEST_EXT_NAMED), "sqlite3_myext_init"},
                         TCase{QStringLiteral(DROQ_TEST_EXT_GENERIC), "sqlite3_extension_init"},
                         TCase{notALibrary.fileName(), ""}, TCase{dir.filePath(QStringLiteral("missing.so")), ""}}) {
    TExtensionOptions options;
    // A value is planted first, so an empty result proves that SetFileName cleared it.
    options.SetEntryPoint(QStringLiteral("stale"));
    options.SetFileName(c.File);
    EXPECT_EQ(options.EntryPoint(), QString::fromLatin1(c.EntryPoint)) << qPrintable(c.File);
  }
  EXPECT_FALSE(QFile::exists(marker)) << "the library's code ran";

  QSet<QByteArray> names;
  ASSERT_TRUE(ReadElfExports(QStringLiteral(DROQ_TEST_EXT_GENERIC), names));
  // This library exports sqlite3_myext_init too, yet the table above expects
  // sqlite3_extension_init, so the generic name wins.
  EXPECT_TRUE(names.contains("sqlite3_myext_init"));
  EXPECT_FALSE(names.contains("printf")) << "imported, not exported";
  qunsetenv("PLURN_EXT_MARKER");
}

TEST(ExtensionOptionsTest, TheContextAsksForAFileThenAnEntryPoint) {
  TExtensionOptionsContext context;
  struct TCase {
    QString File;
    QString EntryPoint;
    const char* Error;
  };
  for (const TCase& c : {TCase{QString(), QString(), "File name is required"},
                         TCase{QString(), QStringLiteral("x_init"), "File name is required"},
                         TCase{QStringLiteral("/no/such.so"), QString(), "Entry point is required"},
                         TCase{QStringLiteral(DROQ_TEST_EXT_NAMED), QStringLiteral("sqlite3_myext_init"), ""}}) {
    TExtensionOptions options;
    // The file name goes first because setting it replaces the entry point.
    options.SetFileName(c.File);
    options.SetEntryPoint(c.EntryPoint);
    QStringList errors;
    context.Validate(&options, errors);
    EXPECT_EQ(errors.join(u'|'), QString::fromLatin1(c.Error)) << qPrintable(c.File);
  }
  TExtensionOptionsViewModel viewModel;
  EXPECT_EQ(viewModel.Title, QStringLiteral("Select extension options"));
  auto* file = qobject_cast<TFileNameProperty*>(viewModel.GetPropertyByName(QStringLiteral("FileName")));
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->Filter.contains(QStringLiteral("*.so")));
}

} // namespace
