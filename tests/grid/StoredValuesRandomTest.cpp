// A randomized comparison: random texts (number shapes of every kind, words, dates and times of
// every shape, NUL characters, line breaks and separators, non-breaking spaces, marks, U+FFFE and
// U+FFFF, surrogates, empty texts) go into columns of every declared type, plain and STRICT, by the
// roads a user takes: the paste, the text import, the grid's cell editor (the field's SetText), set
// cells over many rows at once and the record editor's boxes. Each value must
// read back (typeof and hex, through a second connection) as the engine stores the same literal, or
// be refused with a message; refusals are counted, and a road that refuses everything fails.
// The seed is new on every run and printed; DROQ_SWEEP_SEED=<seed> runs one again.

#include "ClipTools.h"
#include "Data.BinaryTools.h"
#include "DB.DataSource.h"
#include "DBDateEdit.h"
#include "DBGrid.h"
#include "DBRichEdit.h"
#include "DBTextEdit.h"
#include "Data.DateTime.h"
#include "Data.QuoteTools.h"
#include "Data.TextImport.h"
#include "GridFixtures.h"
#include "GridTools.h"
#include "SQLite3.DataTypes.Storage.h"
#include "SQLite3.Table.h"
#include "StoredValueCheck.h"
#include "System.Exceptions.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTest>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <map>
#include <random>
#include <set>

namespace {

constexpr int cValues = 1500;
// The roads that write one value at a time through the window's controls take fewer.
constexpr int cFewer = 150;

// The declared types compared; the grid reads BOOLEAN, DATE, DATETIME and TIME as Boolean, date,
// date-and-time and time fields.
const QStringList cTypes = {"integer", "real", "numeric", "text",    "blob", "",
                            "boolean", "date", "datetime", "time", "varchar(10)"};
const QStringList cStrictTypes = {"int", "integer", "real", "text", "blob", "any"};

unsigned SweepSeed() {
  bool ok = false;
  const unsigned given = qEnvironmentVariable("DROQ_SWEEP_SEED").toUInt(&ok);
  return ok ? given : std::random_device{}();
}

class TRandomTexts {
public:
  explicit TRandomTexts(unsigned Seed) : FRandom(Seed) {}

  // ClipboardSafe: only texts that UTF-8 can carry (no lone surrogate).
  QString Next(bool ClipboardSafe) {
    switch (Pick(13)) {
    case 0:
      return Integer();
    case 1:
      return Decimal();
    case 2:
      return Decimal() + (Pick(2) ? u'e' : u'E') + Sign() + QString::number(Pick(400));
    case 3: {
      static const char* const words[] = {"NaN", "nan", "inf", "-inf", "Infinity", "0x1A", "1e", ".", "-", "+",
                                          "1..2", "1e+", "--1", "1 2", " 12", "12 ", "\t3", "0e0", "00", "-0",
                                          "true", "FALSE", "Z", "z", "T", "t12:30"};
      return QString::fromLatin1(words[Pick(std::size(words))]);
    }
    case 4:
      return QString();
    case 5:
      return Digits(19 + Pick(4)); // beyond 64 bits, or near the end of it
    case 6:
    case 7:
      return DateOrTime();
    default:
      return Text(ClipboardSafe);
    }
  }

  int Pick(size_t Count) { return int(std::uniform_int_distribution<size_t>(0, Count - 1)(FRandom)); }

private:
  QString Sign() { return Pick(3) == 0 ? QStringLiteral("-") : Pick(4) == 0 ? QStringLiteral("+") : QString(); }
  QString Digits(int Count) {
    QString digits;
    for (int i = 0; i < Count; ++i)
      digits += QChar(u'0' + Pick(10));
    return digits;
  }
  QString Two(int High) { return QStringLiteral("%1").arg(Pick(size_t(High) + 1), 2, 10, QChar(u'0')); }
  QString Integer() { return Sign() + Digits(1 + Pick(19)); }
  QString Decimal() {
    const int shape = Pick(4);
    if (shape == 0)
      return Sign() + u'.' + Digits(1 + Pick(6));
    if (shape == 1)
      return Sign() + Digits(1 + Pick(6)) + u'.';
    return Sign() + Digits(1 + Pick(8)) + u'.' + Digits(1 + Pick(shape == 2 ? 3 : 20));
  }
  // Dates and times, valid and not: day 30 of February, hour 24, a time alone, a date alone, a zone.
  QString DateOrTime() {
    const QString date = QStringLiteral("%1-%2-%3").arg(1900 + Pick(200)).arg(Two(13)).arg(Two(31));
    QString time = Two(24) + u':' + Two(59);
    if (Pick(2))
      time += u':' + Two(59) + (Pick(2) ? u'.' + Digits(1 + Pick(4)) : QString());
    switch (Pick(6)) {
    case 0:
      return date;
    case 1:
      return time;
    case 2:
      return date + u' ' + time;
    case 3:
      return date + u'T' + time + (Pick(2) ? QStringLiteral("Z") : QString());
    case 4:
      return time + QStringLiteral("Z");
    default:
      return QStringLiteral("2024-02-30");
    }
  }
  QString Text(bool ClipboardSafe) {
    static const char16_t pieces[] = {u'a',   u'Z',    u' ',    u'\'',   u'"',    u',',    u';',    0xE9,
                                      0x4E2D, 0xFEFF, 0xFFFD, 0,       u'\r',   u'\n',   0x00A0, 0x2028,
                                      0x2029, 0x2212, 0xFFFE, 0xFFFF};
    QString text;
    const int length = 1 + Pick(8);
    for (int i = 0; i < length; ++i) {
      const int kind = Pick(std::size(pieces) + 4);
      if (kind < int(std::size(pieces)))
        text += QChar(pieces[kind]);
      else if (kind == int(std::size(pieces)))
        text += QStringLiteral("\U0001F600");
      else if (kind == int(std::size(pieces)) + 1)
        text += QStringLiteral("\r\n");
      else if (kind == int(std::size(pieces)) + 2 && !ClipboardSafe)
        text += QChar(char16_t(Pick(2) ? 0xD800 + Pick(0x400) : 0xDC00 + Pick(0x400)));
      else
        text += Digits(1 + Pick(3));
    }
    return text;
  }

  std::mt19937 FRandom;
};

// What the engine itself stores for each literal in a column of each type ("typeof:HEX", or
// "refused" where a STRICT column refuses it), one literal at a time through a connection of its own.
class TEngineLiterals {
public:
  TEngineLiterals() {
    FDatabase.SetSQLite3Driver(Engine());
    FDatabase.SetFileName(FDir.filePath(QStringLiteral("literals.db")));
    FDatabase.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
  }
  QStringList Forms(const QString& Type, bool Strict, const QStringList& Texts) {
    const QString key = Type + (Strict ? u'!' : u'?') + Texts.join(QChar(1));
    if (const auto known = FKnown.find(key); known != FKnown.end())
      return known->second;
    FDatabase.Execute(QStringLiteral("drop table if exists r"));
    FDatabase.Execute(QStringLiteral("create table r(k integer primary key, c %1)%2").arg(Type, Strict ? QStringLiteral(" strict") : QString()));
    std::set<qsizetype> refused;
    FDatabase.Execute(QStringLiteral("begin"));
    for (qsizetype i = 0; i < Texts.size(); ++i) {
      try {
        FDatabase.Execute(QStringLiteral("insert into r values (%1, cast(x'%2' as text))")
                              .arg(i)
                              .arg(QString::fromLatin1(TEngineForms::Utf8(Texts[i]).toHex())));
      } catch (const Exception&) {
        FDatabase.Execute(QStringLiteral("insert into r values (%1, null)").arg(i));
        refused.insert(i);
      }
    }
    FDatabase.Execute(QStringLiteral("commit"));
    QStringList forms = FileColumn(FDatabase.GetFileName(), QStringLiteral("select typeof(c) || ':' || hex(c) from r order by k"));
    for (const qsizetype i : refused)
      forms[i] = QStringLiteral("refused");
    FKnown[key] = forms;
    return forms;
  }

private:
  QTemporaryDir FDir;
  TDLSQLiteDatabase FDatabase;
  std::map<QString, QStringList> FKnown;
};

// The stored form of a text that a date, time or date-and-time field read: its fixed text.
QString FieldDateForm(TFieldType Type, const QString& Text) {
  double value = 0;
  if (!TryTextToFieldDateTime(Type, Text, value))
    return QString();
  const QString form = Type == ftDate ? DateToText(value) : Type == ftTime ? TimeToText(value) : DateTimeToText(value);
  return QStringLiteral("text:") + QString::fromLatin1(form.toUtf8().toHex().toUpper());
}

class StoredValuesRandomTest : public GridTest {
protected:
  void SetUp() override {
    GridTest::SetUp();
    ClipToolsModuleStart();
    // The program's own date, time and date-and-time fields, as it starts (given back at the end).
    for (TFieldType type : {ftDate, ftTime, ftDateTime})
      SavedClasses.emplace_back(type, DefaultFieldClass(type));
    InitDateTimeFieldClasses();
    Seed = SweepSeed();
    std::cout << "[ sweep    ] seed " << Seed << " (DROQ_SWEEP_SEED=" << Seed << " runs it again)" << std::endl;
    RecordProperty("seed", std::to_string(Seed));
    Grid = std::make_unique<TDroqDBGrid>();
    Grid->resize(800, 600);
    Db.Execute(CreateTable(QStringLiteral("t"), cTypes, false));
    Db.Execute(CreateTable(QStringLiteral("src"), cTypes, false));
    Db.Execute(CreateTable(QStringLiteral("s"), cStrictTypes, true));
    Table.SetDatabase(&Db);
    Table.SetTableName(QStringLiteral("t"));
    Table.Open();
    Show(&Table);
  }
  void TearDown() override {
    for (const auto& [road, count] : Refused)
      std::cout << "[ sweep    ] " << road << ": " << count.first << " of " << count.second << " refused" << std::endl;
    GridTest::TearDown();
    for (const auto& [type, fieldClass] : SavedClasses)
      SetDefaultFieldClass(type, fieldClass);
  }
  static QString CreateTable(const QString& Name, const QStringList& Types, bool Strict) {
    QStringList columns;
    for (qsizetype i = 0; i < Types.size(); ++i)
      columns << QStringLiteral("c%1 %2").arg(i).arg(Types[i]);
    return QStringLiteral("create table %1(k integer primary key, %2)%3")
        .arg(Name, columns.join(QStringLiteral(", ")), Strict ? QStringLiteral(" strict") : QString());
  }
  TDroqDBGrid* Rows() const { return static_cast<TDroqDBGrid*>(Grid.get()); }
  QStringList Stored(const QString& Table, int Column) {
    return FileColumn(Db.GetFileName(), QStringLiteral("select typeof(c%1) || ':' || hex(c%1) from %2 order by k").arg(Column).arg(Table));
  }
  TFieldType TypeOf(int Column) { return Table.FieldByName(QStringLiteral("c%1").arg(Column))->DataType(); }
  std::string Trace(const char* Road, const QString& Text, int Column) const {
    return std::string(Road) + " (seed " + std::to_string(Seed) + "): '" + Text.toStdString() + "' (" +
           Text.toUtf8().toHex().toStdString() + ") into " + cTypes[Column].toStdString();
  }
  // Whether Stored is a right outcome of Text going into column Column of t by a road: the engine's
  // form of the literal; the fixed form of a date or time its field read; and, for the roads through
  // a field (Fields), NULL for a refusal or for an emptied cell of a field that is no text field, and
  // the UTF-8 bytes of a text in a binary field.
  bool Right(const QString& Stored, const QString& Engine, const QString& Text, int Column, bool Fields, bool Refusal) {
    const TFieldType type = TypeOf(Column);
    if (Refusal)
      return Stored == QLatin1String("null:");
    if (Stored == Engine)
      return true;
    if (IsDateTimeType(type) && Stored == FieldDateForm(type, Text))
      return true;
    // TRUE and FALSE into a Boolean column are its values.
    if (type == ftBoolean && (Text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
                              Text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0))
      return Stored == (Text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ? QLatin1String("integer:31")
                                                                                     : QLatin1String("integer:30"));
    if (!Fields)
      return false;
    if (IsBinaryFieldType(type))
      return Stored == QStringLiteral("blob:") + QString::fromLatin1(Text.toUtf8().toHex().toUpper());
    return Text.isEmpty() && !IsTextFieldType(type) && Stored == QLatin1String("null:");
  }
  void Count(const std::string& Road, bool Refusal) {
    auto& count = Refused[Road];
    count.first += Refusal ? 1 : 0;
    ++count.second;
  }
  void ExpectSomeTaken(const std::string& Road) {
    const auto& count = Refused[Road];
    EXPECT_LT(count.first, count.second) << Road << " refused everything (seed " << Seed << ")";
  }
  void Empty(const QString& Name = QStringLiteral("t")) {
    Db.Execute(QStringLiteral("delete from %1").arg(Name));
    Table.Refresh();
  }
  // The text form of a column set to Text in every column, one row per text.
  static QString Csv(const QStringList& Texts, qsizetype Columns) {
    QStringList names;
    for (qsizetype c = 0; c < Columns; ++c)
      names << QStringLiteral("c%1").arg(c);
    QString text = names.join(u',') + QStringLiteral("\r\n");
    for (const QString& value : Texts) {
      const QString quoted = u'"' + QString(value).replace(u'"', QStringLiteral("\"\"")) + u'"';
      QStringList row;
      for (qsizetype c = 0; c < Columns; ++c)
        row << quoted;
      text += row.join(u',') + QStringLiteral("\r\n");
    }
    return text;
  }
  // Every column of t against the texts, one row per text in order.
  void CompareAll(const char* Road, const QStringList& Texts, bool Fields,
                  const std::vector<std::vector<char>>* Refusals = nullptr) {
    for (qsizetype c = 0; c < cTypes.size(); ++c) {
      const QStringList stored = Stored(QStringLiteral("t"), int(c));
      const QStringList engine = Literals.Forms(cTypes[c], false, Texts);
      ASSERT_EQ(stored.size(), Texts.size()) << Road;
      for (qsizetype i = 0; i < Texts.size(); ++i) {
        const bool refusal = Refusals && (*Refusals)[size_t(i)][size_t(c)];
        Count(Road, refusal);
        EXPECT_TRUE(Right(stored[i], engine[i], Texts[i], int(c), Fields, refusal))
            << Trace(Road, Texts[i], int(c)) << ": stored " << stored[i].toStdString() << ", the engine "
            << engine[i].toStdString();
      }
    }
    ExpectSomeTaken(Road);
  }

  unsigned Seed = 0;
  std::vector<std::pair<TFieldType, TFieldClass>> SavedClasses;
  TDLTable Table;
  TEngineLiterals Literals;
  std::map<std::string, std::pair<int, int>> Refused;
};

TEST_F(StoredValuesRandomTest, EveryRoadStoresWhatTheEngineStoresForTheSameTextOrRefusesIt) {
  TRandomTexts random(Seed);
  QStringList safe, any;
  for (int i = 0; i < cValues; ++i) {
    safe << random.Next(true);
    any << random.Next(false);
  }

  // The paste of a text from the clipboard (UTF-8 text/plain).
  QGuiApplication::clipboard()->setText(Csv(safe, cTypes.size()));
  Rows()->PasteData(0, false);
  CompareAll("paste", safe, false);

  // The text import into the table. Its own reading of numbers takes any blank around one (a line
  // separator, a non-breaking space), where the engine keeps the text: such texts are left out here.
  Empty();
  QStringList imported;
  for (const QString& text : safe)
    if (text.trimmed() == QString(text).remove(QRegularExpression(QStringLiteral("^[ \\t\\n\\r]+|[ \\t\\n\\r]+$"))))
      imported << text;
  {
    QByteArray bytes = Csv(imported, cTypes.size()).toUtf8();
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    TTextImporter importer;
    importer.SetOnSQLCallback([this](const QString& SQL, TParams& Params) { Db.Execute(SQL, &Params); });
    importer.SQLImport(&Table, &stream, TQualifiedName::Parse(QStringLiteral("t")), u',', u'.', TEncoding::UTF8(),
                       true);
  }
  CompareAll("import", imported, false);

  // The grid's cell editor: each text typed into every cell of a new row, as the field's text. A field
  // may refuse a text it cannot hold (a word into a number field): the value is then not written.
  Empty();
  std::vector<std::vector<char>> refused(size_t(any.size()), std::vector<char>(size_t(cTypes.size()), 0));
  Db.Execute(QStringLiteral("begin"));
  for (qsizetype i = 0; i < any.size(); ++i) {
    Table.Append();
    for (qsizetype c = 0; c < cTypes.size(); ++c) {
      try {
        Table.FieldByName(QStringLiteral("c%1").arg(c))->SetText(any[i]);
      } catch (const EConvertError&) {
        refused[size_t(i)][size_t(c)] = 1;
      }
    }
    Table.Post();
  }
  Db.Execute(QStringLiteral("commit"));
  CompareAll("cell editor", any, true, &refused);

  // Set cells: one text into ten rows of a column at once, the rows holding all the texts above.
  Table.Refresh();
  const int batch = 10;
  QStringList batched;
  std::vector<std::vector<char>> batchRefused(size_t(cFewer), std::vector<char>(size_t(cTypes.size()), 0));
  for (int i = 0; i < cFewer; i += batch)
    for (int k = 0; k < batch && i + k < cFewer; ++k)
      batched << any[i];
  for (qsizetype c = 0; c < cTypes.size(); ++c)
    for (int i = 0; i < cFewer; i += batch) {
      const int column = ColumnOf(QStringLiteral("c%1").arg(c));
      QItemSelection cells;
      for (int k = 0; k < batch && i + k < cFewer; ++k)
        cells.select(Controller()->index(i + k, column), Controller()->index(i + k, column));
      View()->selectionModel()->select(cells, QItemSelectionModel::ClearAndSelect);
      View()->selectionModel()->setCurrentIndex(Controller()->index(i, column), QItemSelectionModel::NoUpdate);
      try {
        SetSelectedCellsValue(Grid.get(), &Db, any[i]);
      } catch (const EConvertError&) {
        for (int k = 0; k < batch && i + k < cFewer; ++k)
          batchRefused[size_t(i + k)][size_t(c)] = 2;
      }
    }
  for (qsizetype c = 0; c < cTypes.size(); ++c) {
    const QStringList stored = Stored(QStringLiteral("t"), int(c)).mid(0, cFewer);
    const QStringList engine = Literals.Forms(cTypes[c], false, batched);
    const QStringList before = Literals.Forms(cTypes[c], false, any.mid(0, cFewer));
    for (int i = 0; i < cFewer; ++i) {
      const bool refusal = batchRefused[size_t(i)][size_t(c)] != 0;
      Count("set cells", refusal);
      // A refused value leaves the cells as they were.
      if (refusal)
        EXPECT_TRUE(Right(stored[i], before[i], any[i], int(c), true, refused[size_t(i)][size_t(c)]))
            << Trace("set cells (refused, kept)", batched[i], int(c)) << ": " << stored[i].toStdString();
      else
        EXPECT_TRUE(Right(stored[i], engine[i], batched[i], int(c), true, false))
            << Trace("set cells", batched[i], int(c)) << ": stored " << stored[i].toStdString() << ", the engine "
            << engine[i].toStdString();
    }
  }
  ExpectSomeTaken("set cells");
}

// The record editor's boxes: a key typed at the end of a stored text changes nothing else of it (a
// text the box cannot show whole is not edited), and a value typed whole into a number, date or time
// box is stored as the grid's cell stores it, or refused.
TEST_F(StoredValuesRandomTest, RecordEditorBoxesChangeOnlyWhatIsTyped) {
  TRandomTexts random(Seed);
  QStringList texts;
  for (int i = 0; i < cFewer; ++i)
    texts << random.Next(true);
  Db.Execute(QStringLiteral("begin"));
  for (int i = 0; i < cFewer; ++i) {
    QStringList values;
    for (qsizetype c = 0; c < cTypes.size(); ++c)
      values << QStringLiteral("cast(x'%1' as text)").arg(QString::fromLatin1(TEngineForms::Utf8(texts[i]).toHex()));
    Db.Execute(QStringLiteral("insert into t values (%1, %2)").arg(i).arg(values.join(u',')));
  }
  Db.Execute(QStringLiteral("commit"));
  Table.Refresh();
  TDataSource source;
  source.SetDataSet(&Table);
  std::vector<std::unique_ptr<QWidget>> boxes(size_t(cTypes.size()));
  for (qsizetype c = 0; c < cTypes.size(); ++c) {
    const QString name = QStringLiteral("c%1").arg(c);
    const TFieldType type = TypeOf(int(c));
    if (IsTextFieldType(type)) {
      auto* rich = new TDroqDBRichEdit;
      rich->SetDataSource(&source);
      rich->SetDataField(name);
      boxes[size_t(c)].reset(rich);
    } else if (IsDateTimeType(type) || IsNumericType(type)) {
      auto* box = IsDateTimeType(type) ? new TDroqDBDateEdit : new TDroqDBTextEdit;
      box->SetDataSource(&source);
      box->SetDataField(name);
      boxes[size_t(c)].reset(box);
    }
  }
  const QStringList typed = [&] {
    QStringList list;
    for (int i = 0; i < cFewer; ++i)
      list << random.Next(true);
    return list;
  }();
  std::map<int, QStringList> before;
  for (qsizetype c = 0; c < cTypes.size(); ++c)
    before[int(c)] = Stored(QStringLiteral("t"), int(c));
  std::vector<std::vector<char>> refused(size_t(cFewer), std::vector<char>(size_t(cTypes.size()), 0));
  Table.First();
  for (int i = 0; i < cFewer; ++i, Table.Next()) {
    for (qsizetype c = 0; c < cTypes.size(); ++c) {
      if (auto* rich = qobject_cast<TDroqDBRichEdit*>(boxes[size_t(c)].get())) {
        if (!rich->Whole()) {
          refused[size_t(i)][size_t(c)] = 1;
          continue;
        }
        rich->moveCursor(QTextCursor::End);
        rich->insertPlainText(QStringLiteral("x"));
      } else if (auto* box = qobject_cast<TDroqDBTextEdit*>(boxes[size_t(c)].get())) {
        box->setText(typed[i]);
        emit box->textEdited(typed[i]);
        if (box->Pending()) {
          refused[size_t(i)][size_t(c)] = 1;
          box->setText(QString());
          emit box->textEdited(QString());
        }
      }
    }
    if (Table.State() == dsEdit)
      Table.Post();
  }
  for (qsizetype c = 0; c < cTypes.size(); ++c) {
    if (!boxes[size_t(c)])
      continue;
    const bool text = qobject_cast<TDroqDBRichEdit*>(boxes[size_t(c)].get()) != nullptr;
    const QStringList stored = Stored(QStringLiteral("t"), int(c));
    QStringList written;
    for (int i = 0; i < cFewer; ++i)
      written << (text ? texts[i] + u'x' : typed[i]);
    const QStringList engine = Literals.Forms(cTypes[c], false, written);
    for (int i = 0; i < cFewer; ++i) {
      const bool refusal = refused[size_t(i)][size_t(c)] != 0;
      Count(text ? "record editor text" : "record editor box", refusal);
      if (refusal && text)
        EXPECT_EQ(stored[i], before[int(c)][i]) << Trace("record editor (not editable)", texts[i], int(c));
      else
        EXPECT_TRUE(Right(stored[i], engine[i], written[i], int(c), true, refusal))
            << Trace("record editor", written[i], int(c)) << ": stored " << stored[i].toStdString()
            << ", the engine " << engine[i].toStdString();
    }
  }
  ExpectSomeTaken("record editor text");
  ExpectSomeTaken("record editor box");
}

// STRICT columns: the engine refuses what a column cannot hold; the grid's cell editor stores the
// engine's form or says why not, and a paste holding one refused value stores nothing.
TEST_F(StoredValuesRandomTest, StrictColumnsStoreTheEnginesFormOrRefuse) {
  TRandomTexts random(Seed);
  QStringList texts;
  for (int i = 0; i < cFewer * 2; ++i)
    texts << random.Next(true);
  TDLTable strict;
  strict.SetDatabase(&Db);
  strict.SetTableName(QStringLiteral("s"));
  strict.Open();
  // One row per text and column, so that a refusal keeps nothing else out.
  std::map<std::pair<int, qsizetype>, bool> taken;
  Db.Execute(QStringLiteral("begin"));
  int key = 0;
  for (qsizetype c = 0; c < cStrictTypes.size(); ++c)
    for (qsizetype i = 0; i < texts.size(); ++i, ++key) {
      strict.Append();
      try {
        strict.FieldByName(QStringLiteral("k"))->SetAsLargeInt(key);
        strict.FieldByName(QStringLiteral("c%1").arg(c))->SetText(texts[i]);
        strict.Post();
        taken[{key, c}] = true;
      } catch (const Exception&) {
        strict.Cancel();
        taken[{key, c}] = false;
      }
    }
  Db.Execute(QStringLiteral("commit"));
  key = 0;
  for (qsizetype c = 0; c < cStrictTypes.size(); ++c) {
    const QStringList engine = Literals.Forms(cStrictTypes[c], true, texts);
    std::map<int, QString> values;
    for (const QString& row : FileColumn(Db.GetFileName(),
                                         QStringLiteral("select k || '=' || typeof(c%1) || ':' || hex(c%1) from s").arg(c)))
      values[row.section(u'=', 0, 0).toInt()] = row.section(u'=', 1);
    for (qsizetype i = 0; i < texts.size(); ++i, ++key) {
      const bool stored = taken[{key, c}];
      Count("strict cell editor", !stored);
      if (!stored)
        continue;
      const QString value = values[key];
      // A text goes into a binary field as its UTF-8 bytes; an emptied cell of a field that is no
      // text field is NULL.
      const bool emptied = texts[i].isEmpty() && value == QLatin1String("null:");
      const bool bytes = IsBinaryFieldType(strict.FieldByName(QStringLiteral("c%1").arg(c))->DataType()) &&
                         value == QStringLiteral("blob:") + QString::fromLatin1(texts[i].toUtf8().toHex().toUpper());
      EXPECT_TRUE(value == engine[i] || emptied || bytes)
          << "strict cell editor (seed " << Seed << "): '" << texts[i].toStdString() << "' ("
          << texts[i].toUtf8().toHex().toStdString() << ") into " << cStrictTypes[c].toStdString() << ": stored "
          << value.toStdString() << ", the engine " << engine[i].toStdString();
    }
  }
  ExpectSomeTaken("strict cell editor");

  // A paste into the STRICT table with a text its integer column refuses stores none of its rows.
  TDroqDBGrid grid;
  TDataSource source;
  source.SetDataSet(&strict);
  grid.SetDataSource(&source);
  grid.show();
  ASSERT_TRUE(WaitFor([&grid] { return grid.View()->ColumnCount() > 0; }));
  const QString rows = FileColumn(Db.GetFileName(), QStringLiteral("select count(*) from s")).value(0);
  QGuiApplication::clipboard()->setText(QStringLiteral("c0,c3\r\n1,one\r\nword,two\r\n"));
  EXPECT_ANY_THROW(grid.PasteData(0, false));
  EXPECT_EQ(FileColumn(Db.GetFileName(), QStringLiteral("select count(*) from s")).value(0), rows);
}

} // namespace

namespace {

// Random values of every storage class as SQL literals: texts of the sweep, integers of all sizes,
// reals of all exponents (infinities and -0.0 among them), blobs with NULs (the empty one too), NULL.
class TRandomLiterals {
public:
  explicit TRandomLiterals(unsigned Seed) : FTexts(Seed), FRandom(Seed + 1) {}
  QString Next() {
    switch (FTexts.Pick(8)) {
    case 0:
      return QStringLiteral("cast(x'%1' as text)").arg(QString::fromLatin1(TEngineForms::Utf8(FTexts.Next(true)).toHex()));
    case 1:
      return FTexts.Pick(3) == 0 ? QStringLiteral("''") : QStringLiteral("'%1'").arg(FTexts.Pick(1000));
    case 2: {
      const qint64 value = qint64(FRandom() >> FTexts.Pick(64));
      return value == std::numeric_limits<qint64>::min() ? QStringLiteral("(-9223372036854775807 - 1)")
                                                          : QString::number(value);
    }
    case 3:
    case 4: {
      double value = 0;
      do {
        const quint64 bits = FRandom();
        std::memcpy(&value, &bits, sizeof value);
      } while (std::isnan(value));
      if (FTexts.Pick(20) == 0)
        value = FTexts.Pick(2) ? -0.0 : std::numeric_limits<double>::infinity();
      else if (FTexts.Pick(4) == 0)
        value = double(qint64(FRandom() >> 20)); // a whole real
      return QString::fromStdString(FloatSQLLiteral(value));
    }
    case 5:
    case 6: {
      QByteArray bytes;
      const int length = FTexts.Pick(9);
      for (int i = 0; i < length; ++i)
        bytes += char(FTexts.Pick(3) == 0 ? 0 : FTexts.Pick(256));
      return QStringLiteral("x'%1'").arg(QString::fromLatin1(bytes.toHex()));
    }
    default:
      return QStringLiteral("null");
    }
  }

private:
  TRandomTexts FTexts;
  std::mt19937_64 FRandom;
};

} // namespace

// Copy Records (every row selected, every column) and a paste into a second table of the same declared
// types: every value comes back with the storage class and the bytes it was stored with (typeof and
// hex through a second connection), whatever its column declares. The paste takes the JSON DATASET;
// a receiver that finds only the CSV BINARY QUOTED gets the same values; a STRICT table's rows go
// into a STRICT table (a literal its column refuses is left NULL in the source).
TEST_F(StoredValuesRandomTest, CopiedRowsPasteBackAsStored) {
  TRandomLiterals random(Seed);
  Db.Execute(CreateTable(QStringLiteral("s2"), cStrictTypes, true));
  Db.Execute(QStringLiteral("begin"));
  for (int i = 0; i < cValues; ++i) {
    QStringList values;
    for (qsizetype c = 0; c < cTypes.size(); ++c)
      values << random.Next();
    Db.Execute(QStringLiteral("insert into src values (%1, %2)").arg(i).arg(values.join(u',')));
    Db.Execute(QStringLiteral("insert into s(k) values (%1)").arg(i));
    for (qsizetype c = 0; c < cStrictTypes.size(); ++c)
      try {
        Db.Execute(QStringLiteral("update s set c%1 = %2 where k = %3").arg(c).arg(random.Next()).arg(i));
      } catch (const Exception&) {
      }
  }
  Db.Execute(QStringLiteral("commit"));
  TDLTable strict;
  strict.SetDatabase(&Db);
  strict.SetTableName(QStringLiteral("s2"));
  strict.Open();
  const struct {
    const char* Road;
    uint Form; // 0: every form the copy places
    const char* From;
    const char* Into;
    TDLTable* Dest;
    const QStringList* Types;
  } roads[] = {{"copy + paste", 0, "src", "t", &Table, &cTypes},
               {"copy + paste CSV BINARY QUOTED", CSVBinaryQuotedClipboardFormat(), "src", "t", &Table, &cTypes},
               {"copy + paste STRICT", 0, "s", "s2", &strict, &cStrictTypes}};
  for (const auto& road : roads) {
    Empty(QString::fromLatin1(road.Into));
    road.Dest->Refresh();
    TDLTable source;
    source.SetDatabase(&Db);
    source.SetTableName(QString::fromLatin1(road.From));
    source.Open();
    Show(&source);
    Rows()->SelectAllRows();
    Rows()->CopySelection(0);
    if (road.Form != 0)
      KeepOnlyClipboardForm(road.Form);
    Show(road.Dest);
    bool refused = false;
    try {
      Rows()->PasteData(0, false);
    } catch (const Exception& error) {
      refused = true;
      ADD_FAILURE() << road.Road << " (seed " << Seed << ") refused: " << error.Message().toStdString();
    }
    for (qsizetype c = 0; c < road.Types->size(); ++c) {
      const QStringList copied = Stored(QString::fromLatin1(road.From), int(c));
      const QStringList pasted = Stored(QString::fromLatin1(road.Into), int(c));
      ASSERT_EQ(pasted.size(), refused ? 0 : copied.size()) << road.Road;
      for (qsizetype i = 0; i < pasted.size(); ++i) {
        Count(road.Road, false);
        EXPECT_EQ(pasted[i].toStdString(), copied[i].toStdString())
            << road.Road << " (seed " << Seed << ") row " << i << " into " << (*road.Types)[c].toStdString();
      }
    }
    ExpectSomeTaken(road.Road);
  }
  Show(&Table);
}
