/*
 * Checks a dataset that presents a list of QObject rows as records, with its fields taken from the
 * row class's properties. Edits travel from field to object on Post, through the property setters,
 * and changes made to the objects or the list in code travel back to the records. Each test gets a
 * fresh list of three rows, with the dataset bound to it but still closed. Settings such as the
 * string size or the editor columns go in before Open, and field values are set between Edit,
 * Append or Insert and Post.
 */
#include "Data.Fields.h"
#include "Data.ObjectDataSet.h"
#include "System.NotifyProperty.h"

#include <QDate>
#include <QPoint>
#include <gtest/gtest.h>

namespace {

class TRow : public TNotifyPropertyChanged {
  Q_OBJECT
  Q_PROPERTY(QString Name READ Name WRITE SetName)
  Q_PROPERTY(int Size READ Size WRITE SetSize)
  Q_PROPERTY(float Ratio READ Ratio WRITE SetRatio)
  Q_PROPERTY(double Price READ Price WRITE SetPrice)
  Q_PROPERTY(QDate Born READ Born WRITE SetBorn)
  Q_PROPERTY(TShape Shape READ Shape WRITE SetShape)
  Q_PROPERTY(bool Active READ Active WRITE SetActive)

public:
  enum TShape { shRound, shSquare };
  // Registers the enumerator names with the meta-object, which is what lets a Shape value be read
  // and written as text such as shRound.
  Q_ENUM(TShape)

  Q_INVOKABLE explicit TRow(QObject* parent = nullptr) : TNotifyPropertyChanged(parent) {}
  // Writes the fields directly, so a name given here is not trimmed and no change is announced.
  TRow(const QString& name, int size) {
    FName = name;
    FSize = size;
  }
  QString Name() const { return FName; }
  // Normalises: no blanks around the name.
  void SetName(const QString& Value) { Set(FName, Value.trimmed(), "Name"); }
  int Size() const { return FSize; }
  void SetSize(int Value) { Set(FSize, Value, "Size"); }
  float Ratio() const { return FRatio; }
  void SetRatio(float Value) { Set(FRatio, Value, "Ratio"); }
  double Price() const { return FPrice; }
  void SetPrice(double Value) { Set(FPrice, Value, "Price"); }
  QDate Born() const { return FBorn; }
  void SetBorn(const QDate& Value) { Set(FBorn, Value, "Born"); }
  TShape Shape() const { return FShape; }
  void SetShape(TShape Value) { Set(FShape, Value, "Shape"); }
  bool Active() const { return FActive; }
  void SetActive(bool Value) { Set(FActive, Value, "Active"); }

private:
  // Compares before it assigns, so writing an equal value announces nothing: SetName with " r1 "
  // on a row named r1 trims to the same text and stops here. The field is stored before the
  // notification goes out, so a listener that reads the property back gets the new value.
  template <class V> void Set(V& field, const V& value, const char* name) {
    if (field == value)
      return;
    field = value;
    NotifyPropertyChanged(QString::fromLatin1(name));
  }
  QString FName;
  int FSize = 0;
  float FRatio = 0;
  double FPrice = 0;
  QDate FBorn = QDate(2000, 1, 1);
  // Not the first enumerator, so a new record that shows shSquare got it from a TRow and not from
  // a zeroed field.
  TShape FShape = shSquare;
  bool FActive = true;
};

// Has a property of a type the dataset has no field for, so a dataset of this class refuses to
// open.
class TOddRow : public TNotifyPropertyChanged {
  Q_OBJECT
  Q_PROPERTY(QPoint Where READ Where WRITE SetWhere)
public:
  Q_INVOKABLE explicit TOddRow(QObject* parent = nullptr) : TNotifyPropertyChanged(parent) {}
  QPoint Where() const { return {}; }
  void SetWhere(const QPoint&) {}
};

// Column settings for TRow. It lists only three of the properties, and the ones left out matter
// too: Born has no entry and ends up hidden.
class TRowViewModel : public TObjectViewModel {
  Q_OBJECT
public:
  Q_INVOKABLE TRowViewModel() {
    // When both are given, ColumnTitle and not Label becomes the field's display label.
    Add<TProperty>(QStringLiteral("Name"), QStringLiteral("Label=Name,ColumnTitle=Row name"));
    Add<TProperty>(QStringLiteral("Size"), QStringLiteral("ColumnVisible=false"));
    Add<TProperty>(QStringLiteral("Price"), QString());
  }
  const QMetaObject* SourceClassType() const override { return &TRow::staticMetaObject; }
};

// A key's columns: a list of names.
class TKeyRow : public TNotifyPropertyChanged {
  Q_OBJECT
  Q_PROPERTY(QStringList Columns READ Columns WRITE SetColumns)
public:
  Q_INVOKABLE explicit TKeyRow(QObject* parent = nullptr) : TNotifyPropertyChanged(parent) {}
  QStringList Columns() const { return FColumns; }
  // Notifies on every call, even when the list is unchanged, unlike the setters of TRow.
  void SetColumns(const QStringList& Value) {
    FColumns = Value;
    NotifyPropertyChanged(QStringLiteral("Columns"));
  }

private:
  QStringList FColumns;
};

class ObjectDataSetTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    DataFieldsModuleStart();
    ObjectEditorModulesStart();
    RegisterObjectViewModel<TRowViewModel>();
  }
  static void TearDownTestSuite() { ObjectEditorModulesStop(); }
  // Gives r1, r2 and r3 the sizes 10, 20 and 30. The dataset stays closed so that a test can still
  // change its settings or empty the list before Open.
  void SetUp() override {
    List = std::make_unique<TDroqObjectList<TRow>>();
    for (int i = 1; i <= 3; ++i)
      List->Add(new TRow(QStringLiteral("r%1").arg(i), i * 10));
    Ds.SetItems(List.get());
  }
  // Reads the list itself, not the dataset, so comparing it with Records shows whether both sides
  // agree.
  QStringList Names() const {
    QStringList names;
    for (int i = 0; i < List->Count(); ++i)
      names.append(List->Items(i)->Name());
    return names;
  }
  // The RecNo and Name of every record, in order.
  QStringList Records() {
    // ReadRecord counts from 0 while RecNo counts from 1, so index 0 gives "1:r1". The fields hold
    // the values of record i only inside the callback, and the current record is the same
    // afterwards.
    QStringList rows;
    for (int i = 0; i < Ds.RecordCount(); ++i)
      Ds.ReadRecord(i, [&] {
        rows.append(Ds.FieldByName(QStringLiteral("RecNo"))->GetAsString() + QLatin1Char(':') +
                    Ds.FieldByName(QStringLiteral("Name"))->GetAsString());
      });
    return rows;
  }

  // Declared before Ds, so the dataset is destroyed first and never outlives its list unless a
  // test frees the list itself.
  std::unique_ptr<TDroqObjectList<TRow>> List;
  TDLObjectDataSet<TRow> Ds;
};

TEST_F(ObjectDataSetTest, FieldsFollowThePropertyTypes) {
  Ds.Open();
  const TFieldDefs& defs = Ds.FieldDefs();
  QStringList names;
  for (const TFieldDef& def : defs)
    names.append(def.Name);
  // No field for the float property.
  EXPECT_EQ(names, (QStringList{QStringLiteral("RecNo"), QStringLiteral("Name"), QStringLiteral("Size"),
                                QStringLiteral("Price"), QStringLiteral("Born"), QStringLiteral("Shape"),
                                QStringLiteral("Active")}));
  // Without a maximum string size text becomes a memo field. With 50 set, as further down, it
  // becomes a string field of that size, and so does the enum's text.
  EXPECT_EQ(Ds.FieldByName(QStringLiteral("Name"))->DataType(), ftWideMemo);
  EXPECT_EQ(Ds.FieldByName(QStringLiteral("Born"))->DataType(), ftDate);
  EXPECT_EQ(Ds.FieldByName(QStringLiteral("Shape"))->GetAsString(), QStringLiteral("shSquare"));
  EXPECT_EQ(Ds.FieldByName(QStringLiteral("Born"))->GetAsVariant().toDate(), QDate(2000, 1, 1));
  EXPECT_EQ(Records(), (QStringList{QStringLiteral("1:r1"), QStringLiteral("2:r2"), QStringLiteral("3:r3")}));
  EXPECT_THROW(Ds.SetMaxStringSize(50), EDatabaseError); // only while closed
  Ds.Close();

  // A second dataset on the same list, because the size cannot be changed while the first one is
  // open.
  TDLObjectDataSet<TRow> sized;
  sized.SetItems(List.get());
  sized.SetMaxStringSize(50);
  sized.Open();
  EXPECT_EQ(sized.FieldByName(QStringLiteral("Name"))->DataType(), ftWideString);
  EXPECT_EQ(sized.FieldByName(QStringLiteral("Name"))->Size(), 50);
  EXPECT_EQ(sized.FieldByName(QStringLiteral("Shape"))->Size(), 50);

  // The list stays empty, so the refusal comes from the property type alone and not from reading
  // an object.
  TDroqObjectList<TOddRow> odd;
  TDLObjectDataSet<TOddRow> oddSet;
  oddSet.SetItems(&odd);
  try {
    oddSet.Open();
    FAIL() << "opened";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("TDLObjectDataSet: Unsupported property type Where: QPoint"));
  }
}

TEST_F(ObjectDataSetTest, AListOfNamesIsOneNameALine) {
  TDroqObjectList<TKeyRow> keys;
  auto* key = new TKeyRow();
  key->SetColumns({QStringLiteral("a b"), QStringLiteral("c")});
  keys.Add(key);
  TDLObjectDataSet<TKeyRow> set;
  set.SetItems(&keys);
  set.Open();
  TField* field = set.FieldByName(QStringLiteral("Columns"));
  EXPECT_EQ(field->GetAsString(), QStringLiteral("a b\nc"));
  for (const QString& text : {QStringLiteral("x\ny\nz"), QString()}) {
    set.Edit();
    field->SetAsString(text);
    set.Post();
    // Splitting an empty text would give one empty name, so the expected list for it is spelled
    // out as having no names.
    EXPECT_EQ(key->Columns(), text.isEmpty() ? QStringList() : text.split(u'\n'));
  }
}

TEST_F(ObjectDataSetTest, PostWritesTheObjectAndShowsTheSetterValue) {
  Ds.Open();
  Ds.SetRecNo(2);
  Ds.Edit();
  Ds.FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("  padded  "));
  Ds.FieldByName(QStringLiteral("Shape"))->SetAsString(QStringLiteral("shRound"));
  Ds.FieldByName(QStringLiteral("Born"))->SetValue(QDate(2024, 2, 29));
  Ds.Post();
  // Record 2 is list index 1. The padded text went through SetName, and the field shows the
  // trimmed name after Post because the record takes its values back from the object.
  EXPECT_EQ(List->Items(1)->Name(), QStringLiteral("padded"));
  EXPECT_EQ(List->Items(1)->Shape(), TRow::shRound);
  EXPECT_EQ(List->Items(1)->Born(), QDate(2024, 2, 29));
  EXPECT_EQ(Ds.FieldByName(QStringLiteral("Name"))->GetAsString(), QStringLiteral("padded"));
  EXPECT_EQ(Ds.RecNo(), 2);
  EXPECT_EQ(Ds.Current(), List->Items(1));
}

TEST_F(ObjectDataSetTest, AppendAddsAtTheEndInsertAtItsIndex) {
  Ds.Open();
  Ds.Append();
  // A new record shows the class's defaults.
  EXPECT_EQ(Ds.FieldByName(QStringLiteral("Shape"))->GetAsString(), QStringLiteral("shSquare"));
  Ds.FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("last"));
  Ds.Post();
  // The list is now r1, r2, r3, last. Inserting at record 2 puts the new object at index 1 and
  // moves r2 and those after it down by one.
  Ds.SetRecNo(2);
  Ds.Insert();
  Ds.FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("middle"));
  Ds.Post();
  EXPECT_EQ(Names(), (QStringList{QStringLiteral("r1"), QStringLiteral("middle"), QStringLiteral("r2"),
                                  QStringLiteral("r3"), QStringLiteral("last")}));
  EXPECT_EQ(Ds.RecordCount(), 5);
  Ds.SetRecNo(1);
  Ds.Delete();
  EXPECT_EQ(List->Count(), 4);
  EXPECT_EQ(List->Items(0)->Name(), QStringLiteral("middle"));
  // Deleting record 1 made the one after it current, so the copy is taken from middle.
  auto copy = Ds.ActiveRecordToObject();
  EXPECT_EQ(qobject_cast<TRow*>(copy.get())->Name(), QStringLiteral("middle"));
}

TEST_F(ObjectDataSetTest, PropertyChangedInCodeRefreshesItsRecord) {
  Ds.Open();
  Ds.SetRecNo(1);
  // Changes the third object while the first record is current: the record is refreshed without
  // moving the cursor.
  List->Items(2)->SetName(QStringLiteral("changed"));
  EXPECT_EQ(Ds.RecNo(), 1);
  EXPECT_EQ(Records().at(2), QStringLiteral("3:changed"));
  List->Items(0)->SetSize(99);
  EXPECT_EQ(Ds.FieldByName(QStringLiteral("Size"))->AsInteger(), 99);
  // A list change from elsewhere shows too.
  List->Add(new TRow(QStringLiteral("added"), 1));
  EXPECT_EQ(Records().last(), QStringLiteral("4:added"));
  EXPECT_EQ(Ds.RecNo(), 1);
}

TEST_F(ObjectDataSetTest, ExchangeSwapsObjectsAndRenumbers) {
  Ds.Open();
  // Takes record numbers, counted from 1, so this swaps list indexes 0 and 1. RecNo belongs to the
  // position and does not travel with the object.
  Ds.Exchange(1, 2);
  EXPECT_EQ(Names(), (QStringList{QStringLiteral("r2"), QStringLiteral("r1"), QStringLiteral("r3")}));
  EXPECT_EQ(Records(), (QStringList{QStringLiteral("1:r2"), QStringLiteral("2:r1"), QStringLiteral("3:r3")}));
}

TEST_F(ObjectDataSetTest, EditorColumnsGiveTitlesAndVisibility) {
  // Has to find TRowViewModel through the registration made for the suite. Listed properties are
  // shown unless ColumnVisible is false, and Price, with no attributes, keeps its own name as
  // title.
  Ds.ApplyEditorColumns(nullptr);
  Ds.Open();
  EXPECT_EQ(Ds.FieldByName(QStringLiteral("Name"))->DisplayLabel(), QStringLiteral("Row name"));
  EXPECT_TRUE(Ds.FieldByName(QStringLiteral("Name"))->Visible());
  EXPECT_FALSE(Ds.FieldByName(QStringLiteral("Size"))->Visible());
  EXPECT_TRUE(Ds.FieldByName(QStringLiteral("Price"))->Visible());
  EXPECT_EQ(Ds.FieldByName(QStringLiteral("Price"))->DisplayLabel(), QStringLiteral("Price"));
  EXPECT_FALSE(Ds.FieldByName(QStringLiteral("RecNo"))->Visible());
  EXPECT_FALSE(Ds.FieldByName(QStringLiteral("Born"))->Visible());
}

TEST_F(ObjectDataSetTest, FreedListIsForgotten) {
  Ds.Open();
  // Frees the list while the dataset is open. From here on, calls that need the list must report
  // it as unassigned, the same as if none had ever been set, while Current gives null and Close
  // still works.
  List.reset();
  const auto unassigned = [](const std::function<void()>& action) {
    try {
      action();
      return QStringLiteral("no error");
    } catch (const EDatabaseError& e) {
      return e.Message();
    }
  };
  const QString message = QStringLiteral("Unassigned Items property of TDLObjectDataSet");
  EXPECT_EQ(unassigned([&] { Ds.Delete(); }), message);
  EXPECT_EQ(unassigned([&] { Ds.GetItemCount(); }), message);
  EXPECT_EQ(Ds.Current(), nullptr);
  Ds.Close();
  EXPECT_EQ(unassigned([&] { Ds.Open(); }), message);

  TDLObjectDataSet<TRow> noList;
  EXPECT_EQ(unassigned([&] { noList.Open(); }), message);
}

TEST_F(ObjectDataSetTest, AppendToAnEmptyListAddsTheFirstObject) {
  // Emptied before Open, so Append has no current record to start from.
  List->Clear();
  Ds.Open();
  Ds.Append();
  Ds.FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("first"));
  Ds.Post();
  EXPECT_EQ(Names(), QStringList{QStringLiteral("first")});
}

} // namespace

#include "ObjectDataSetTest.moc"

