/*
 * Turns a list of objects into data set records and back, with Qt's meta-object properties as the
 * field list. InternalInitFieldDefs gives each published property a field according to KindOf, and
 * ObjectToRecord and RecordToObject use the same classification to copy values by field name.
 * Opening loads one record per list item, so a record's index in FRecs and the item's index in the
 * list have to agree. Post and delete change the list first and then run the inherited step. A
 * change announced by an item comes in through the observer and refills that item's record while
 * the data set is browsing.
 */
#include "Data.ObjectDataSet.h"

#include "Data.Conversions.h"
#include "Data.Identifier.h"
#include "DirectoryNameProperty.h"
#include "FileNameProperty.h"
#include "SQLite3.DataTypes.Storage.h"
#include "System.JSON.Serialization.h"
#include "System.NotifyProperty.h"
#include "System.Rtti.h"

#include <QDateTime>
#include <QMetaEnum>
#include <cmath>

namespace {

const QString cRecNo = QStringLiteral("RecNo");

// How a property's value is carried. None gives no field; Enum, Set, Text, Lines and Object have
// no case of their own in InternalInitFieldDefs and share its text field.
enum class TKind { None, Integer, Largeint, Char, Boolean, Enum, Set, Text, Lines, Object, Float, Date, Time, DateTime };

[[noreturn]] void Unsupported(const QMetaProperty& Prop) {
  throw EDatabaseError(QStringLiteral("TDLObjectDataSet: Unsupported property type %1: %2")
                           .arg(QString::fromLatin1(Prop.name()), QString::fromLatin1(Prop.metaType().name())));
}

bool IsTextType(QMetaType Type) {
  return Type == QMetaType::fromType<QString>() || Type == QMetaType::fromType<QByteArray>() ||
         Type == QMetaType::fromType<TIdentString>() || Type == QMetaType::fromType<TFileName>() ||
         Type == QMetaType::fromType<TDirectoryName>();
}

TKind KindOf(const QMetaProperty& Prop) {
  // Qt counts a flag type as an enum type too, so this test has to come first or a set would be
  // stored as a single name.
  if (Prop.isFlagType())
    return TKind::Set;
  if (Prop.isEnumType())
    return TKind::Enum;
  const QMetaType type = Prop.metaType();
  if (IsTextType(type))
    return TKind::Text;
  // A list of names (a key's columns): one line each, as the bindings show it.
  if (type == QMetaType::fromType<QStringList>())
    return TKind::Lines;
  // An enumeration without Qt metadata: by the names registered for it, else by its ordinal.
  if (type.flags() & QMetaType::IsEnumeration)
    return QMetaType::canConvert(type, QMetaType::fromType<QString>()) &&
                   QMetaType::canConvert(QMetaType::fromType<QString>(), type)
               ? TKind::Text
               : TKind::Integer;
  if (type.flags() & QMetaType::PointerToQObject)
    return TKind::Object;
  switch (type.id()) {
  case QMetaType::Int:
  case QMetaType::Short:
  case QMetaType::UShort:
  case QMetaType::SChar:
  case QMetaType::UChar:
    return TKind::Integer;
  // An unsigned int can exceed a signed 32-bit field, 4294967295 for example, and the width of
  // long depends on the platform, so these take the 64-bit field.
  case QMetaType::UInt:
  case QMetaType::Long:
  case QMetaType::ULong:
  case QMetaType::LongLong:
  case QMetaType::ULongLong:
    return TKind::Largeint;
  case QMetaType::QChar:
  case QMetaType::Char:
  case QMetaType::Char16:
    return TKind::Char;
  case QMetaType::Bool:
    return TKind::Boolean;
  case QMetaType::Double:
    return TKind::Float;
  // Without this case a float would reach the default and raise; None lets the rest of the class
  // still be shown.
  case QMetaType::Float:
    return TKind::None;
  case QMetaType::QDate:
    return TKind::Date;
  case QMetaType::QTime:
    return TKind::Time;
  case QMetaType::QDateTime:
    return TKind::DateTime;
  default:
    Unsupported(Prop);
  }
}

// The published property of that name, or an invalid one.
QMetaProperty FindProperty(const QMetaObject* Class, const QString& Name) {
  if (!Class || Name.isEmpty())
    return QMetaProperty();
  const int index = Class->indexOfProperty(Name.toLatin1().constData());
  // Indexes below QObject's own property count are inherited properties such as objectName. An
  // unknown name gives -1, which is below it as well, so one test covers both.
  if (index < QObject::staticMetaObject.propertyCount())
    return QMetaProperty();
  return Class->property(index);
}

// Supplies the half that a lone date or time lacks: midnight for a date, 1899-12-30 for a time.
double DateTimeNumber(const QVariant& Value, TKind Kind) {
  switch (Kind) {
  case TKind::Date:
    return EncodeDateTime(Value.toDate(), QTime(0, 0));
  case TKind::Time:
    return EncodeDateTime(QDate(1899, 12, 30), Value.toTime());
  default: {
    const QDateTime dt = Value.toDateTime();
    return EncodeDateTime(dt.date(), dt.time());
  }
  }
}

// Writes the value into the record's field in the form the field type keeps.
void SetRecordValue(TDLRecData* Record, const TFieldDef& Field, const QVariant& Value) {
  // Without this early return the conversions below would store 0, false or empty text and mark it
  // as data.
  if (!Value.isValid() || Value.isNull()) {
    Record->SetRawData(Field, QByteArray());
    Record->SetHasData(Field, false);
    return;
  }
  switch (Field.DataType) {
  case ftInteger:
    Record->SetRawData(Field, Int32ToBytes(Value.toInt()));
    break;
  case ftLargeint:
    Record->SetRawData(Field, Int64ToBytes(Value.toLongLong()));
    break;
  case ftBoolean:
    Record->SetRawData(Field, BooleanToBytes(Value.toBool()));
    break;
  case ftFloat:
    Record->SetRawData(Field, DoubleToBytes(Value.toDouble()));
    break;
  case ftCurrency:
    // Currency is a whole number of ten-thousandths, so 12.5 becomes 125000. Rounding keeps a
    // product that lands just below a whole step from losing that step.
    Record->SetRawData(Field, CurrencyToBytes(std::llround(Value.toDouble() * 10000)));
    break;
  case ftDate:
  case ftTime:
  case ftDateTime:
    // ObjectToRecord has already turned the value into a number with DateTimeNumber, so the three
    // types share one path.
    Record->SetRawData(Field, DateTimeToBytes(Value.toDouble()));
    break;
  // Text properties come here while FMaxStringSize is 0; with a size set they take the default
  // branch.
  case ftMemo:
  case ftWideMemo:
    Record->SetBlobData(Field, WideStringToBytes(Value.toString()));
    break;
  default:
    Record->SetRawData(Field, WideStringToBytes(Value.toString()));
    break;
  }
  Record->SetHasData(Field, true);
}

} // namespace

TFieldTypes TDLObjectDataSetData::SupportedTypes() const {
  return {ftString,   ftInteger, ftBoolean,    ftFloat,    ftCurrency, ftDate,    ftTime,
          ftDateTime, ftMemo,    ftWideString, ftLargeint, ftGuid,     ftWideMemo};
}

// --- TObjectDataSetObserver ---

void TObjectDataSetObserver::ItemsChanged(QObject* /*Sender*/, QObject* Item, TDroqCollectionNotification Action) {
  FDataSet->ItemsChanged(Item, Action);
}

// The property name is dropped, because a change to one property refills the whole record.
void TObjectDataSetObserver::ItemPropertyChanged(QObject* Sender, const QString& /*PropertyName*/) {
  FDataSet->ItemPropertyChanged(Sender);
}

// --- TBaseObjectDataSet ---

TBaseObjectDataSet::TBaseObjectDataSet() : FObserver(std::make_unique<TObjectDataSetObserver>(this)) {}

TBaseObjectDataSet::~TBaseObjectDataSet() = default;

void TBaseObjectDataSet::UnassignedItems() {
  throw EDatabaseError(QStringLiteral("Unassigned Items property of TDLObjectDataSet"));
}

// The size goes into the field definitions, so a new value counts from the next time
// InternalInitFieldDefs starts with an empty list.
void TBaseObjectDataSet::SetMaxStringSize(int Value) {
  CheckInactive();
  FMaxStringSize = Value;
}

std::unique_ptr<TDLDataSetData> TBaseObjectDataSet::CreateDataSetData() {
  return std::make_unique<TDLObjectDataSetData>(StoreFieldDefs(), this);
}

void TBaseObjectDataSet::InternalInitFieldDefs() {
  // Definitions already present are kept. ApplyEditorColumns clears them first to force a rebuild.
  if (!FieldDefs().isEmpty())
    return;
  const QMetaObject* itemClass = GetItemClass();
  if (!itemClass)
    return;
  TFieldDefs defs;
  // RecNo has to be the first field, since RenumberRecNo writes to the first one without looking
  // at its name.
  if (FShowRecNo)
    defs.append(TFieldDef{cRecNo, ftInteger, 0, false});
  // A nameless pattern for the text-like properties: a size of 50 gives ftWideString of 50, a size
  // of 0 gives ftWideMemo.
  const TFieldDef text = FMaxStringSize != 0 ? TFieldDef{QString(), ftWideString, FMaxStringSize, false}
                                             : TFieldDef{QString(), ftWideMemo, 0, false};
  for (const QMetaProperty& prop : GetPublishedProperties(itemClass, false)) {
    const QString name = QString::fromLatin1(prop.name());
    switch (KindOf(prop)) {
    case TKind::None:
      continue;
    case TKind::Integer:
      defs.append(TFieldDef{name, ftInteger, 0, false});
      break;
    case TKind::Largeint:
      defs.append(TFieldDef{name, ftLargeint, 0, false});
      break;
    case TKind::Char:
      defs.append(TFieldDef{name, ftWideString, 1, false});
      break;
    case TKind::Boolean:
      defs.append(TFieldDef{name, ftBoolean, 0, false});
      break;
    case TKind::Float:
      defs.append(TFieldDef{name, ftFloat, 0, false});
      break;
    case TKind::Date:
      defs.append(TFieldDef{name, ftDate, 0, false});
      break;
    case TKind::Time:
      defs.append(TFieldDef{name, ftTime, 0, false});
      break;
    case TKind::DateTime:
      defs.append(TFieldDef{name, ftDateTime, 0, false});
      break;
    default:
      defs.append(TFieldDef{name, text.DataType, text.Size, false});
      break;
    }
  }
  // Assigned only after the loop, so a property type that raises in KindOf leaves the definitions
  // empty rather than half built.
  FieldDefs() = defs;
}

// The list and its class are checked before the inherited open, so a missing one raises before
// that step starts.
void TBaseObjectDataSet::InternalOpen() {
  if (!GetItems())
    UnassignedItems();
  if (!GetItemClass())
    throw EDatabaseError(QStringLiteral("Unassigned object class"));
  TDLDataSet::InternalOpen();
  LoadRecords();
}

// Fields without a published property of the same name, as RecNo normally is, are left alone;
// LoadRecords and ItemChanged renumber afterwards for that reason.
void TBaseObjectDataSet::ObjectToRecord(QObject* Object, TDLRecData* Record) {
  if (!Object || !Record)
    return;
  const QMetaObject* itemClass = GetItemClass();
  // A record made for a new row may not belong to the store yet.
  const TDLDataSetData* data = Record->DataSetData() ? Record->DataSetData() : FRecs.get();
  if (!data)
    return;
  for (const TFieldDef& field : data->Fields()) {
    const QMetaProperty prop = FindProperty(itemClass, field.Name);
    if (!prop.isValid())
      continue;
    const QVariant value = prop.read(Object);
    QVariant stored;
    switch (KindOf(prop)) {
    case TKind::None:
      continue;
    case TKind::Enum:
      // A value without a name gives empty text, which RecordToObject later skips, so the property
      // keeps its value.
      stored = QString::fromLatin1(prop.enumerator().valueToKey(value.toInt()));
      break;
    case TKind::Set:
      // Qt joins flag names with a bar and the field keeps them with a comma: A|B is stored as
      // A,B.
      stored =
          QString::fromLatin1(prop.enumerator().valueToKeys(value.toInt())).replace(QLatin1Char('|'), QLatin1Char(','));
      break;
    case TKind::Object: {
      QObject* object = value.value<QObject*>();
      // A null pointer becomes empty text, which RecordToObject takes as nothing to write.
      stored = object ? TSerializer::ObjectToJSONText(object) : QString();
      break;
    }
    case TKind::Char:
    case TKind::Text:
      stored = value.toString();
      break;
    case TKind::Lines:
      stored = value.toStringList().join(u'\n');
      break;
    case TKind::Date:
    case TKind::Time:
    case TKind::DateTime:
      stored = DateTimeNumber(value, KindOf(prop));
      break;
    default:
      stored = value;
      break;
    }
    SetRecordValue(Record, field, stored);
  }
}

// Reads through the data set's fields, so the values come from the active record. Fields without a
// writable property are passed over.
void TBaseObjectDataSet::RecordToObject(QObject* Object) {
  const QMetaObject* itemClass = GetItemClass();
  for (int i = 0; i < FieldCount(); ++i) {
    TField* field = Fields(i);
    const QMetaProperty prop = FindProperty(itemClass, field->FieldName());
    if (!prop.isValid() || !prop.isWritable())
      continue;
    switch (KindOf(prop)) {
    case TKind::None:
      break;
    case TKind::Char: {
      const QString text = field->GetAsString();
      prop.write(Object, QVariant::fromValue(text.isEmpty() ? QChar(0) : text.at(0)));
      break;
    }
    case TKind::Enum: {
      const QString text = field->GetAsString();
      if (!text.isEmpty()) {
        bool ok = false;
        // An unknown name leaves ok false, and the property keeps its old value instead of taking
        // the -1 that keyToValue returns.
        const int value = prop.enumerator().keyToValue(text.toLatin1().constData(), &ok);
        if (ok)
          prop.write(Object, value);
      }
      break;
    }
    case TKind::Set: {
      QString text = field->GetAsString();
      if (text.isEmpty())
        text = QStringLiteral("[]");
      if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']')))
        text = text.mid(1, text.size() - 2);
      // The names may come with or without brackets. "[A, B]" has lost its brackets by now,
      // becomes "A| B" and then "A|B", the form keysToValue reads.
      text = text.trimmed().replace(QLatin1Char(','), QLatin1Char('|')).remove(QLatin1Char(' '));
      bool ok = true;
      // Empty text clears the set to 0, whereas an empty enumeration field changes nothing. An
      // unknown name makes ok false and nothing is written.
      const int value = text.isEmpty() ? 0 : prop.enumerator().keysToValue(text.toLatin1().constData(), &ok);
      if (ok)
        prop.write(Object, value);
      break;
    }
    case TKind::Object: {
      const QString text = field->GetAsString();
      QObject* object = prop.read(Object).value<QObject*>();
      // The nested object is filled in place, never created or replaced, so a null pointer or
      // empty text changes nothing.
      if (object && !text.isEmpty())
        TSerializer::JSONToObject(text, object);
      break;
    }
    case TKind::Text:
      prop.write(Object, field->GetAsString());
      break;
    case TKind::Lines: {
      const QString text = field->GetAsString();
      // Splitting empty text would give a list of one empty string, so the empty list is made
      // directly.
      prop.write(Object, text.isEmpty() ? QStringList() : text.split(u'\n'));
      break;
    }
    default:
      prop.write(Object, field->GetAsVariant());
      break;
    }
  }
}

// Adds one record per item in list order; ItemChanged and InternalPost count on both having the
// same index.
void TBaseObjectDataSet::LoadRecords() {
  const int count = GetItemCount();
  for (int i = 0; i < count; ++i) {
    std::unique_ptr<TDLRecData> record = NewRecData();
    ObjectToRecord(GetItem(i), record.get());
    AddRecData(std::move(record), true);
  }
  RenumberRecNo();
}

// Writes 1, 2, 3 and so on straight into the stored records, without going through an edit. It
// does nothing when RecNo is not shown or there is no store.
void TBaseObjectDataSet::RenumberRecNo() {
  if (!FShowRecNo || !FRecs || FRecs->Fields().isEmpty())
    return;
  const TFieldDef& first = FRecs->Fields().first();
  for (int i = 0; i < FRecs->Count(); ++i)
    SetRecordValue(FRecs->Items(i), first, i + 1);
}

void TBaseObjectDataSet::InternalInsert() {
  TDLDataSet::InternalInsert();
  // A temporary object gives the new row the defaults its constructor sets. It is freed on return;
  // InternalPost creates the object that joins the list.
  std::unique_ptr<QObject> fresh = CreateObjectByRtti(GetItemClass());
  ObjectToRecord(fresh.get(), GetActiveRecData());
}

// Carries the active record into the list, then runs the inherited post, so an exception while
// writing the object keeps that last step from running.
void TBaseObjectDataSet::InternalPost() {
  CheckEditState();
  TDLRecData* active = GetActiveRecData();
  if (State() == dsEdit) {
    QObject* object = GetItem(FCurRec);
    RecordToObject(object);
    // Reads the object back, so that the record holds what the property setters made of the values
    // and not just what was typed.
    ObjectToRecord(object, active);
  } else {
    // Owned here until the list has it, so the object is freed if copying the fields raises.
    std::unique_ptr<QObject> object = CreateObjectByRtti(GetItemClass());
    RecordToObject(object.get());
    ObjectToRecord(object.get(), active);
    // An appended row, or an FCurRec that is no index in the list (as with an empty list), goes to
    // the end; otherwise the object is inserted at FCurRec.
    if (active->BookmarkFlag() == bfEOF || FCurRec < 0 || FCurRec >= GetItemCount())
      AddItem(object.get());
    else
      InsertItem(FCurRec, object.get());
    object.release(); // the list has it
  }
  TDLDataSet::InternalPost();
}

void TBaseObjectDataSet::InternalDelete() {
  // The item is deleted while FCurRec still names it, before the inherited step deals with the
  // record.
  DeleteItem(FCurRec);
  TDLDataSet::InternalDelete();
}

std::unique_ptr<QObject> TBaseObjectDataSet::ActiveRecordToObject() {
  std::unique_ptr<QObject> object = CreateObjectByRtti(GetItemClass());
  RecordToObject(object.get());
  return object;
}

void TBaseObjectDataSet::ApplyEditorColumns(IObjectEditorContext* Context) {
  std::unique_ptr<TObjectViewModel> viewModel = TObjectEditor::CreateViewModel(GetItemClass(), Context);
  // A plain view model describes nothing: the fields stay as they are.
  if (!viewModel || viewModel->Properties()->Count() == 0)
    return;
  // The order matters: InternalInitFieldDefs does nothing unless the definitions are empty, and
  // the fields are created after the new definitions are in place.
  ClearFields();
  FieldDefs().clear();
  InternalInitFieldDefs();
  CreateFields();
  for (int i = 0; i < FieldCount(); ++i) {
    TField* field = Fields(i);
    TProperty* prop = viewModel->GetPropertyByName(field->FieldName());
    // A field the view model does not describe is hidden, RecNo included unless the model has a
    // property of that name.
    if (!prop) {
      field->SetVisible(false);
      continue;
    }
    const QString title = prop->GetValue(QStringLiteral("ColumnTitle"));
    if (!title.isEmpty())
      field->SetDisplayLabel(title);
    // Only the text False, in any letter case, hides the column; empty text leaves it visible.
    field->SetVisible(
        prop->GetValue(QStringLiteral("ColumnVisible")).compare(QStringLiteral("False"), Qt::CaseInsensitive) != 0);
  }
}

// Compares pointers, so an object listed twice answers its first index; -1 means it is not in the
// list.
int TBaseObjectDataSet::IndexOfObject(QObject* Object) {
  const int count = GetItemCount();
  for (int i = 0; i < count; ++i)
    if (GetItem(i) == Object)
      return i;
  return -1;
}

void TBaseObjectDataSet::ItemChanged(QObject* Object) {
  const int index = IndexOfObject(Object);
  // The list can be ahead of the store, as during a post that has just added an item, so an index
  // without a record is ignored.
  if (index < 0 || !FRecs || index >= FRecs->Count())
    return;
  ObjectToRecord(Object, FRecs->Items(index));
  RenumberRecNo();
  // Re-reads the active record from the store (the cursor stays) and tells the grid.
  Resync();
}

void TBaseObjectDataSet::RefreshItems() {
  // Kept across the reload so the cursor can return. If record 5 was current and only 3 remain,
  // the position is left to Resync.
  const int recNo = RecNo();
  Refresh();
  RenumberRecNo();
  if (recNo > 0 && recNo <= RecordCount())
    SetRecNo(recNo);
  else
    Resync();
}

void TBaseObjectDataSet::ItemsChanged(QObject* /*Item*/, TDroqCollectionNotification /*Action*/) {}

void TBaseObjectDataSet::ItemPropertyChanged(QObject* Sender) {
  // RecordToObject sets properties one by one during a post, and each may notify. Ignoring those
  // outside dsBrowse keeps the records from being refilled midway.
  if (State() == dsBrowse)
    ItemChanged(Sender);
}

// Items that do not implement INotifyPropertyChanged are skipped; their changes show after a call
// to ItemChanged or RefreshItems.
void TBaseObjectDataSet::ObserveItem(QObject* Item, bool Observe) {
  auto* observable = qobject_cast<INotifyPropertyChanged*>(Item);
  if (!observable)
    return;
  // Adding and removing use the same observer and method, so the removal names the event that was
  // added.
  const TPropertyChangedEvent event(FObserver.get(), &TObjectDataSetObserver::ItemPropertyChanged);
  if (Observe)
    observable->AddObserver(event);
  else
    observable->RemoveObserver(event);
}
