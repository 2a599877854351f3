#include "LogViewModel.h"

#include "MetadataList.h"
#include "SQLite3.Database.h"
#include "SQLite3.KeyStatements.h"
#include "SQLite3.Metadata.h"
#include "System.Logging.h"
#include "System.ScopeGuard.h"
#include "System.SignalGuard.h"
#include "System.ThreadTimer.h"

#include <QTime>
#include <QTimeZone>

#include <cmath>
#include <cstdlib>
#include <exception>
#include <time.h>
#include <unistd.h>

namespace {

constexpr qint64 cMsPerDay = 86400000;

// Frames of the logging itself: Add, AddRow and the connection handler that called Add.
constexpr int cLoggingFrames = 3;

// Days from 1899-12-30, the base of date-time fields, to 1970-01-01.
constexpr qint64 cDaysTo1970 = 25569;

double MsToDays(qint64 Ms) { return double(Ms) / double(cMsPerDay); }
qint64 DaysToMs(double Days) { return qint64(std::llround(Days * double(cMsPerDay))); }

// When the last row came, for the display timer. The kernel's coarse clock is a read from memory and
// costs a fraction of the precise one, which is read on every row; its few milliseconds of grain are
// nothing beside the display delay.
qint64 CoarseMonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

QString TimeOfDayText(qint64 Ms) {
  return QTime::fromMSecsSinceStartOfDay(int(Ms % cMsPerDay)).toString(QStringLiteral("hh:mm:ss.zzz"));
}

// The value of a date-time field: whole days since 1899-12-30 plus the fraction of the day.
double DateTimeValue(qint64 WallMs) {
  qint64 days = WallMs / cMsPerDay;
  qint64 ms = WallMs % cMsPerDay;
  if (ms < 0) {
    --days;
    ms += cMsPerDay;
  }
  return double(days) + MsToDays(ms);
}

} // namespace

TQuenlorLogViewModel::TQuenlorLogViewModel(QObject* parent)
    : TViewModel(parent), FDataSet(std::make_unique<TLogDataSet>()), FTimer(std::make_unique<TThreadTimer>()) {
  SetTitle(tr("Log"));
  FID = FDataSet->CreateField(ftLargeint, QStringLiteral("ID"));
  FDateTime = FDataSet->CreateField(ftDateTime, QStringLiteral("DateTime"));
  FDelta = FDataSet->CreateField(ftTime, QStringLiteral("Delta"));
  FTotalTime = FDataSet->CreateField(ftLargeint, QStringLiteral("TotalTime"));
  FAlias = FDataSet->CreateField(ftWideString, QStringLiteral("Alias"), 100);
  FSQL = FDataSet->CreateField(ftWideMemo, QStringLiteral("SQL"));
  FErrorCode = FDataSet->CreateField(ftLargeint, QStringLiteral("ErrorCode"));
  FThreadID = FDataSet->CreateField(ftLargeint, QStringLiteral("ThreadID"));
  FStack = FDataSet->CreateField(ftWideMemo, QStringLiteral("Stack"));
  FID->SetDisplayLabel(tr("ID"));
  FDateTime->SetDisplayLabel(tr("Date/Time"));
  FDelta->SetDisplayLabel(tr("Delta"));
  FTotalTime->SetDisplayLabel(tr("Total Time"));
  FAlias->SetDisplayLabel(tr("Database"));
  FSQL->SetDisplayLabel(tr("SQL"));
  FErrorCode->SetDisplayLabel(tr("Error Code"));
  FThreadID->SetDisplayLabel(tr("Thread ID"));
  FStack->SetDisplayLabel(tr("Stack"));
  for (TField* field : {FDateTime, FDelta, FSQL, FStack})
    field->OnGetText = [this](TField* Sender, bool DisplayText) { return FieldText(Sender, DisplayText); };
  FDataSet->SetReadOnly(true);

  FTimer->SetEnabled(false);
  FTimer->SetOnTimer([this](TThreadTimer*) { TimerTick(); });
}

TQuenlorLogViewModel::~TQuenlorLogViewModel() {
  UnhookAll();
  FTimer.reset();
  // Rows of a burst still waiting: the controls are enabled again before the data set goes.
  if (FDisplayPending && FDataSet->ControlsDisabled())
    FDataSet->EnableControls();
}

// ---- Texts ----------------------------------------------------------------------------------------

QString TQuenlorLogViewModel::FieldText(TField* Field, bool DisplayText) {
  if (Field == FSQL) {
    const QString sql = Field->GetAsString();
    return DisplayText ? sql.left(cShownSQLLength) : sql;
  }
  if (Field == FStack) {
    const QString text = StackText(FID->GetAsLargeInt());
    return DisplayText ? CompactStackTrace(text) : text;
  }
  // The stored number itself: the date-time classes would ask this very text to convert.
  double value = 0;
  if (!Field->GetData(&value))
    return QString();
  const qint64 ms = DaysToMs(value);
  if (Field == FDateTime) {
    const QDate date = QDate(1899, 12, 30).addDays(ms / cMsPerDay);
    return date.toString(QStringLiteral("yyyy-MM-dd")) + u' ' + TimeOfDayText(ms);
  }
  // Delta: whole days in front once there is one.
  const qint64 days = ms / cMsPerDay;
  const QString time = TimeOfDayText(ms);
  return days >= 1 ? QStringLiteral("%1 days ").arg(days) + time : time;
}

QString TQuenlorLogViewModel::StackText(qint64 ID) const {
  const qint64 index = ID - FFirstStackID;
  if (index < 0 || index >= qint64(FStacks.size()))
    return QString();
  return StackTraceText(FStacks[size_t(index)]);
}

qint64 TQuenlorLogViewModel::CurrentThreadID() {
  thread_local const qint64 id = qint64(gettid());
  return id;
}

// The local time, read without the time-zone file lookups of QDateTime::currentDateTime() on every
// row: the offset from UTC is taken again once a second. Delta counts wall-clock time here, and the
// time between the moments an injected clock gives.
TQuenlorLogViewModel::TMoment TQuenlorLogViewModel::Now() {
  if (FClock) {
    const QDateTime now = FClock();
    static const QDate cBase(1899, 12, 30);
    return {cBase.daysTo(now.date()) * cMsPerDay + now.time().msecsSinceStartOfDay(), now.toMSecsSinceEpoch()};
  }
  const qint64 utc = QDateTime::currentMSecsSinceEpoch();
  if (!FOffsetRead || std::abs(utc - FOffsetReadAt) >= 1000) {
    FOffsetMs = qint64(QDateTime::fromMSecsSinceEpoch(utc).offsetFromUtc()) * 1000;
    FOffsetReadAt = utc;
    FOffsetRead = true;
  }
  const qint64 local = utc + FOffsetMs;
  return {local + cDaysTo1970 * cMsPerDay, local};
}

// ---- Rows -----------------------------------------------------------------------------------------

void TQuenlorLogViewModel::DatabaseOnProfile(QObject* Sender, const QString& SQL, quint64 Time) {
  // Nanoseconds to milliseconds, within the 64-bit range whatever the engine reports.
  Add(Sender, SQL, qint64(Time / 1000000u), -1, CurrentThreadID());
}

void TQuenlorLogViewModel::DatabaseAfterPrepare(QObject* Sender, const QString& SQL, int ErrorCode) {
  if (ErrorCode != 0)
    Add(Sender, SQL, -1, ErrorCode, CurrentThreadID());
}

void TQuenlorLogViewModel::Add(QObject* Sender, const QString& SQL, qint64 TotalTime, qint64 ErrorCode,
                               qint64 ThreadID) {
  try {
    AddRow(Sender, SQL, TotalTime, ErrorCode, ThreadID);
  } catch (const std::exception& e) {
    TLogging::Log(this, QStringLiteral("SQL log row dropped"), QString::fromUtf8(e.what()));
    qWarning("SQL log row dropped: %s", e.what());
  } catch (...) {
    TLogging::Log(this, QStringLiteral("SQL log row dropped"));
    qWarning("SQL log row dropped");
  }
}

void TQuenlorLogViewModel::AddRow(QObject* Sender, const QString& SQL, qint64 TotalTime, qint64 ErrorCode,
                                  qint64 ThreadID) {
  const TMoment now = Now();
  const qint64 id = FLastID + 1;
  if (FLastID == 0 || !FHasFirstTime) {
    FFirstDeltaBaseMs = now.DeltaBaseMs;
    FHasFirstTime = true;
  }
  const TStackAddresses stack = CaptureStackTrace(cLoggingFrames);
  int alias = -1;
  if (auto* database = qobject_cast<TDLSQLiteDatabase*>(Sender))
    alias = PendingAlias(database->GetAliasName());
  // Masked again whatever the sender did; a text with nothing to mask is copied as it is.
  const bool carriesKey = CarriesKey(SQL);
  const QString masked = carriesKey ? MaskSQLKeys(SQL) : QString();

  if (!FDisplayPending) {
    if (!FDataSet->Active())
      FDataSet->Open();
    FDataSet->DisableControls();
    FDisplayPending = true;
  }
  // What may fail comes first: a row and its stack are added together or not at all. Once the log
  // has filled up, nothing here allocates.
  FPending.MakeRoom();
  FStacks.MakeRoom();
  const char16_t* text = FPendingTexts.Add(carriesKey ? QStringView(masked) : QStringView(SQL), FPendingSerial);
  ++FPendingSerial;
  TPendingRow& row = FPending.push_back();
  row.ID = id;
  row.WallMs = now.WallMs;
  row.DeltaMs = std::max<qint64>(0, now.DeltaBaseMs - FFirstDeltaBaseMs);
  row.TotalTime = TotalTime;
  row.ErrorCode = ErrorCode;
  row.ThreadID = ThreadID;
  row.SQL = text;
  row.Alias = alias;
  if (FStacks.empty())
    FFirstStackID = id;
  FStacks.push_back() = stack;
  FLastID = id;

  // The data set's count is asked only near the cap: the rows stored bound it from above.
  const qint64 pending = qint64(FPending.size());
  if (FStoredRows + pending >= cMaxRows && FDataSet->RecordCount() + pending >= cMaxRows)
    Trim();
  FLastRowAt = CoarseMonotonicMs();
  if (!FTimerArmed)
    ArmTimer(cDisplayDelayMs);
}

void TQuenlorLogViewModel::Trim() {
  FDataSet->DisableControls();
  auto enable = ScopeExit([this] { FDataSet->EnableControls(); });
  // The oldest half goes in one pass, from the rows in the order they were added (the data set's
  // before the waiting ones); a sort the user chose is applied again afterwards.
  FDataSet->OrderAsAdded();
  int drop = cMaxRows / 2;
  TDLDataSetData* store = FDataSet->Recs();
  for (; drop > 0 && store->Count() > 0; --drop)
    store->Delete(0);
  FStoredRows = store->Count();
  FPending.pop_front(std::size_t(drop));
  // The serial of the first waiting row, or of the next one.
  FPendingTexts.DropBefore(FPendingSerial - qint64(FPending.size()));
  FDataSet->First();
  const qint64 firstKept = !FDataSet->IsEmpty() ? FID->GetAsLargeInt()
                           : !FPending.empty()  ? FPending.front().ID
                                                : FLastID + 1;
  if (FFirstStackID < firstKept) {
    const qint64 gone = std::min<qint64>(firstKept - FFirstStackID, qint64(FStacks.size()));
    FStacks.pop_front(std::size_t(gone));
    FFirstStackID += gone;
  }
  FDataSet->SortAgain();
  FDataSet->Last();
}

int TQuenlorLogViewModel::PendingAlias(const QString& Name) {
  // Rows come in runs from one database: the last alias is nearly always the one.
  for (qsizetype i = FPendingAliasNames.size() - 1; i >= 0; --i)
    if (FPendingAliasNames.at(i) == Name)
      return int(i);
  FPendingAliases.append(Name.left(FAlias->Size()));
  FPendingAliasNames.append(Name);
  return int(FPendingAliasNames.size() - 1);
}

TDLMemDataSet* TQuenlorLogViewModel::DataSet() const {
  StorePendingRows();
  return FDataSet.get();
}

void TQuenlorLogViewModel::StorePendingRows() const {
  if (FPending.empty())
    return;
  if (!FDataSet->Active())
    FDataSet->Open();
  // The rows go straight into the store: the data set's append, edit buffer and post cost several
  // times what a statement costs the engine, and nothing observes the rows until the display timer
  // enables the controls again.
  for (std::size_t i = 0; i < FPending.size(); ++i) {
    const TPendingRow& row = FPending[i];
    std::unique_ptr<TDLRecData> rec = FDataSet->NewRecData();
    const auto setInt = [&rec](TField* field, qint64 value) { rec->SetField(field->Def(), &value); };
    const auto setFloat = [&rec](TField* field, double value) { rec->SetField(field->Def(), &value); };
    const auto setText = [&rec](TField* field, const char16_t* value) { rec->SetField(field->Def(), value); };
    setInt(FID, row.ID);
    setFloat(FDateTime, DateTimeValue(row.WallMs));
    setFloat(FDelta, MsToDays(row.DeltaMs));
    if (row.TotalTime >= 0)
      setInt(FTotalTime, row.TotalTime);
    if (row.Alias >= 0)
      setText(FAlias, reinterpret_cast<const char16_t*>(FPendingAliases.at(row.Alias).utf16()));
    setText(FSQL, row.SQL);
    if (row.ErrorCode >= 0)
      setInt(FErrorCode, row.ErrorCode);
    setInt(FThreadID, row.ThreadID);
    // The grid shows NULL for a field without a value; the stack's text comes from the addresses.
    setText(FStack, u" ");
    rec->ClearModifiedFlag();
    FDataSet->AddRecData(std::move(rec), true);
    ++FStoredRows;
  }
  ClearPendingRows();
  FDataSet->SortAgain();
}

void TQuenlorLogViewModel::ClearPendingRows() const {
  FPending.clear();
  FPendingTexts.Clear();
  FPendingAliases.clear();
  FPendingAliasNames.clear();
}

void TQuenlorLogViewModel::Clear(QObject* /*Sender*/) {
  if (FDataSet->Active()) {
    FDataSet->DisableControls();
    auto enable = ScopeExit([this] { FDataSet->EnableControls(); });
    // Every row at once from the store; the data set then finds itself empty.
    FDataSet->Recs()->Clear();
    FStoredRows = 0;
    FDataSet->First();
  }
  ClearPendingRows();
  FLastID = 0;
  FHasFirstTime = false;
  FStacks.clear();
  FFirstStackID = 1;
}

// ---- Display timer --------------------------------------------------------------------------------

void TQuenlorLogViewModel::ArmTimer(qint64 DelayMs) {
  FTimer->SetEnabled(false);
  FTimer->SetInterval(quint32(std::clamp<qint64>(DelayMs, 1, cDisplayDelayMs)));
  FTimer->SetEnabled(true);
  FTimerArmed = true;
}

// Restarting a timer for every row of a burst would cost more than the row: the timer is armed once
// and, when it ticks early, waits for the rest of the 100 ms since the last row.
void TQuenlorLogViewModel::TimerTick() {
  FTimer->SetEnabled(false);
  FTimerArmed = false;
  const qint64 waited = FLastRowAt >= 0 ? CoarseMonotonicMs() - FLastRowAt : cDisplayDelayMs;
  if (waited < cDisplayDelayMs) {
    ArmTimer(cDisplayDelayMs - waited);
    return;
  }
  ShowNewRows();
}

void TQuenlorLogViewModel::ShowNewRows() {
  if (!FDisplayPending)
    return;
  FDisplayPending = false;
  StorePendingRows();
  if (FDataSet->ControlsDisabled())
    FDataSet->EnableControls();
  if (FDataSet->Active())
    FDataSet->Last();
}

// ---- Connections ----------------------------------------------------------------------------------

TMetadataList* TQuenlorLogViewModel::MetadataList() const { return FMetadataList.data(); }

void TQuenlorLogViewModel::SetMetadataList(TMetadataList* Value) {
  if (Value == FMetadataList.data())
    return;
  UnhookAll();
  FMetadataList = Value;
  if (!Value)
    return;
  Value->AddObserver(TDroqCollectionNotifyEvent(this, &TQuenlorLogViewModel::ListChanged));
  for (int i = 0; i < Value->Count(); ++i)
    HookDatabase(Value->Items(i));
}

void TQuenlorLogViewModel::ListChanged(QObject*, QObject* Item, TDroqCollectionNotification Action) {
  if (Action == vnAdded)
    HookDatabase(Item);
  else if (Action == vnRemoved || Action == vnExtracted)
    UnhookDatabase(Item);
}

// Typed connections add the log beside any handler a connection has already; each ends by itself
// when either side is destroyed, and unhooking removes exactly the log's own.
void TQuenlorLogViewModel::HookDatabase(QObject* Metadata) {
  auto* model = qobject_cast<TDLSQLiteMetadata*>(Metadata);
  if (!model || FHooks.contains(Metadata) || !model->Database())
    return;
  TDLSQLiteDatabase* database = model->Database();
  QList<QMetaObject::Connection>& hooks = FHooks[Metadata];
  hooks << connect(
      database, &TDLSQLiteDatabase::OnProfile, this,
      [this](QObject* Sender, const QString& SQL, quint64 Time) {
        RunFromSignal([&] { DatabaseOnProfile(Sender, SQL, Time); });
      },
      Qt::DirectConnection);
  hooks << connect(
      database, &TDLSQLiteDatabase::AfterPrepare, this,
      [this](QObject* Sender, const QString& SQL, int ErrorCode) {
        RunFromSignal([&] { DatabaseAfterPrepare(Sender, SQL, ErrorCode); });
      },
      Qt::DirectConnection);
  hooks << connect(Metadata, &QObject::destroyed, this, [this, Metadata] { FHooks.remove(Metadata); });
}

void TQuenlorLogViewModel::UnhookDatabase(QObject* Metadata) {
  const auto it = FHooks.constFind(Metadata);
  if (it == FHooks.constEnd())
    return;
  for (const QMetaObject::Connection& hook : it.value())
    disconnect(hook);
  FHooks.erase(it);
}

void TQuenlorLogViewModel::UnhookAll() {
  for (const QList<QMetaObject::Connection>& hooks : std::as_const(FHooks))
    for (const QMetaObject::Connection& hook : hooks)
      disconnect(hook);
  FHooks.clear();
  if (FMetadataList)
    FMetadataList->RemoveObserver(TDroqCollectionNotifyEvent(this, &TQuenlorLogViewModel::ListChanged));
  FMetadataList = nullptr;
}
