#pragma once
// The generic data-set framework: a data set with its states, one active record buffer, navigation,
// editing, before/after events and observers (data links), and the field objects through which
// callers read and write values. The framework knows record buffers only as TDLRecData; how records
// are fetched, stored and marked is left to the subclass (TDLDataSet, over a record store).
//
// Field buffers exchanged with GetFieldData / SetFieldData, by field type:
//   string types   zero-terminated UTF-16 (char16_t); GetDataSize bytes
//   ftInteger      qint32        ftLargeint  qint64        ftBoolean  quint16 (0 false, else true)
//   ftFloat        double        ftCurrency  qint64 (the amount times 10,000)
//   ftDate, ftTime, ftDateTime   double (days since 1899-12-30)
//   ftGuid         the 38-character braced text, zero-terminated single-byte characters

#include "DB.h"
#include "Data.DataSetData.h"
#include "SysUtils.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class TDataSet;
class TDLDataSet;
class TField;

enum TDataSetState {
  dsInactive,
  dsBrowse,
  dsEdit,
  dsInsert,
  dsSetKey,
  dsCalcFields,
  dsFilter,
  dsNewValue,
  dsOldValue,
  dsCurValue,
  dsBlockRead,
  dsInternalCalc,
  dsOpening
};

enum TGetMode { gmCurrent, gmNext, gmPrior };
enum TGetResult { grOK, grBOF, grEOF, grError };

enum TDataEvent {
  deFieldChange,
  deRecordChange,
  deDataSetChange,
  deDataSetScroll,
  deLayoutChange,
  deUpdateRecord,
  deUpdateState,
  deCheckBrowseMode,
  dePropertyChange,
  deFieldListChange,
  deFocusControl,
  deDisabledStateChange
};

enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };
enum TBlobStreamMode { bmRead, bmWrite, bmReadWrite };

enum TLocateOption { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = int;
enum TFilterOption { foCaseInsensitive = 1, foNoPartialCompare = 2 };
using TFilterOptions = int;

using TBookmark = QByteArray;

// The states in which fields take values: dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter,
// dsNewValue, dsInternalCalc.
bool IsWritableState(TDataSetState state);
using TRecordBuffer = TDLRecData*;

// The framework's error; messages name the data set ("Customers: Record not found") when it has a name.
class EDatabaseError : public Exception {
public:
  using Exception::Exception;
};

// An observer of a data set: grids, navigators, linked data sets. The data set does not own it.
class TDataLink {
public:
  virtual ~TDataLink();
  TDataSet* DataSet() const { return FDataSet; }
  // Registers with the data set (nullptr unregisters).
  void SetDataSet(TDataSet* dataSet);

protected:
  friend class TDataSet;
  // Info is the field for deFieldChange, the distance moved for deDataSetScroll, else 0.
  virtual void DataEvent(TDataEvent event, qintptr info) = 0;
  // The data set is being destroyed; the link is already detached.
  virtual void DataSetDestroyed() {}

private:
  TDataSet* FDataSet = nullptr;
};

// A stream over one blob value; the data set makes it (CreateBlobStream) and it writes back when freed.
class TBlobStreamBase {
public:
  virtual ~TBlobStreamBase() = default;
  virtual qint64 Read(void* buffer, qint64 count) = 0;
  virtual qint64 Write(const void* buffer, qint64 count) = 0;
  // Origin 0: from the start, 1: from the position, 2: from the end. Answers the new position.
  virtual qint64 Seek(qint64 offset, int origin) = 0;
  virtual qint64 Size() const = 0;
  virtual qint64 Position() const = 0;
  // Everything from the start.
  QByteArray ReadAll();
};

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };
// Precision significant digits (ffGeneral), or Digits decimals (ffFixed, ffNumber, ffCurrency; the
// currency form is the user's locale's).
QString FloatToStrF(double value, TFloatFormat format, int precision, int digits);
// A number by a pattern of 0 (digit), # (optional digit), . (decimals) and , (thousands), with up to
// three ";"-separated sections for positive, negative and zero values; other characters are kept.
QString FormatFloat(const QString& format, double value);
// Decimals of the currency form when a field does not give its own.
int CurrencyDecimals();

// ---- Fields --------------------------------------------------------------------------------------

// One column of a data set. Values are read through the data set's GetFieldData from the record that
// the data set's state selects; the typed accessors convert between the field's type and the others.
class TField {
public:
  TField();
  virtual ~TField();
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  TDataSet* DataSet() const { return FDataSet; }
  const QString& FieldName() const { return FDef.Name; }
  void SetFieldName(const QString& value);
  TFieldType DataType() const { return FDef.DataType; }
  int Size() const { return FDef.Size; }
  void SetSize(int value);
  bool Required() const { return FDef.Required; }
  void SetRequired(bool value) { FDef.Required = value; }
  // The description the record store knows the field by.
  const TFieldDef& Def() const { return FDef; }
  TFieldKind FieldKind() const { return FFieldKind; }
  void SetFieldKind(TFieldKind value) { FFieldKind = value; }
  QString DisplayLabel() const { return FDisplayLabel.isEmpty() ? FDef.Name : FDisplayLabel; }
  void SetDisplayLabel(const QString& value) { FDisplayLabel = value; }
  QString DisplayName() const { return DisplayLabel(); }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value) { FReadOnly = value; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool value) { FVisible = value; }
  // Position among the data set's fields, 0-based; -1 without a data set.
  int Index() const;
  // Set when a blob stream wrote to the field.
  bool Modified() const { return FModified; }
  void SetModified(bool value) { FModified = value; }
  bool IsBlob() const;

  // Raw access through the data set: false when the field has no value.
  bool GetData(void* buffer);
  void SetData(const void* buffer);
  virtual int GetDataSize() const;

  virtual bool GetIsNull();
  bool IsNull() { return GetIsNull(); }
  // Stores NULL.
  virtual void Clear();

  virtual QVariant GetAsVariant();
  virtual void SetAsVariant(const QVariant& value);
  virtual QString GetAsString();
  virtual void SetAsString(const QString& value);
  virtual QString GetAsWideString() { return GetAsString(); }
  // GetAsString's text to be read at once: a view valid until the record or the value changes, which
  // points into the record where the field can read its stored text without a copy; Holder keeps a
  // text that had to be made. A search reading millions of values saves a copy of each.
  virtual QStringView GetAsStringView(QString& holder) {
    holder = GetAsString();
    return holder;
  }
  virtual void SetAsWideString(const QString& value) { SetAsString(value); }
  virtual qint64 GetAsLargeInt();
  virtual void SetAsLargeInt(qint64 value);
  virtual double GetAsFloat();
  virtual void SetAsFloat(double value);
  virtual bool GetAsBoolean();
  virtual void SetAsBoolean(bool value);
  virtual QByteArray GetAsBytes();
  virtual void SetAsBytes(const QByteArray& value);
  // Text for display (DisplayText) or for an editor (Text): OnGetText's answer when it is set, else
  // the field's own FieldText.
  QString GetText(bool displayText);
  virtual QString FieldText(bool displayText);
  // Replaces the field's own text, for display and editors alike (a data set's formatting of the
  // stored value).
  std::function<QString(TField* Sender, bool DisplayText)> OnGetText;
  virtual void SetText(const QString& value) { SetAsString(value); }

  // The value of the stored record while it is being edited.
  QVariant OldValue();
  QVariant Value() { return GetAsVariant(); }
  void SetValue(const QVariant& value) { SetAsVariant(value); }
  QString AsString() { return GetAsString(); }
  void SetAsStringValue(const QString& value) { SetAsString(value); }
  QString AsWideString() { return GetAsWideString(); }
  qint64 AsLargeInt() { return GetAsLargeInt(); }
  int AsInteger() { return int(GetAsLargeInt()); }
  double AsFloat() { return GetAsFloat(); }
  bool AsBoolean() { return GetAsBoolean(); }
  QString Text() { return GetText(false); }
  QString DisplayText() { return GetText(true); }

protected:
  friend class TDataSet;
  void SetDataType(TFieldType value) { FDef.DataType = value; }
  // Raises unless the data set may take a value for this field now.
  void CheckCanSet();
  // Variant of the value by the field's type (Null when none), without the class's overrides.
  QVariant ReadVariant();
  void WriteVariant(const QVariant& value);
  // Writes a blob field's bytes through the data set's blob stream.
  void WriteBlobBytes(const QByteArray& value);
  // Sent to the data set's property observers when a display property changes.
  void PropertyChanged(bool layoutAffected);

private:
  TDataSet* FDataSet = nullptr; // the owner
  TFieldDef FDef;
  TFieldKind FFieldKind = fkData;
  QString FDisplayLabel;
  bool FReadOnly = false;
  bool FVisible = true;
  bool FModified = false;
};

class TStringField : public TField {
public:
  TStringField();
};

class TWideStringField : public TStringField {
public:
  TWideStringField();
};

class TGuidField : public TField {
public:
  TGuidField();
  int GetDataSize() const override { return 39; }
};

// GetAsStringView of the whole-number fields writes the number into Holder's own buffer, sparing a
// search the variant and a new text per value.
class TIntegerField : public TField {
public:
  TIntegerField();
  QStringView GetAsStringView(QString& holder) override;
};

class TSmallintField : public TField {
public:
  TSmallintField();
};

class TLargeintField : public TField {
public:
  TLargeintField();
  QStringView GetAsStringView(QString& holder) override;
};

class TBooleanField : public TField {
public:
  TBooleanField();
  QString FieldText(bool displayText) override;
};

// Number text follows DisplayFormat / EditFormat (a FormatFloat pattern) when set; else Precision
// significant digits.
class TFloatField : public TField {
public:
  TFloatField();
  int Precision() const { return FPrecision; }
  void SetPrecision(int value);
  bool Currency() const { return FCurrency; }
  void SetCurrency(bool value);
  const QString& DisplayFormat() const { return FDisplayFormat; }
  void SetDisplayFormat(const QString& value);
  const QString& EditFormat() const { return FEditFormat; }
  void SetEditFormat(const QString& value);
  QString FieldText(bool displayText) override;

private:
  template <class T> void ChangeProperty(T& member, const T& value);

  int FPrecision = 15;
  bool FCurrency = false;
  QString FDisplayFormat;
  QString FEditFormat;
};

class TCurrencyField : public TFloatField {
public:
  TCurrencyField();
};

// Date-time values are doubles (days since 1899-12-30); the variant is a QDateTime (QDate, QTime for
// the date and time kinds). The date-time field classes of the system derive from these.
class TDateTimeField : public TField {
public:
  TDateTimeField();
  virtual double GetAsDateTime();
  virtual void SetAsDateTime(double value);
};

class TDateField : public TDateTimeField {
public:
  TDateField();
};

class TTimeField : public TDateTimeField {
public:
  TTimeField();
};

// Blob values move through the data set's blob stream.
class TBlobField : public TField {
public:
  TBlobField();
  QString FieldText(bool displayText) override;
};

class TGraphicField : public TBlobField {
public:
  TGraphicField();
};

class TMemoField : public TBlobField {
public:
  TMemoField();
  QString FieldText(bool /*displayText*/) override { return GetAsString(); }
};

class TWideMemoField : public TBlobField {
public:
  TWideMemoField();
  QString FieldText(bool /*displayText*/) override { return GetAsWideString(); }
};

// The default field classes by field type; the data layer's modules install their own at start.
using TFieldClass = std::unique_ptr<TField> (*)();
template <class T> std::unique_ptr<TField> CreateFieldOf() { return std::make_unique<T>(); }
TFieldClass DefaultFieldClass(TFieldType type);
void SetDefaultFieldClass(TFieldType type, TFieldClass fieldClass);

// ---- The data set --------------------------------------------------------------------------------

using TDataSetNotifyEvent = std::function<void(TDataSet*)>;
using TFilterRecordEvent = std::function<void(TDataSet*, bool& accept)>;

class TDataSet {
public:
  TDataSet();
  virtual ~TDataSet();
  TDataSet(const TDataSet&) = delete;
  TDataSet& operator=(const TDataSet&) = delete;

  // The data set as one over a record store, null for any other kind: fields ask it for every value
  // they read, which a run-time type search made a cost of its own.
  virtual TDLDataSet* AsDLDataSet() { return nullptr; }

  const QString& Name() const { return FName; }
  void SetName(const QString& value) { FName = value; }
  TDataSetState State() const { return FState; }
  bool Active() const { return FState != dsInactive; }
  void SetActive(bool value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }

  // Navigation. Bof/Eof tell whether the last move ran off an end.
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  int MoveBy(int distance);
  bool Bof() const { return FBOF; }
  bool Eof() const { return FEOF; }
  bool IsEmpty() const { return Active() && !FHasRecord; }
  virtual int GetRecordCount() { return FHasRecord ? 1 : 0; }
  int RecordCount() { return GetRecordCount(); }
  // 1-based; 0 when unknown.
  virtual int GetRecNo() { return 0; }
  virtual void SetRecNo(int /*value*/) {}
  int RecNo() { return GetRecNo(); }

  // Bookmarks.
  virtual TBookmark GetBookmark() { return TBookmark(); }
  void GotoBookmark(const TBookmark& bookmark);
  virtual bool BookmarkValid(const TBookmark& /*bookmark*/) { return false; }
  virtual int CompareBookmarks(const TBookmark& /*a*/, const TBookmark& /*b*/) { return 0; }
  int BookmarkSize() const { return FBookmarkSize; }

  // Editing.
  void Edit();
  void Insert();
  void Append();
  void Post();
  void Cancel();
  void Delete();
  void CheckBrowseMode();
  bool CanModify() { return GetCanModify(); }
  virtual bool GetCanModify() { return true; }
  bool Modified() const { return FModified; }

  // Observers: while controls are disabled, links hear nothing; the last EnableControls sends one
  // data-set change.
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return FDisableCount > 0; }
  // Sends Event to every link (unless controls are disabled) and keeps the field's modified mark.
  void DataEvent(TDataEvent event, qintptr info = 0);

  // Fields. The data set owns them; fields made before Open are persistent and survive Close.
  int FieldCount() const { return int(FFields.size()); }
  TField* Fields(int index) const { return FFields.at(index).get(); }
  TField* FindField(const QString& name) const;
  // Raises EDatabaseError "Field 'x' not found" (prefixed by the data set's name) for an unknown name.
  TField* FieldByName(const QString& name) const;
  TField* AddField(std::unique_ptr<TField> field);
  // A field of the default class for the type.
  TField* CreateField(TFieldType type, const QString& name, int size = 0);
  void RemoveField(TField* field);
  void ClearFields();
  bool DefaultFields() const { return FDefaultFields; }
  TFieldDefs& FieldDefs() { return FFieldDefs; }
  // Reads the field definitions anew (an SQL data set from its statement), also while closed.
  void UpdateFieldDefs() { InternalInitFieldDefs(); }
  // The values of the ";"-separated fields; one value, a list for several, Null for an empty list.
  QVariant FieldValues(const QString& fieldNames);
  // Field values looked up by name, for GetFieldValues.
  QVariant FieldValue(const QString& fieldName) { return FieldByName(fieldName)->GetAsVariant(); }

  // Field data of the record the state selects.
  virtual bool GetFieldData(TField* field, void* buffer) = 0;
  virtual void SetFieldData(TField* field, const void* buffer) = 0;
  // The text of a string field; false when it has no value. The base reads it through GetFieldData.
  virtual bool GetFieldString(TField* field, QString& text);
  virtual TFieldClass GetFieldClass(TFieldType type);
  // Switches the state without events, for reading values in another state (OldValue); RestoreState
  // takes the answer back.
  TDataSetState SetTempState(TDataSetState value);
  void RestoreState(TDataSetState value) { FState = value; }
  // A stream over a blob field's value; none in the base.
  virtual std::unique_ptr<TBlobStreamBase> CreateBlobStream(TField* /*field*/, TBlobStreamMode /*mode*/) {
    return nullptr;
  }
  // A field's value as bytes, for data sets whose records keep each value's own kind: true when the
  // data set read or wrote the bytes itself, false to let the field convert by its type (the base).
  virtual bool GetFieldBytes(TField* /*field*/, QByteArray& /*bytes*/) { return false; }
  virtual bool SetFieldBytes(TField* /*field*/, const QByteArray& /*bytes*/) { return false; }

  // Runs Reader with the fields reading the record at 0-based position Row (in RecNo order) without
  // moving the cursor or firing events; false when there is no such record.
  bool ReadRecord(int row, const std::function<void()>& reader);

  // Re-reads the rows.
  void Refresh();
  void Resync();

  // Events.
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeInsert, AfterInsert, BeforeEdit, AfterEdit,
      BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete, AfterDelete, BeforeScroll, AfterScroll,
      BeforeRefresh, AfterRefresh, OnNewRecord, OnCalcFields;

protected:
  // Record-buffer contract of the subclass.
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual bool IsCursorOpen() = 0;
  virtual TRecordBuffer AllocRecordBuffer() = 0;
  virtual void FreeRecordBuffer(TRecordBuffer& buffer) = 0;
  virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode getMode, bool doCheck) = 0;
  virtual void InternalInitRecord(TRecordBuffer buffer) = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalEdit() {}
  virtual void InternalInsert() {}
  virtual void InternalCancel() {}
  virtual void InternalPost() = 0;
  // After InternalPost, in browse state: the buffers read again and the after-post work. A data set
  // whose post writes to a database has its write done by then, and reports a failure here as one
  // that came after the write.
  virtual void ShowPostedRecord();
  virtual void InternalDelete() = 0;
  virtual void InternalRefresh() {}
  virtual void InternalSetToRecord(TRecordBuffer buffer) = 0;
  virtual void InternalGotoBookmark(const TBookmark& bookmark) = 0;
  virtual void InternalInitFieldDefs() {}
  virtual void InternalHandleException();
  virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) = 0;
  virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) = 0;
  virtual void InternalAddRecord(TRecordBuffer buffer, bool append) = 0;
  // Where the subclass's cursor stands; the framework keeps the position of the active record and
  // puts the cursor back there before it moves (a failed fetch may leave the cursor elsewhere).
  virtual int CursorPosition() = 0;
  virtual void SetCursorPosition(int value) = 0;
  // Makes the record at 0-based Row the buffer's content without moving the cursor.
  virtual bool FetchRecordAt(int row, TRecordBuffer buffer) = 0;

  virtual void DoBeforeOpen() { Fire(BeforeOpen); }
  virtual void DoAfterOpen() { Fire(AfterOpen); }
  virtual void DoBeforeClose() { Fire(BeforeClose); }
  virtual void DoAfterClose() { Fire(AfterClose); }
  virtual void DoBeforeInsert() { Fire(BeforeInsert); }
  virtual void DoAfterInsert() { Fire(AfterInsert); }
  virtual void DoBeforeEdit() { Fire(BeforeEdit); }
  virtual void DoAfterEdit() { Fire(AfterEdit); }
  virtual void DoBeforePost() { Fire(BeforePost); }
  virtual void DoAfterPost() { Fire(AfterPost); }
  virtual void DoBeforeCancel() { Fire(BeforeCancel); }
  virtual void DoAfterCancel() { Fire(AfterCancel); }
  virtual void DoBeforeDelete() { Fire(BeforeDelete); }
  virtual void DoAfterDelete() { Fire(AfterDelete); }
  virtual void DoBeforeScroll() { Fire(BeforeScroll); }
  virtual void DoAfterScroll() { Fire(AfterScroll); }
  virtual void DoOnNewRecord() { Fire(OnNewRecord); }

  // Makes the default fields from FieldDefs (a type without a field class gets none).
  virtual void CreateFields();
  // The calculated fields of Buffer: OnCalcFields runs in state dsCalcFields.
  void GetCalcFields(TRecordBuffer buffer);
  void SetState(TDataSetState value);
  void CheckActive() const;
  void CheckInactive() const;
  // Inactive, or opening.
  void CheckFieldsChangeable() const;
  void CheckCanModifyOrRaise();
  // "Name: message" when the data set has a name.
  QString NamedMessage(const QString& message) const;
  [[noreturn]] void DatabaseError(const QString& message) const;

  TRecordBuffer ActiveBuffer() const { return FActiveBuffer; }
  TRecordBuffer CalcBuffer() const { return FCalcBuffer; }
  TRecordBuffer PeekBuffer() const { return FPeeking ? FPeekBuffer : nullptr; }
  // Whether the active buffer holds a record (the data set is not empty).
  bool HasRecord() const { return FHasRecord; }
  void SetBookmarkSize(int value) { FBookmarkSize = value; }
  void SetModified() { FModified = true; }
  // Puts the subclass's cursor back on the active record.
  void UpdateCursorPos();
  // Close frees the fields made from the field definitions on open.
  void DestroyDefaultFields() {
    if (FDefaultFields)
      FFields.clear();
  }
  // Changes of Filter or Filtered re-open an active data set through this.
  void ReopenAtFirst();

private:
  friend class TField;
  friend class TDataLink;
  void Fire(const TDataSetNotifyEvent& event) {
    if (event)
      event(this);
  }
  void OpenCursor();
  // Fetches into the spare buffer; on success it becomes the active buffer.
  bool FetchInto(TGetMode mode);
  void BeginInsertAppend(bool append);
  void CloseCursor();
  // Fetches the first record into the buffer; sets Bof, Eof and HasRecord.
  void FetchFirst();
  void FetchLastRecord();
  void AddLink(TDataLink* link);
  void RemoveLink(TDataLink* link);
  void FreeBuffers();

  QString FName;
  TDataSetState FState = dsInactive;
  std::vector<std::unique_ptr<TField>> FFields;
  TFieldDefs FFieldDefs;
  bool FDefaultFields = false;
  TRecordBuffer FActiveBuffer = nullptr;
  TRecordBuffer FCalcBuffer = nullptr;
  TRecordBuffer FPeekBuffer = nullptr;
  TRecordBuffer FFetchBuffer = nullptr;
  int FActivePos = -1;
  TDataSetState FDisabledState = dsInactive;
  bool FPeeking = false;
  bool FHasRecord = false;
  bool FBOF = true;
  bool FEOF = true;
  bool FModified = false;
  int FBookmarkSize = 0;
  int FDisableCount = 0;
  bool FChangedWhileDisabled = false;
  std::vector<TDataLink*> FLinks;
};

// Fields travel through published properties (a view's selected field) by pointer.
Q_DECLARE_METATYPE(TField*)
