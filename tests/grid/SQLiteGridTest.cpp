// The SQLite grid over a real database and its schema model: which cells are foreign-key cells, the
// parent-row picker (offscreen), the value editor each cell opens, and the alignment and decimals the
// user chose.

#include "SQLiteDBGrid.h"

#include "BlobView.h"
#include "Button.h"
#include "Data.Fields.h"
#include "Data.MemDataSet.h"
#include "GridFixtures.h"
#include "ImageView.h"
#include "MemoView.h"
#include "MetadataList.h"
#include "SQLite3.Metadata.h"
#include "SQLite3.Query.h"
#include "SQLite3.SQLDataSet.h"
#include "TableValueSelector.h"
#include "TestEngine.h"

#include <QBuffer>
#include <QImage>

namespace {

// The result is empty when Qt has no writer for Format.
QByteArray Picture(const char* Format) {
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, Format);
  return bytes;
}

// Gives an SQLite blob literal: the bytes 0A FF become x'0aff'.
QString Blob(const QByteArray& Bytes) { return QStringLiteral("x'%1'").arg(QString::fromLatin1(Bytes.toHex())); }

// Builds a database file, opens it through a TMetadataList and gives the grid that list, so that
// the grid can look up foreign keys in the schema. Ds runs on the database of the same metadata. A
// test calls Open first, since Field, ColumnOf and Properties need an open query and, for the last
// two, the grid's columns.
class SQLiteGridTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    TSQLite3Driver* driver = ProcessEngine();
    ASSERT_TRUE(driver->DriverLoaded());
    // The tables are made over a connection of their own, before the list opens the file.
    TDLSQLiteDatabase maker;
    maker.SetSQLite3Driver(driver);
    maker.SetFileName(File());
    maker.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
    // Table c holds the kinds of key that matter: pid names its parent column, pk leaves it out,
    // and x with y form one key of two columns. In the quoted names a doubled quote stands for
    // one, so the parent of t.k is a table whose name contains quotes, a semicolon and a comment
    // mark, and its key column is a"b].
    maker.Execute(
        QStringLiteral("create table p(id integer primary key, name text);"
                       "insert into p values (1, 'one'), (2, 'two'), (3, 'three');"
                       "create table q(x integer, y integer, primary key(x, y));"
                       "insert into q values (1, 1);"
                       "create table c(id integer primary key, pid integer references p(id), pk integer references p,"
                       " x integer, y integer, t text, b blob, foreign key (x, y) references q(x, y));"
                       "insert into c values (1, 2, 2, 1, 1, 'hello', null);"
                       "create table \"\"\"x\"\" = 0; DELETE FROM t; --\"\"\"(\"a\"\"b]\" text primary key);"
                       "insert into \"\"\"x\"\" = 0; DELETE FROM t; --\"\"\" values ('k1'), ('k2');"
                       "create table t(id integer primary key, k text references \"\"\"x\"\" = 0; DELETE FROM t; "
                       "--\"\"\"(\"a\"\"b]\"));"
                       "insert into t values (1, 'k1'), (2, 'k1');"));
    List = std::make_unique<TMetadataList>();
    List->OpenDatabase(File(), QStringLiteral("grid"), false, QByteArray());
    Ds.SetDatabase(List->CurrentMetadata()->Database());
    Grid = std::make_unique<TSQLiteDBGrid>();
    Grid->resize(800, 400);
    Grid->SetMetadataList(List.get());
  }
  void TearDown() override {
    // The grid goes first because it was given both the list and the source over Ds. Ds took its
    // database from the list's metadata, so it is closed before the list is released.
    Grid.reset();
    Ds.Close();
    List.reset();
  }

  QString File() const { return FDir.filePath(QStringLiteral("keys.db")); }
  void Open(const QString& SQL) {
    // Closing first lets one test open several queries in turn.
    Ds.Close();
    Ds.SetSQLStr(SQL);
    Ds.Open();
    Source.SetDataSet(&Ds);
    Grid->SetDataSource(&Source);
    Grid->show();
    // The columns may not be there at once after show, and the helpers below need them.
    ASSERT_TRUE(WaitFor([this] { return Grid->View()->ColumnCount() > 0; }));
  }
  TField* Field(const char* Name) { return Ds.FieldByName(QString::fromUtf8(Name)); }
  int ColumnOf(const QString& Name) const {
    for (int i = 0; i < Grid->View()->ColumnCount(); ++i)
      if (Grid->View()->Columns(i)->FieldName() == Name)
        return i;
    // No column shows that field.
    return -1;
  }
  // Looks at row 0 only, so the query needs a row and Name must be a column on show.
  TGridEditProperties* Properties(const char* Name) {
    return Grid->CellProperties(0, ColumnOf(QString::fromUtf8(Name)));
  }
  // Also used to read a single number, not just a count; text that is no number gives 0.
  qint64 Count(const QString& SQL) { return Ds.Database()->GetStringValue(SQL).toLongLong(); }

  QTemporaryDir FDir;
  std::unique_ptr<TMetadataList> List;
  TDLSQLDataSet Ds;
  TDataSource Source;
  std::unique_ptr<TSQLiteDBGrid> Grid;
};

// Answers the picker: moves to the row holding Pick (when valid) and presses OK, or Cancel.
struct TPick {
  // The key value of the row the picker stood on when it opened, read before Pick moves it.
  QVariant Focused;
  QString Caption;
  bool ReadOnly = false;
};
// Call this before EditFieldValue, which does not return until the picker is closed. Seen is held
// by reference and must live until then, while Pick and Ok are copied.
void AnswerPicker(TPick& Seen, const QVariant& Pick, bool Ok) {
  WhenModal([&Seen, Pick, Ok](QWidget* Modal) {
    auto* form = qobject_cast<TfrmTableValueSelector*>(Modal);
    // Any other dialog is closed so that the waiting call returns; Seen then keeps what it had and
    // the test's checks on it fail.
    if (!form) {
      Modal->close();
      return;
    }
    Seen.Focused = form->Query()->FieldByName(form->FieldName())->Value();
    Seen.Caption = form->Caption();
    Seen.ReadOnly = !form->Query()->CanModify();
    // An invalid Pick leaves the picker on its opening row, so OK confirms the current value.
    if (Pick.isValid()) {
      EXPECT_TRUE(form->Query()->Locate(form->FieldName(), Pick, 0));
    }
    (Ok ? form->OKButton() : form->CancelButton())->click();
  });
}

} // namespace

TEST_F(SQLiteGridTest, OnlyOneColumnKeysOfOneTableAreKeyFields) {
  struct TCase {
    const char* SQL;
    const char* Field;
    bool Key;
  };
  // The alias case shows that the key is found by the column's origin, not by the name on show. In
  // the join, pid is not a key field even though the same column is one in a query on c alone.
  const TCase cases[] = {
      {"select * from c", "pid", true},
      {"select * from c", "pk", true}, // written without parent columns
      {"select * from c", "x", false}, // first column of a two-column key
      {"select * from c", "t", false},
      {"select pid as parent, t from c", "parent", true},
      {"select c.pid, p.name from c join p on p.id = c.pid", "pid", false},
  };
  for (const TCase& c : cases) {
    Open(QString::fromLatin1(c.SQL));
    EXPECT_EQ(Grid->IsForeignKeyField(Field(c.Field)), c.Key) << c.SQL << " " << c.Field;
    EXPECT_TRUE(Grid->ForeignKeysInitialized());
  }
  // A key column edits with the number editor that carries the ellipsis; a plain number does not.
  Open(QStringLiteral("select * from c"));
  Grid->SetShowEditButtons(true);
  EXPECT_TRUE(Properties("pid")->HasButton());
  EXPECT_FALSE(Properties("id")->HasButton());
  EXPECT_TRUE(Properties("t")->HasButton());
  // The text column's button depends on this setting.
  Grid->SetShowEditButtons(false);
  EXPECT_FALSE(Properties("t")->HasButton());
}

TEST_F(SQLiteGridTest, ThePickerPutsTheChosenParentValueIntoTheRow) {
  Open(QStringLiteral("select * from c"));
  TPick seen;
  // The row holds 2, so the picker must open on 2 and then move to 3.
  AnswerPicker(seen, 3, true);
  Grid->EditFieldValue(Field("pid"));
  EXPECT_EQ(seen.Focused.toLongLong(), 2);
  EXPECT_EQ(seen.Caption, QStringLiteral("Select foreign key p.id"));
  EXPECT_TRUE(seen.ReadOnly);
  // The choice only puts the row in edit state; the table changes when Post is called, which the
  // query below confirms.
  EXPECT_EQ(Ds.State(), dsEdit);
  EXPECT_EQ(Field("pid")->Value().toLongLong(), 3);
  Ds.Post();
  EXPECT_EQ(Count(QStringLiteral("select pid from c")), 3);

  // A key written without parent columns picks from the parent's primary key.
  AnswerPicker(seen, 1, true);
  Grid->EditFieldValue(Field("pk"));
  EXPECT_EQ(seen.Caption, QStringLiteral("Select foreign key p.id"));
  EXPECT_EQ(Field("pk")->Value().toLongLong(), 1);
  // Drops the unposted change to pk.
  Ds.Cancel();
}

TEST_F(SQLiteGridTest, CancelOrTheSameRowChangesNothing) {
  Open(QStringLiteral("select * from c"));
  struct TCase {
    const char* Name;
    QVariant Pick;
    bool Ok;
  };
  // The second case presses OK without moving, so the value chosen is the 2 already there. The row
  // must not enter edit state for that, just as it must not after Cancel.
  const TCase cases[] = {{"cancel", 3, false}, {"same row", QVariant(), true}};
  for (const TCase& c : cases) {
    TPick seen;
    AnswerPicker(seen, c.Pick, c.Ok);
    Grid->EditFieldValue(Field("pid"));
    EXPECT_EQ(seen.Focused.toLongLong(), 2) << c.Name;
    EXPECT_EQ(Ds.State(), dsBrowse) << c.Name;
    EXPECT_EQ(Field("pid")->Value().toLongLong(), 2) << c.Name;
  }
}

TEST_F(SQLiteGridTest, NamesFromTheSchemaAreQuotedAndValuesLookedUp) {
  Open(QStringLiteral("select * from t"));
  ASSERT_TRUE(Grid->IsForeignKeyField(Field("k")));
  TPick seen;
  // The key is text here, so the current value k1 has to be found as a string.
  AnswerPicker(seen, QStringLiteral("k2"), true);
  Grid->EditFieldValue(Field("k"));
  EXPECT_EQ(seen.Focused.toString(), QStringLiteral("k1"));
  EXPECT_EQ(Field("k")->AsString(), QStringLiteral("k2"));
  Ds.Post();
  // The parent's name contains a delete on t, so the counts show that it was used purely as a
  // name: t keeps both rows, only the edited one now has k2, and the parent table keeps its two.
  EXPECT_EQ(Count(QStringLiteral("select count(*) from t")), 2);
  EXPECT_EQ(Count(QStringLiteral("select count(*) from t where k = 'k2'")), 1);
  EXPECT_EQ(Count(QStringLiteral("select count(*) from \"\"\"x\"\" = 0; DELETE FROM t; --\"\"\"")), 2);
}

TEST_F(SQLiteGridTest, EachValueOpensTheEditorOfItsKind) {
  struct TCase {
    const char* Name;
    QString Value;
    const QMetaObject* Editor;
  };
  // Blobs are told apart by their content: PNG bytes open the image view, while plain text and
  // TIFF bytes open the blob view.
  const TCase cases[] = {
      {"text", QStringLiteral("'hello'"), &TfrmMemoView::staticMetaObject},
      {"png", Blob(Picture("PNG")), &TfrmImageView::staticMetaObject},
      {"text bytes", Blob("plain text"), &TfrmBlobView::staticMetaObject},
      {"tiff", Blob(Picture("TIFF")), &TfrmBlobView::staticMetaObject},
  };
  for (const TCase& c : cases) {
    Ds.Close();
    // Both columns are cleared and one is set. A value that starts with an apostrophe, such as
    // 'hello', goes to t; a blob literal starts with x and goes to b.
    Ds.Database()->Execute(QStringLiteral("update c set t = null, b = null; update c set %1 = %2")
                               .arg(QLatin1String(c.Value.startsWith(u'\'') ? "t" : "b"), c.Value));
    Open(QStringLiteral("select * from c"));
    // Stays null when no dialog appears, which the comparison then reports as "none".
    const QMetaObject* shown = nullptr;
    WhenModal([&shown](QWidget* Modal) {
      shown = Modal->metaObject();
      Modal->close();
    });
    Grid->EditFieldValue(Field(c.Value.startsWith(u'\'') ? "t" : "b"));
    EXPECT_EQ(shown, c.Editor) << c.Name << " " << (shown ? shown->className() : "none");
    // Leaves any edit the dialog began, so that the next case starts clean.
    Ds.Cancel();
  }

  // A graphic field is a picture whatever it holds.
  TDLMemDataSet memory;
  memory.CreateField(ftGraphic, QStringLiteral("g"));
  memory.Open();
  // The new record's picture is still empty, so only the field's type can lead to the image view.
  // The field belongs to a data set that the grid does not show.
  memory.Append();
  const QMetaObject* shown = nullptr;
  WhenModal([&shown](QWidget* Modal) {
    shown = Modal->metaObject();
    Modal->close();
  });
  Grid->EditFieldValue(memory.FieldByName(QStringLiteral("g")));
  EXPECT_EQ(shown, &TfrmImageView::staticMetaObject);
}

TEST_F(SQLiteGridTest, AlignmentAndDecimalsFollowTheChoices) {
  Ds.Database()->Execute(QStringLiteral("create table n(i integer, s text, m currency);"
                                        "insert into n values (7, 'seven', 2.5);"));
  Open(QStringLiteral("select * from n"));
  // Masks out the vertical part, so that the horizontal one can be compared alone.
  const auto horz = [this](const char* Name) { return Properties(Name)->Alignment() & Qt::AlignHorizontal_Mask; };
  EXPECT_EQ(horz("i"), Qt::AlignRight);
  EXPECT_EQ(horz("s"), Qt::AlignLeft);
  // Until a choice is made, numbers go right and text left; the choice then holds for both.
  Grid->SetHorzAlignment(taCenter);
  EXPECT_EQ(horz("i"), Qt::AlignHCenter);
  EXPECT_EQ(horz("s"), Qt::AlignHCenter);
  Grid->SetVertAlignment(taBottomJustify);
  EXPECT_EQ(Properties("s")->Alignment() & Qt::AlignVertical_Mask, Qt::AlignBottom);

  auto* money = dynamic_cast<TDLCurrencyField*>(Field("m"));
  ASSERT_NE(money, nullptr);
  // Both scales must reach the editor unchanged, -1 included. The columns are refreshed after each
  // change so that the properties are read anew.
  for (const int scale : {2, -1}) {
    money->SetScale(scale);
    Grid->RefreshColumns();
    ASSERT_EQ(Properties("m")->Kind(), ekCurrency);
    EXPECT_EQ(Properties("m")->Decimals(), scale);
  }
  money->SetScale(2);
  Grid->RefreshColumns();
  // The cell shows 2.5 with two decimals and the currency symbol of the default locale.
  EXPECT_EQ(Grid->CellText(0, ColumnOf(QStringLiteral("m"))), QLocale().toCurrencyString(2.5, QString(), 2));
}
