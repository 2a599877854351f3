#include "GenerateRandomData.h"

#include "Button.h"
#include "DB.Params.h"
#include "Data.MemDataSet.h"
#include "Data.QuoteTools.h"
#include "Edit.h"
#include "Grid.PendingMessages.h"
#include "Labels.h"
#include "ProgressBar.h"
#include "SQLite3.Database.h"
#include "SQLite3.DataTypes.Storage.h"
#include "SQLite3.Query.h"
#include "SQLiteRowEditor.h"
#include "SysUtils.h"
#include "System.AfterCommit.h"
#include "System.HiresTimer.h"
#include "System.ScopeGuard.h"
#include "UI.AlignLayout.h"
#include "UI.Tools.h"
#include "UI.UxGuide.Intf.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QDateTime>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QUuid>
#include <vector>

namespace {

const QString cSavepoint = QStringLiteral("quenlor_generate_random_data");

// How a field of the scratch record gets its value.
enum TRandomKind { rkText, rkBoolean, rkAmount, rkInteger, rkDate, rkTime, rkDateTime, rkGuid };

struct TRandomField {
  TField* Field;
  TRandomKind Kind;
  int Length; // letters of a text
};

// The value kind of a field type; false for a type that gets no value.
bool RandomKindOf(TField* Field, TRandomKind& Kind, int& Length) {
  Length = 0;
  switch (Field->DataType()) {
  case ftString:
  case ftWideString:
    Kind = rkText;
    Length = Field->Size() > 0 ? Field->Size() : 50;
    return true;
  case ftMemo:
  case ftWideMemo:
    Kind = rkText;
    Length = 100;
    return true;
  case ftBlob:
  case ftGraphic:
    Kind = rkText;
    Length = 10000;
    return true;
  case ftBoolean:
    Kind = rkBoolean;
    return true;
  case ftFloat:
  case ftCurrency:
    Kind = rkAmount;
    return true;
  // The scratch record keeps the engine's integer types; all of them take whole numbers.
  case ftSmallint:
  case ftInteger:
  case ftWord:
  case ftAutoInc:
  case ftLargeint:
    Kind = rkInteger;
    return true;
  case ftDate:
    Kind = rkDate;
    return true;
  case ftTime:
    Kind = rkTime;
    return true;
  case ftDateTime:
    Kind = rkDateTime;
    return true;
  case ftGuid:
    Kind = rkGuid;
    return true;
  default:
    return false;
  }
}

QString RandomText(QRandomGenerator& Random, int Length) {
  QString text(Length, Qt::Uninitialized);
  QChar* out = text.data();
  for (int i = 0; i < Length; ++i)
    out[i] = QChar(u'a' + char16_t(Random.bounded(26)));
  return text;
}

void SetRandomValue(const TRandomField& Item, QRandomGenerator& Random, double Today) {
  TField* field = Item.Field;
  switch (Item.Kind) {
  case rkText:
    field->SetAsString(RandomText(Random, Item.Length));
    return;
  case rkBoolean:
    field->SetAsBoolean(Random.bounded(2) == 1);
    return;
  case rkAmount:
    field->SetAsFloat(double(Random.bounded(1000000)) / 100);
    return;
  case rkInteger:
    field->SetAsLargeInt(Random.bounded(1000000));
    return;
  case rkDate:
    static_cast<TDateTimeField*>(field)->SetAsDateTime(Today - Random.bounded(30000));
    return;
  case rkTime:
    static_cast<TDateTimeField*>(field)->SetAsDateTime(double(Random.bounded(86400)) / 86400);
    return;
  case rkDateTime:
    static_cast<TDateTimeField*>(field)->SetAsDateTime(Today - Random.bounded(30000) +
                                                      double(Random.bounded(86400)) / 86400);
    return;
  case rkGuid:
    field->SetAsString(QUuid::createUuid().toString());
    return;
  }
}

} // namespace

TfrmGenerateRandomData::TfrmGenerateRandomData(QWidget* Owner) : TViewForm(Owner) {
  SetCaption(QStringLiteral("Generate Random Data"));
  SetPosition(poOwnerFormCenter);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);
  BuildControls();
  FInitialized = true;
}

TfrmGenerateRandomData::~TfrmGenerateRandomData() = default;

void TfrmGenerateRandomData::BuildControls() {
  // Created in the order the aligned layout places them: bottom first, then the top, then the middle.
  FBottomPanel = new QWidget(this);
  FBottomPanel->setObjectName(QStringLiteral("BottomPanel"));
  SetAlign(FBottomPanel, alBottom);
  FStartButton = new TDroqButton(FBottomPanel);
  FStartButton->setObjectName(QStringLiteral("StartButton"));
  FStartButton->SetCaption(QStringLiteral("Start"));
  FStartButton->setAutoDefault(false);
  SetAlign(FStartButton, alLeft);
  FCloseButton = new TDroqButton(FBottomPanel);
  FCloseButton->setObjectName(QStringLiteral("CloseButton"));
  FCloseButton->SetCaption(QStringLiteral("Close"));
  FCloseButton->SetModalResult(mrCancel);
  FCloseButton->SetCancel(true);
  FCloseButton->setAutoDefault(false);
  SetAlign(FCloseButton, alRight);

  FTopPanel = new QWidget(this);
  FTopPanel->setObjectName(QStringLiteral("TopPanel"));
  SetAlign(FTopPanel, alTop);
  FNumberLabel = new TDroqLabel(FTopPanel);
  FNumberLabel->setObjectName(QStringLiteral("NumberLabel"));
  FNumberLabel->SetCaption(QStringLiteral("Number of records to generate") + QLatin1Char(':'));
  FNumberLabel->SetLayout(tlCenter);
  SetAlign(FNumberLabel, alLeft);
  FRecordCountEdit = new TDroqEdit(FTopPanel);
  FRecordCountEdit->setObjectName(QStringLiteral("RecordCountEdit"));
  FRecordCountEdit->SetText(QStringLiteral("100"));
  SetAlign(FRecordCountEdit, alClient);

  FMiddlePanel = new QWidget(this);
  FMiddlePanel->setObjectName(QStringLiteral("MiddlePanel"));
  SetAlign(FMiddlePanel, alTop);
  FProgressBar = new TDroqProgressBar(FMiddlePanel);
  FProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  SetAlign(FProgressBar, alTop);
  FProgressLabel = new TDroqLabel(FMiddlePanel);
  FProgressLabel->setObjectName(QStringLiteral("ProgressLabel"));
  SetAlign(FProgressLabel, alTop);
  // Nothing to show before the first run.
  FMiddlePanel->hide();

  setTabOrder(FRecordCountEdit, FStartButton);
  setTabOrder(FStartButton, FCloseButton);

  connect(FRecordCountEdit, &TDroqEdit::OnChange, this, [this] { RecordCountChanged(); });
  connect(FStartButton, &TDroqButton::OnClick, this, [this] { StartClicked(); });
}

void TfrmGenerateRandomData::LayoutControls() {
  if (!FInitialized)
    return;
  const std::shared_ptr<IUxGuide> guide = GetUxGuide();
  const int marginH = guide->GetSpacingDialogBoxMarginHorz();
  const int marginV = guide->GetSpacingDialogBoxMarginVert();
  layout()->setContentsMargins(marginH, marginV, marginH, marginV);
  SetAlignSize(FTopPanel, std::max(guide->GetTextBoxHeight(), FRecordCountEdit->sizeHint().height()));
  SetControlMargins(FNumberLabel, 0, 0, guide->GetSpacingTextLabelHorz(), 0);
  SetControlMargins(FMiddlePanel, 0, guide->GetSpacingUnrelatedControlsVert(), 0, 0);
  SetAlignSize(FProgressBar, guide->GetProgressBarHeight());
  SetControlMargins(FProgressLabel, 0, guide->GetSpacingRelatedControlsVert(), 0, 0);
  SetAlignSize(FBottomPanel, guide->GetCommandButtonHeight());
  SetControlMargins(FBottomPanel, 0, guide->GetSpacingUnrelatedControlsVert(), 0, 0);
  const int buttonWidth = std::max(FStartButton->GetOptimalWidth(), FCloseButton->GetOptimalWidth());
  for (TDroqButton* button : {FStartButton, FCloseButton})
    SetAlignSize(button, buttonWidth);
  setMinimumWidth(4 * buttonWidth + 2 * marginH);
  // The form takes the size of its content.
  setMinimumHeight(0);
  resize(std::max(minimumWidth(), layout()->sizeHint().width()), layout()->sizeHint().height());
}

void TfrmGenerateRandomData::showEvent(QShowEvent* Event) {
  FGenerating = false;
  FDataModified = false;
  LayoutControls();
  FRecordCountEdit->SetText(QString::number(FRandomRecordCount));
  RecordCountChanged();
  TViewForm::showEvent(Event);
}

void TfrmGenerateRandomData::closeEvent(QCloseEvent* Event) {
  if (FRunning) {
    Event->ignore();
    return;
  }
  TViewForm::closeEvent(Event);
}

void TfrmGenerateRandomData::reject() {
  if (FRunning)
    return;
  TViewForm::reject();
}

void TfrmGenerateRandomData::keyPressEvent(QKeyEvent* Event) {
  if (FRunning && Event->key() == Qt::Key_Escape) {
    Event->accept();
    return;
  }
  TViewForm::keyPressEvent(Event);
}

int TfrmGenerateRandomData::RequestedCount() const {
  bool ok = false;
  const int count = FRecordCountEdit->Text().trimmed().toInt(&ok);
  return ok ? count : 0;
}

void TfrmGenerateRandomData::RecordCountChanged() {
  FRandomRecordCount = RequestedCount();
  if (!FRunning)
    FStartButton->setEnabled(FRandomRecordCount > 0);
}

void TfrmGenerateRandomData::StartClicked() {
  if (FRunning) {
    FGenerating = false;
    return;
  }
  // A table that cannot be read ends the run before any row: the application shows why.
  try {
    GenerateRandomRows(FTableName, FDatabase, RequestedCount());
  } catch (...) {
    HandleException();
  }
}

void TfrmGenerateRandomData::ShowProgress(int Inserted, int Count) {
  FProgressBar->SetMin(0);
  FProgressBar->SetMax(Count);
  FProgressBar->SetPosition(Inserted);
  FProgressLabel->SetCaption(QStringLiteral("Generating... %1/%2").arg(Inserted).arg(Count));
  FProgressLabel->repaint();
  FProgressBar->repaint();
}

void TfrmGenerateRandomData::GenerateRandomRows(const TQualifiedName& Table, TDLSQLiteDatabase* Database, int Count) {
  if (FRunning || !Database || Count <= 0)
    return;
  FRunning = true;
  FGenerating = true;
  THiresTimer timer;
  timer.Start();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  FStartButton->SetCaption(QStringLiteral("Cancel"));
  FCloseButton->setEnabled(false);
  if (FMiddlePanel->isHidden()) {
    FMiddlePanel->show();
    LayoutControls();
  }
  ShowProgress(0, Count);
  auto idle = ScopeExit([this] {
    FStartButton->SetCaption(QStringLiteral("Start"));
    FCloseButton->setEnabled(true);
    FStartButton->setEnabled(RequestedCount() > 0);
    FGenerating = false;
    FRunning = false;
    QApplication::restoreOverrideCursor();
  });

  QRandomGenerator random(quint32(QDateTime::currentMSecsSinceEpoch()) ^ quint32(quintptr(this)));
  const double today = EncodeDateTime(QDate::currentDate(), QTime(0, 0));
  int inserted = 0;
  int failures = 0;
  QString lastError;

  // The columns as the data layer types them: a query that reads no row.
  TDLQuery query;
  query.SetDatabase(Database);
  query.SetParamCheck(false);
  query.SetSQL(QStringLiteral("select * from ") + Table.Quoted() + QStringLiteral(" limit 0, 0"));
  query.Open();
  TDLMemDataSet scratch;
  QList<TField*> fields;
  for (int i = 0; i < query.FieldCount(); ++i)
    fields.append(query.Fields(i));
  scratch.AssignFields(fields);
  scratch.Open();
  std::vector<TRandomField> plan;
  for (int i = 0; i < scratch.FieldCount(); ++i) {
    TRandomField item{scratch.Fields(i), rkText, 0};
    if (RandomKindOf(item.Field, item.Kind, item.Length))
      plan.push_back(item);
  }
  scratch.Append();
  // The column that is the row id under another name is numbered by the engine: keys drawn from a
  // million would collide ever more often as a large table fills, and the run would end by its
  // failure rule short of the count asked. It still takes its place in the INSERT, bound to NULL.
  const QString rowIdAlias = Database->Snapshot().GetTableFacts(Table).RowIDAlias;

  // Every row goes in under the run's savepoint, or not at all. A failure other than a refused row
  // undoes the run and is reported; the connection is left in the transaction state it had.
  // The views hear of the rows once they are saved: a failing read of the database after the
  // release then cannot pass for a failed run.
  Database->DisableChangeNotifications();
  auto notices = ScopeExit([Database] { Database->EnableChangeNotifications(); });
  TSavepointGuard savepoint(Database, cSavepoint);
  try {
    TSQLite3Driver* driver = Database->GetSQLite3Driver();
    std::unique_ptr<TSQLiteSQLHandle> insert;
    // Each row's values go straight to the prepared INSERT; only date-times and GUIDs take the
    // field's road, for their storage forms. Position: the value's parameter, 0 outside the INSERT.
    std::vector<int> positions(plan.size(), 0);
    TParams converted;
    std::vector<TParam*> convertedOf(plan.size(), nullptr);
    QByteArray letters;
    const auto bindRow = [&] {
      sqlite3_stmt* statement = insert->Statement();
      const auto check = [Database](int Result) {
        if (Result != SQLITE_OK)
          Database->CheckError(Result);
      };
      for (std::size_t i = 0; i < plan.size(); ++i) {
        const TRandomField& item = plan[i];
        const int position = positions[i];
        if (position == 0)
          continue;
        switch (item.Kind) {
        case rkText: {
          letters.resize(item.Length);
          char* out = letters.data();
          for (int k = 0; k < item.Length; ++k)
            out[k] = char('a' + random.bounded(26));
          const TFieldType type = item.Field->DataType();
          check(type == ftBlob || type == ftGraphic
                    ? driver->sqlite3_bind_blob(statement, position, letters.constData(), item.Length, SQLITE_TRANSIENT)
                    : driver->sqlite3_bind_text(statement, position, letters.constData(), item.Length, SQLITE_TRANSIENT));
          break;
        }
        case rkBoolean:
          check(driver->sqlite3_bind_int(statement, position, random.bounded(2) == 1 ? 1 : 0));
          break;
        case rkAmount:
          check(driver->sqlite3_bind_double(statement, position, double(random.bounded(1000000)) / 100));
          break;
        case rkInteger:
          check(driver->sqlite3_bind_int64(statement, position, random.bounded(1000000)));
          break;
        default:
          SetRandomValue(item, random, today);
          MakeFieldValueParam(&scratch, item.Field, *convertedOf[i]);
          break;
        }
      }
      if (!converted.IsEmpty())
        Database->BindParams(insert.get(), &converted);
    };
    while (true) {
      bool drawn = false;
      try {
        if (!insert) {
          // The INSERT names the columns that take a value: those of a record holding one in each.
          for (const TRandomField& item : plan)
            SetRandomValue(item, random, today);
          TParams params;
          QStringList columns;
          TSQLiteRowEditor(Database).CurrentRecordInsertValues(&scratch, false, params, &columns);
          if (columns.isEmpty())
            throw Exception(QStringLiteral("Could not insert empty record"));
          QStringList marks;
          for (qsizetype i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
          auto handle = Database->CreateSQLHandle(QStringLiteral("insert into %1(%2) values(%3)")
                                                      .arg(Table.Quoted(), columns.join(QStringLiteral(", ")),
                                                           marks.join(QStringLiteral(", "))));
          Database->Prepare(handle.get());
          for (std::size_t i = 0; i < plan.size(); ++i) {
            positions[i] = int(columns.indexOf(QuoteRawIdentifier(plan[i].Field->FieldName()))) + 1;
            // A binding stays through every reset: the key's NULL is bound once.
            if (positions[i] > 0 && !rowIdAlias.isEmpty() &&
                plan[i].Field->FieldName().compare(rowIdAlias, Qt::CaseInsensitive) == 0) {
              const int result = driver->sqlite3_bind_null(handle->Statement(), positions[i]);
              if (result != SQLITE_OK)
                Database->CheckError(result);
              positions[i] = 0;
            }
            if (positions[i] > 0 && plan[i].Kind >= rkDate) {
              convertedOf[i] = &converted.Add();
              convertedOf[i]->SetName(QStringLiteral("?%1").arg(positions[i]));
            }
          }
          insert = std::move(handle);
        }
        bindRow();
        drawn = true;
      } catch (const ESQLiteException&) {
        throw; // the engine failed, not the value
      } catch (const Exception& E) {
        ++failures;
        lastError = E.Message();
      } catch (const std::exception& E) {
        ++failures;
        lastError = QString::fromUtf8(E.what());
      }
      bool progressPoint = false;
      if (drawn) {
        // A row is never written outside the run's transaction: one the engine ended (a full disk,
        // a conflict clause that rolls back) ends the run.
        if (!Database->GetInTransaction())
          throw Exception(QStringLiteral("The transaction was rolled back: ") + lastError);
        const int result = driver->sqlite3_step(insert->Statement());
        const int reset = driver->sqlite3_reset(insert->Statement());
        if (result == SQLITE_DONE) {
          FDataModified = true;
          ++inserted;
          progressPoint = inserted % 100 == 0 || inserted == Count;
        } else if ((result & 0xff) == SQLITE_CONSTRAINT && Database->GetInTransaction()) {
          // A duplicate key or a refused value: drawn again. The engine's reason alone, the
          // statement has no place in the result text.
          ++failures;
          lastError = driver->sqlite3drv_get_error_msg(Database->Handle(), reset != SQLITE_OK ? reset : result);
        } else {
          Database->CheckError(reset != SQLITE_OK ? reset : result);
          Database->CheckError(result);
        }
      }
      if (progressPoint) {
        ShowProgress(inserted, Count);
        ProcessPendingMessages(this);
        if (!FGenerating)
          break;
      }
      if (inserted == Count || failures > 3 * qint64(Count) || (failures == 100 && inserted == 0))
        break;
    }
    insert.reset();
    savepoint.Release();
  } catch (...) {
    scratch.Cancel();
    // A full disk inside the user's own transaction makes the engine roll all of it back: the
    // message says so, not only that the disk is full.
    savepoint.Fail();
    throw;
  }
  scratch.Cancel();
  notices.Dismiss();
  RefreshAfterCommit([Database] { Database->EnableChangeNotifications(); });

  if (inserted == 0) {
    QString text = QStringLiteral("Unable to generate random data.");
    if (!lastError.isEmpty())
      text += QLatin1Char(' ') + lastError;
    FProgressLabel->SetCaption(text);
  } else {
    // A run the failure rules ended short shows the rows that went in, not the last progress point.
    ShowProgress(inserted, Count);
    FProgressLabel->SetCaption(FProgressLabel->Caption() + QStringLiteral("  Time: %1 ms").arg(timer.Total()));
  }
}
