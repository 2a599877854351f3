/*
 * Decides, column by column, how cells are aligned, how many decimals they show and whether they
 * carry an edit button, and routes a button click to the matching editor. LookOf works these
 * answers out once per column and keeps them in FLooks, where InitColumnProperties and
 * HasValueSelector read them. The foreign keys behind the answers load lazily, on the first
 * question about a field after a refresh. Each change of a display choice drops the looks and
 * refreshes the columns, which also marks the keys as unread.
 */
#include "SQLiteDBGrid.h"

#include "BlobView.h"
#include "DLDataSet.h"
#include "Data.Fields.h"
#include "Data.QuoteTools.h"
#include "ImageView.h"
#include "MemoView.h"
#include "MetadataList.h"
#include "SQLite3.Database.h"
#include "SQLite3.Metadata.Items.h"
#include "SQLite3.RowIdentity.h"
#include "SQLite3.SQLDataSet.h"
#include "SysUtils.h"
#include "System.ScopeGuard.h"
#include "TableValueSelector.h"
#include "UI.ImageTools.Intf.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <algorithm>

TSQLiteDBGrid::TSQLiteDBGrid(QWidget* Owner) : TDroqDBGrid(Owner) {
  connect(this, &TDataGrid::OnEditButtonClick, this, [this] { EditButtonClick(); });
  ConfigureView();
}

TSQLiteDBGrid::~TSQLiteDBGrid() = default;

// The flag changes before anything is recomputed, because LookOf reads it. Switching off takes the
// button only from the properties recorded in FButtonedProperties; switching on adds none here, as
// InitColumnProperties hands them out.
void TSQLiteDBGrid::SetShowEditButtons(bool Value) {
  if (FShowEditButtons == Value)
    return;
  FShowEditButtons = Value;
  if (!Value) {
    for (TGridEditProperties* properties : FButtonedProperties)
      properties->SetHasButton(false);
    FButtonedProperties.clear();
  }
  ChoicesChanged();
}

// An unchanged value returns early, which spares a column refresh and another reading of the
// foreign keys.
void TSQLiteDBGrid::SetHorzAlignment(TDroqHorzAlignment Value) {
  if (FHorzAlignment == Value)
    return;
  FHorzAlignment = Value;
  ChoicesChanged();
}

void TSQLiteDBGrid::SetVertAlignment(TDroqVertAlignment Value) {
  if (FVertAlignment == Value)
    return;
  FVertAlignment = Value;
  ChoicesChanged();
}

void TSQLiteDBGrid::ChoicesChanged() {
  // Cleared before the refresh as well as inside it: a look asked for while the base rebuilds its
  // columns would otherwise come from the cache with the old choice, since its field still
  // matches.
  FLooks.clear();
  RefreshColumns();
  if (View())
    View()->viewport()->update();
}

// ---- Foreign keys ----------------------------------------------------------------------------------

void TSQLiteDBGrid::LoadForeignKeys(TField* Field) {
  if (!FMetadataList)
    return;
  FForeignKeys.clear();
  // Set on every exit from here on, also after an exception or when the rows come from no single
  // table, so a failed reading is not repeated for each cell. The return above comes earlier on
  // purpose: without a metadata list the keys stay unread and are tried again at the next
  // question.
  auto done = ScopeExit([this] { FForeignKeysInitialized = true; });
  auto* ds = dynamic_cast<TDLSQLDataSet*>(Field ? Field->DataSet() : DataSet());
  if (!ds || ds->TableInfoRecs().size() != 1 || !ds->Database())
    return;
  const TQualifiedName& table = ds->TableInfoRecs().front().Table;
  const QString name = table.QuotedIfNeeded();
  try {
    for (int i = 0; i < FMetadataList->Count(); ++i) {
      TDLSQLiteMetadata* metadata = FMetadataList->Items(i);
      if (!metadata || static_cast<TDLSQLiteDatabase*>(metadata->Database()) != ds->Database())
        continue;
      TMetadataBaseItem* object = nullptr;
      if (!metadata->FindObject(name, object))
        continue;
      auto* info = dynamic_cast<TSQLiteTableInfo*>(object);
      if (!info || !info->ForeignKeys())
        continue;
      TSQLiteForeignKeyInfoList* keys = info->ForeignKeys();
      for (int k = 0; k < keys->Count(); ++k) {
        const TSQLiteForeignKeyInfo* key = keys->Items(k);
        auto data = std::make_unique<TForeignKeyData>();
        data->ChildColumns = key->ChildKey();
        data->ParentTable = key->ParentTableName();
        data->ParentColumns = key->ParentKey();
        // A key names its parent without a schema: the parent lives beside the child.
        data->Parent = TQualifiedName(table.Schema, UnquoteIdentifier(key->ParentTableName()));
        // A key declared as "REFERENCES parent" names no columns. If the parent's primary key is
        // just id, ParentColumns becomes {id}; if it is (a, b), the list stays empty and
        // SelectForeignKeyValue passes the key over. The name is quoted where needed because the
        // picker call unquotes it.
        if (data->ParentColumns.isEmpty() && data->ChildColumns.size() == 1) {
          const QStringList primary = SQLiteRowIdentity::PrimaryKeyColumns(ds->Database(), data->Parent);
          if (primary.size() == 1)
            data->ParentColumns = QStringList{QuoteRawIdentifierIfNeeded(primary.first())};
        }
        FForeignKeys.push_back(std::move(data));
      }
    }
  } catch (...) {
    // What was read stands; the next column refresh reads them again.
  }
}

// Matches the result field's name against OriginalFieldName and returns that record's FieldName,
// the name the key's child columns are compared with. Field must not be null.
QString TSQLiteDBGrid::SourceColumn(TField* Field) const {
  auto* ds = dynamic_cast<TDLSQLDataSet*>(Field->DataSet());
  if (!ds)
    return QString();
  for (const TFieldInfoRec& rec : ds->FieldInfoRecs())
    if (SameIdentifier(rec.OriginalFieldName, Field->FieldName()))
      return rec.FieldName;
  return QString();
}

// The first matching key wins, and keys of several columns never match. The pointer belongs to
// FForeignKeys and dies when LoadForeignKeys next clears the list.
const TForeignKeyData* TSQLiteDBGrid::KeyOf(TField* Field) {
  if (!Field)
    return nullptr;
  if (!FForeignKeysInitialized)
    LoadForeignKeys(Field);
  if (FForeignKeys.empty() || !dynamic_cast<TDLSQLDataSet*>(Field->DataSet()))
    return nullptr;
  const QString column = SourceColumn(Field);
  if (column.isEmpty())
    return nullptr;
  for (const auto& key : FForeignKeys)
    if (key->ChildColumns.size() == 1 && SameIdentifier(key->ChildColumns.first(), column))
      return key.get();
  return nullptr;
}

bool TSQLiteDBGrid::IsForeignKeyField(TField* Field) { return KeyOf(Field) != nullptr; }

void TSQLiteDBGrid::SelectForeignKeyValue(TField* Field) {
  // Ask IsForeignKeyField first, as EditFieldValue does: that call loads the keys this loop runs
  // over.
  Assert(FForeignKeysInitialized, QStringLiteral("The foreign keys were not read"));
  auto* ds = dynamic_cast<TDLSQLDataSet*>(Field->DataSet());
  if (!ds)
    return;
  const QString column = SourceColumn(Field);
  for (const auto& key : FForeignKeys) {
    if (key->ChildColumns.size() != 1 || !SameIdentifier(key->ChildColumns.first(), column))
      continue;
    // A parent without a one-column key offers nothing to pick from.
    if (key->ParentColumns.isEmpty())
      continue;
    QVariant value = Field->Value();
    if (TfrmTableValueSelector::SelectTableValue(ds->Database(), key->Parent,
                                                 UnquoteIdentifier(key->ParentColumns.first()), value)) {
      // The data set enters edit state before the field is assigned; a cancelled picker leaves
      // both untouched.
      ds->Edit();
      Field->SetValue(value);
    }
  }
}

// ---- Editing ---------------------------------------------------------------------------------------

bool TSQLiteDBGrid::CanEditWithButton(TDroqGridColumn* Column) {
  TField* field = Column->Field();
  TDataSet* ds = DataSet();
  if (!field || !ds || !ds->CanModify())
    return false;
  const TFieldType type = field->DataType();
  if (IsTextFieldType(type) || type == ftBlob || type == ftGraphic)
    return true;
  return IsForeignKeyField(field);
}

void TSQLiteDBGrid::EditButtonClick() {
  if (IsFilterRowFocused())
    return;
  // An open cell editor hands its text over first, so the value editor sees what was typed.
  if (QWidget* editor = QApplication::focusWidget();
      editor && View()->IsEditing() && editor->parentWidget() == View()->viewport()) {
    // Commit comes before close, since closing first would discard the typed text. The parent
    // check limits this to a cell editor inside the viewport, and NoHint keeps the view from
    // moving on to another cell.
    emit View()->itemDelegate()->commitData(editor);
    emit View()->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
  }
  // This runs from a signal handler, and Qt does not support exceptions passing through its signal
  // delivery, so they end here.
  try {
    EditFieldValue(SelectedField());
  } catch (...) {
    HandleException();
  }
  View()->viewport()->update();
}

void TSQLiteDBGrid::EditFieldValue(TField* Field) {
  if (!Field)
    return;
  // The key is tested before the type, so a text column that refers to a parent opens the picker
  // and not the memo.
  if (IsForeignKeyField(Field)) {
    SelectForeignKeyValue(Field);
    return;
  }
  const TFieldType type = Field->DataType();
  if (IsTextFieldType(type)) {
    TfrmMemoView::EditText(Field);
  } else if (type == ftBlob) {
    TDataSet* ds = Field->DataSet();
    // The full value is requested before the image test below looks at the field. A record still
    // being inserted is left out.
    if (auto* dl = dynamic_cast<TDLDataSet*>(ds); dl && ds->State() != dsInsert)
      dl->RequestFullData(Field);
    IImageTools* tools = ImageTools();
    if (!tools || !tools->IsSupportedImage(Field))
      TfrmBlobView::EditBlob(Field);
    else
      TfrmImageView::EditImage(Field);
  } else if (type == ftGraphic) {
    TfrmImageView::EditImage(Field);
  }
}

// ---- The grid's virtual operations -----------------------------------------------------------------

void TSQLiteDBGrid::RefreshColumns() {
  TDroqDBGrid::RefreshColumns();
  // Reset after the base call: looks worked out during it could still rest on the old keys, so
  // they are dropped here and the keys are read again on demand.
  FForeignKeysInitialized = false;
  FLooks.clear();
  ConfigureView();
}

void TSQLiteDBGrid::ConfigureView() {
  TDroqDBGrid::ConfigureView();
  SetEditButtonsVisible(FShowEditButtons);
}

// Asked for every number cell: answered from the column's look, worked out once.
bool TSQLiteDBGrid::HasValueSelector(TDroqGridColumn* Column) { return LookOf(Column).Key; }

// The column's index must not be negative, as it becomes an unsigned position: index 3 on an empty
// cache grows it to 4 slots. The returned reference holds only until FLooks grows or is cleared.
const TSQLiteDBGrid::TColumnLook& TSQLiteDBGrid::LookOf(TDroqGridColumn* Column) {
  const auto index = std::size_t(Column->Index());
  if (FLooks.size() <= index)
    FLooks.resize(index + 1);
  TColumnLook& look = FLooks[index];
  TField* field = Column->Field();
  // A finished look always has alignment flags, a fresh slot has none. The field alone would not
  // do: a column without a field would match an empty slot, whose Field is null too.
  if (look.Field == field && look.Alignment)
    return look;
  look = TColumnLook();
  look.Field = field;
  Qt::Alignment horz;
  switch (FHorzAlignment) {
  case taLeftJustify:
    horz = Qt::AlignLeft;
    break;
  case taRightJustify:
    horz = Qt::AlignRight;
    break;
  case taCenter:
    horz = Qt::AlignHCenter;
    break;
  default:
    // With the default choice an integer field goes right, a text field or a column without a
    // field goes left.
    horz = field && IsNumericType(field->DataType()) ? Qt::AlignRight : Qt::AlignLeft;
    break;
  }
  const Qt::Alignment vert = FVertAlignment == taTopJustify      ? Qt::AlignTop
                             : FVertAlignment == taBottomJustify ? Qt::AlignBottom
                                                                 : Qt::AlignVCenter;
  look.Alignment = horz | vert;
  // A scale of 2 gives 2 decimals; a negative scale or another kind of field leaves -1.
  if (auto* currency = dynamic_cast<TDLCurrencyField*>(field); currency && currency->Scale() >= 0)
    look.Decimals = currency->Scale();
  look.Key = field && IsForeignKeyField(field);
  look.Button = FShowEditButtons && CanEditWithButton(Column);
  return look;
}

void TSQLiteDBGrid::InitColumnProperties(TDroqGridColumn* Column, TGridEditProperties* Properties) {
  TDroqDBGrid::InitColumnProperties(Column, Properties);
  if (!Properties || !Column)
    return;
  const TColumnLook& look = LookOf(Column);
  // Labels stand for a value ("(null)", "(blob)") and keep their own place.
  if (Properties->Kind() != ekLabel)
    Properties->SetAlignment(look.Alignment);
  if (Properties->Kind() == ekCurrency)
    Properties->SetDecimals(look.Decimals);
  // Only properties that had no button are changed and recorded, so switching off spares buttons
  // set elsewhere and no item is listed twice. The list holds plain pointers, so the items must
  // live until it is cleared.
  if (look.Button && !Properties->HasButton()) {
    Properties->SetHasButton(true);
    FButtonedProperties.push_back(Properties);
  }
}
