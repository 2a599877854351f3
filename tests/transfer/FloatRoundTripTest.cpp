// Doubles written as SQL or as text for the engine come back from the engine as the very same bits:
// random doubles of every exponent, a new seed each run (printed, so that a failure can be replayed
// with DROQ_FLOAT_SEED), read by the engine itself, not compared with a formatter.

#include "Data.BinaryTools.h"
#include "DataMigration.SQLiteScriptToSQLite.h"
#include "DataMigration.SQLiteToSQLiteScript.h"
#include "TestEngine.h"
#include "TestSupport.h"
#include "TextEncoding.h"
#include "TransferFixtures.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <random>

namespace {

quint64 Bits(double Value) {
  quint64 bits = 0;
  std::memcpy(&bits, &Value, sizeof bits);
  return bits;
}

std::mt19937_64 SeededRandom() {
  const quint64 seed = qEnvironmentVariableIsSet("DROQ_FLOAT_SEED")
                           ? qEnvironmentVariable("DROQ_FLOAT_SEED").toULongLong()
                           : (quint64(std::random_device{}()) << 32) | std::random_device{}();
  std::cout << "[ seed     ] DROQ_FLOAT_SEED=" << seed << std::endl;
  ::testing::Test::RecordProperty("seed", std::to_string(seed));
  return std::mt19937_64(seed);
}

// Any finite double: random bits, so every exponent is as likely as any other, subnormals included.
double RandomDouble(std::mt19937_64& Random) {
  for (;;) {
    const quint64 bits = Random();
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    if (std::isfinite(value))
      return value;
  }
}

// One in-memory connection of the test engine and its two readings of a double.
class TEngineReading {
public:
  TEngineReading() {
    EXPECT_EQ(FDriver->sqlite3_open_v2(":memory:", &FDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
              SQLITE_OK);
    EXPECT_EQ(FDriver->sqlite3_prepare_v2(FDb, "SELECT CAST(?1 AS REAL)", -1, &FCast, nullptr), SQLITE_OK);
  }
  ~TEngineReading() {
    FDriver->sqlite3_finalize(FCast);
    FDriver->sqlite3_close(FDb);
  }

  // The value of "SELECT <Literal>", as the engine computes it; NaN when it is not a real.
  double Select(const std::string& Literal) {
    sqlite3_stmt* statement = nullptr;
    const std::string sql = "SELECT " + Literal;
    if (FDriver->sqlite3_prepare_v2(FDb, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
      return std::numeric_limits<double>::quiet_NaN();
    double value = std::numeric_limits<double>::quiet_NaN();
    if (FDriver->sqlite3_step(statement) == SQLITE_ROW && FDriver->sqlite3_column_type(statement, 0) == SQLITE_FLOAT)
      value = FDriver->sqlite3_column_double(statement, 0);
    FDriver->sqlite3_finalize(statement);
    return value;
  }

  // A text turned into a real by the engine, as a REAL column's affinity turns a bound text.
  double Cast(const std::string& Text) {
    FDriver->sqlite3_reset(FCast);
    FDriver->sqlite3_bind_text(FCast, 1, Text.c_str(), int(Text.size()), SQLITE_TRANSIENT);
    double value = std::numeric_limits<double>::quiet_NaN();
    if (FDriver->sqlite3_step(FCast) == SQLITE_ROW)
      value = FDriver->sqlite3_column_double(FCast, 0);
    return value;
  }

private:
  TSQLite3Driver* FDriver = Engine();
  sqlite3* FDb = nullptr;
  sqlite3_stmt* FCast = nullptr;
};

// The double that an exact reader makes of a text.
double Exactly(const std::string& Text) {
  double value = std::numeric_limits<double>::quiet_NaN();
  std::from_chars(Text.data(), Text.data() + Text.size(), value);
  return value;
}

} // namespace

// The SQL literal through the engine for every double; the plain text through an exact reader for
// every double and through the engine's own conversion down to 1e-290, below which the engine reads
// no decimal text reliably (the SQL literal is an exact quotient there).
TEST(FloatRoundTripTest, RandomDoublesOfEveryExponentReadBackAsTheSameBits) {
  auto random = SeededRandom();
  TEngineReading engine;
  std::vector<double> values = {0.993771250825843, 0.1, 0.30000000000000004, 1.0, -0.0, 0.0, 5e-324, -5e-324,
                                std::numeric_limits<double>::min(), std::numeric_limits<double>::max(),
                                -std::numeric_limits<double>::max(), 1e-290, 9.999999999999999e-291,
                                9007199254740993.0, 123456789012345680.0};
  for (int i = 0; i < 20000; ++i)
    values.push_back(RandomDouble(random));
  int small = 0;
  for (const double value : values) {
    const std::string literal = FloatSQLLiteral(value);
    const std::string text = RoundTripFloatText(value);
    ASSERT_EQ(Bits(engine.Select(literal)), Bits(value)) << literal;
    ASSERT_EQ(Bits(Exactly(text)), Bits(value)) << text;
    // A whole number stays a real wherever the engine reads it.
    ASSERT_NE(text.find_first_of(".e"), std::string::npos) << text;
    if (value != 0 && std::fabs(value) < 1e-290)
      ++small;
    else
      ASSERT_EQ(Bits(engine.Cast(text)), Bits(value)) << text;
  }
  // The exponents below 1e-290 came up too (about one double in a hundred).
  EXPECT_GT(small, 0);
  EXPECT_EQ(FloatSQLLiteral(std::numeric_limits<double>::quiet_NaN()), "null");
  EXPECT_EQ(engine.Select(FloatSQLLiteral(std::numeric_limits<double>::infinity())),
            std::numeric_limits<double>::infinity());
  EXPECT_EQ(engine.Select(FloatSQLLiteral(-std::numeric_limits<double>::infinity())),
            -std::numeric_limits<double>::infinity());
  // Short texts stay short where they are safe.
  EXPECT_EQ(RoundTripFloatText(0.1), "0.1");
  EXPECT_EQ(RoundTripFloatText(2.0), "2.0");
}

namespace {

class FloatScriptTest : public TransferTest {};

// The doubles' rows read through a connection of the test engine: "bits of the double = bits stored".
void ExpectSameBits(const QString& File, int Expected) {
  TSQLite3Driver* driver = Engine();
  sqlite3* db = nullptr;
  ASSERT_EQ(driver->sqlite3_open_v2(QFile::encodeName(File).constData(), &db, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(driver->sqlite3_prepare_v2(db, "SELECT bits, x FROM r ORDER BY rowid", -1, &statement, nullptr),
            SQLITE_OK);
  int rows = 0;
  while (driver->sqlite3_step(statement) == SQLITE_ROW) {
    ++rows;
    const auto bits = quint64(driver->sqlite3_column_int64(statement, 0));
    ASSERT_EQ(driver->sqlite3_column_type(statement, 1), SQLITE_FLOAT) << "row " << rows;
    const double value = driver->sqlite3_column_double(statement, 1);
    double expected = 0;
    std::memcpy(&expected, &bits, sizeof expected);
    ASSERT_EQ(Bits(value), bits) << "row " << rows << ": " << RoundTripFloatText(expected);
  }
  driver->sqlite3_finalize(statement);
  driver->sqlite3_close(db);
  EXPECT_EQ(rows, Expected);
}

} // namespace

// An exported table of random doubles runs back to the same bits through our own script import and
// through the engine's shell.
TEST_F(FloatScriptTest, RandomDoublesRunBackThroughTheImportAndTheShell) {
  auto random = SeededRandom();
  // Each double made in the engine from its exact parts: a 53-bit integer times two powers of two.
  QString script = QStringLiteral("CREATE TABLE r(bits INTEGER, x);");
  const int count = 3000;
  for (int i = 0; i < count; ++i) {
    const double value = i == 0 ? 0.993771250825843 : RandomDouble(random);
    int exponent = 0;
    const double fraction = std::frexp(value, &exponent);
    const qint64 mantissa = qint64(std::ldexp(fraction, 53));
    const int power = exponent - 53;
    script += QStringLiteral("INSERT INTO r VALUES (%1, %2 * power(2.0, %3) * power(2.0, %4));")
                  .arg(qint64(Bits(value)))
                  .arg(mantissa)
                  .arg(power / 2)
                  .arg(power - power / 2);
  }
  OpenSource(script);
  ExpectSameBits(Path(QStringLiteral("source.db")), count);

  QBuffer out;
  TSQLiteToSQLiteScript service;
  service.InitGlobalOptions();
  service.SetSourceMetadata(Model.get());
  service.InitDetailOptions();
  service.Options()->Encoding = &TEncoding::UTF8();
  out.open(QIODevice::WriteOnly);
  service.SetDestStream(&out);
  service.Execute();

  MakeFile(QStringLiteral("ours.db"), QString());
  {
    TDLSQLiteDatabase ours;
    ours.SetSQLite3Driver(Engine());
    ours.SetFileName(Path(QStringLiteral("ours.db")));
    ours.SetConnected(true);
    QBuffer in;
    in.setData(out.data());
    in.open(QIODevice::ReadOnly);
    TSQLiteScriptToSQLite import;
    import.InitGlobalOptions();
    import.SetSourceStream(&in);
    import.SetDestDatabase(&ours);
    import.Execute();
  }
  ExpectSameBits(Path(QStringLiteral("ours.db")), count);

  const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
  if (shell.isEmpty())
    GTEST_SKIP() << "no sqlite3 shell";
  const QString file = Path(QStringLiteral("export.sql"));
  QFile written(file);
  ASSERT_TRUE(written.open(QIODevice::WriteOnly));
  written.write(out.data());
  written.close();
  QProcess process;
  process.start(shell, {QStringLiteral("-bail"), Path(QStringLiteral("shell.db")), QStringLiteral(".read '%1'").arg(file)});
  ASSERT_TRUE(process.waitForFinished(120000));
  ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  ExpectSameBits(Path(QStringLiteral("shell.db")), count);
}
