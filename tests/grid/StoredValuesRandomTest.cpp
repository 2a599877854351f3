// A randomized comparison with a fixed seed: random texts (number shapes of every kind, words, NUL
// characters, marks and surrogates, empty texts) go into a column of each affinity through the paste,
// a cell edit, set cells and the text import, and each stored value must be what the engine stores for
// the same text (typeof and hex, read through a second connection). Bounded so that it runs in CI.

#include "ClipTools.h"
#include "DBGrid.h"
#include "Data.QuoteTools.h"
#include "Data.TextImport.h"
#include "GridFixtures.h"
#include "GridTools.h"
#include "SQLite3.Table.h"
#include "StoredValueCheck.h"
#include "System.Exceptions.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <random>

namespace {

constexpr unsigned cSeed = 20261218;
constexpr int cValues = 120;

// The declared types compared; the grid reads BOOLEAN and DATE as Boolean and date fields.
const QStringList cTypes = {"integer", "real", "numeric", "text", "blob", "", "boolean", "date"};

class TRandomTexts {
public:
  explicit TRandomTexts(unsigned Seed) : FRandom(Seed) {}

  // ClipboardSafe: only texts that UTF-8 can carry (no lone surrogate).
  QString Next(bool ClipboardSafe) {
    switch (Pick(10)) {
    case 0:
      return Integer();
    case 1:
      return Decimal();
    case 2:
      return Decimal() + (Pick(2) ? u'e' : u'E') + Sign() + QString::number(Pick(400));
    case 3: {
      static const char* const words[] = {"NaN", "nan", "inf", "-inf", "Infinity", "0x1A", "1e", ".", "-", "+",
                                          "1..2", "1e+", "--1", "1 2", " 12", "12 ", "\t3", "0e0", "00", "-0"};
      return QString::fromLatin1(words[Pick(std::size(words))]);
    }
    case 4:
      return QString();
    case 5:
      return Digits(19 + Pick(4)); // beyond 64 bits, or near the end of it
    default:
      return Text(ClipboardSafe);
    }
  }

private:
  int Pick(size_t Count) { return int(std::uniform_int_distribution<size_t>(0, Count - 1)(FRandom)); }
  QString Sign() { return Pick(3) == 0 ? QStringLiteral("-") : Pick(4) == 0 ? QStringLiteral("+") : QString(); }
  QString Digits(int Count) {
    QString digits;
    for (int i = 0; i < Count; ++i)
      digits += QChar(u'0' + Pick(10));
    return digits;
  }
  QString Integer() { return Sign() + Digits(1 + Pick(19)); }
  QString Decimal() {
    const int shape = Pick(4);
    if (shape == 0)
      return Sign() + u'.' + Digits(1 + Pick(6));
    if (shape == 1)
      return Sign() + Digits(1 + Pick(6)) + u'.';
    return Sign() + Digits(1 + Pick(8)) + u'.' + Digits(1 + Pick(shape == 2 ? 3 : 20));
  }
  QString Text(bool ClipboardSafe) {
    // U+FFFE and U+FFFF are left out: the engine reads them back as U+FFFD, so that a row holding
    // one cannot be matched for an update.
    static const char16_t pieces[] = {u'a', u'Z', u' ', u'\'', u'"', u',', u';', 0xE9, 0x4E2D, 0xFEFF, 0xFFFD, 0};
    QString text;
    const int length = 1 + Pick(8);
    for (int i = 0; i < length; ++i) {
      const int kind = Pick(std::size(pieces) + 3);
      if (kind < int(std::size(pieces)))
        text += QChar(pieces[kind]);
      else if (kind == int(std::size(pieces)))
        text += QStringLiteral("\U0001F600");
      else if (kind == int(std::size(pieces)) + 1 && !ClipboardSafe)
        text += QChar(char16_t(Pick(2) ? 0xD800 + Pick(0x400) : 0xDC00 + Pick(0x400)));
      else
        text += Digits(1 + Pick(3));
    }
    return text;
  }

  std::mt19937 FRandom;
};

class StoredValuesRandomTest : public GridTest {
protected:
  void SetUp() override {
    GridTest::SetUp();
    ClipToolsModuleStart();
    Grid = std::make_unique<TDroqDBGrid>();
    Grid->resize(800, 600);
    QStringList columns;
    for (qsizetype i = 0; i < cTypes.size(); ++i)
      columns << QStringLiteral("c%1 %2").arg(i).arg(cTypes[i]);
    Db.Execute(QStringLiteral("create table t(k integer primary key, %1)").arg(columns.join(QStringLiteral(", "))));
    Table.SetDatabase(&Db);
    Table.SetTableName(QStringLiteral("t"));
    Table.Open();
    Show(&Table);
  }
  TDroqDBGrid* Rows() const { return static_cast<TDroqDBGrid*>(Grid.get()); }
  QStringList Stored(int Column) {
    return FileColumn(Db.GetFileName(), QStringLiteral("select typeof(c%1) || ':' || hex(c%1) from t order by k").arg(Column));
  }
  // Each column's stored values against the engine's forms of the texts.
  void Compare(const QStringList& Texts, const char* Path) {
    for (qsizetype c = 0; c < cTypes.size(); ++c) {
      const QStringList stored = Stored(int(c));
      const QStringList expected = Engine.Texts(cTypes[c], Texts);
      ASSERT_EQ(stored.size(), expected.size()) << Path;
      for (qsizetype i = 0; i < Texts.size(); ++i)
        EXPECT_EQ(stored[i].toStdString(), expected[i].toStdString())
            << Path << ": '" << Texts[i].toStdString() << "' (" << QString::fromLatin1(Texts[i].toUtf8().toHex()).toStdString()
            << ") into " << cTypes[c].toStdString();
    }
  }
  // The same where a field took the text; where it refused it, nothing was written. Two rules of
  // the grid's fields stand beside the engine's: an empty text into a field that is no text field is
  // NULL (an emptied cell), and a text into a binary field is its UTF-8 bytes.
  void CompareAccepted(const QStringList& Texts, const std::vector<std::vector<char>>& Refused, const char* Path) {
    for (qsizetype c = 0; c < cTypes.size(); ++c) {
      const QStringList stored = Stored(int(c));
      const QStringList expected = Engine.Texts(cTypes[c], Texts);
      const TFieldType type = Table.FieldByName(QStringLiteral("c%1").arg(c))->DataType();
      ASSERT_EQ(stored.size(), expected.size()) << Path;
      for (qsizetype i = 0; i < Texts.size(); ++i) {
        std::string want = expected[i].toStdString();
        if (Refused[size_t(i)][size_t(c)])
          want = "null:";
        else if (IsBinaryFieldType(type))
          want = "blob:" + Texts[i].toUtf8().toHex().toUpper().toStdString();
        else if (Texts[i].isEmpty() && !IsTextFieldType(type))
          want = "null:";
        EXPECT_EQ(stored[i].toStdString(), want)
            << Path << ": '" << Texts[i].toStdString() << "' ("
            << QString::fromLatin1(Texts[i].toUtf8().toHex()).toStdString() << ") into " << cTypes[c].toStdString();
      }
    }
  }
  void Empty() {
    Db.Execute(QStringLiteral("delete from t"));
    Table.Refresh();
  }
  // The text form of a column set to Text in every column, one row per text.
  static QString Csv(const QStringList& Texts) {
    QStringList names;
    for (qsizetype c = 0; c < cTypes.size(); ++c)
      names << QStringLiteral("c%1").arg(c);
    QString text = names.join(u',') + QStringLiteral("\r\n");
    for (const QString& value : Texts) {
      const QString quoted = u'"' + QString(value).replace(u'"', QStringLiteral("\"\"")) + u'"';
      QStringList row;
      for (qsizetype c = 0; c < cTypes.size(); ++c)
        row << quoted;
      text += row.join(u',') + QStringLiteral("\r\n");
    }
    return text;
  }

  TDLTable Table;
  TEngineForms Engine;
};

TEST_F(StoredValuesRandomTest, EveryPathStoresWhatTheEngineStoresForTheSameText) {
  TRandomTexts random(cSeed);
  QStringList safe, any;
  for (int i = 0; i < cValues; ++i) {
    safe << random.Next(true);
    any << random.Next(false);
  }

  // The paste of a text from the clipboard (UTF-8 text/plain).
  QGuiApplication::clipboard()->setText(Csv(safe));
  Rows()->PasteData(0, false);
  Compare(safe, "paste");

  // The text import into the table.
  Empty();
  {
    QByteArray bytes = Csv(safe).toUtf8();
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    TTextImporter importer;
    importer.SetOnSQLCallback([this](const QString& SQL, TParams& Params) { Db.Execute(SQL, &Params); });
    importer.SQLImport(&Table, &stream, TQualifiedName::Parse(QStringLiteral("t")), u',', u'.', TEncoding::UTF8(),
                       true);
  }
  Compare(safe, "import");

  // Cell edits: each text typed into every column of a new row. A field may refuse a text it cannot
  // hold (a word into a number field): the value is then not written (NULL), never changed.
  Empty();
  std::vector<std::vector<char>> refused(size_t(any.size()), std::vector<char>(size_t(cTypes.size()), 0));
  for (qsizetype i = 0; i < any.size(); ++i) {
    Table.Append();
    for (qsizetype c = 0; c < cTypes.size(); ++c) {
      try {
        Table.FieldByName(QStringLiteral("c%1").arg(c))->SetAsString(any[i]);
      } catch (const EConvertError&) {
        refused[size_t(i)][size_t(c)] = 1;
      }
    }
    Table.Post();
  }
  CompareAccepted(any, refused, "cell edit");

  // Set cells: one text into one cell at a time.
  Table.Refresh();
  for (auto& row : refused)
    std::fill(row.begin(), row.end(), 0);
  Db.Execute(QStringLiteral("update t set %1").arg([] {
    QStringList sets;
    for (qsizetype c = 0; c < cTypes.size(); ++c)
      sets << QStringLiteral("c%1 = null").arg(c);
    return sets.join(QStringLiteral(", "));
  }()));
  Table.Refresh();
  for (qsizetype i = 0; i < any.size(); ++i)
    for (qsizetype c = 0; c < cTypes.size(); ++c) {
      const QModelIndex cell = Controller()->index(int(i), ColumnOf(QStringLiteral("c%1").arg(c)));
      View()->selectionModel()->select(QItemSelection(cell, cell), QItemSelectionModel::ClearAndSelect);
      View()->selectionModel()->setCurrentIndex(cell, QItemSelectionModel::NoUpdate);
      try {
        SetSelectedCellsValue(Grid.get(), &Db, any[i]);
      } catch (const EConvertError&) {
        refused[size_t(i)][size_t(c)] = 1;
      }
    }
  CompareAccepted(any, refused, "set cells");
}

} // namespace
