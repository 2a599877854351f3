/*
 * Hosts the query builder control and turns each reason to rebuild it into one deferred
 * RefreshBuilder. A new database, a modified schema or a foreign layout text raises FLayoutPending
 * and queues the refresh, which clears the builder, points the metadata provider at the current
 * connection, applies FLayout and lowers the flag. While the flag is up, layouts reported by the
 * builder are ignored, so a half-built diagram cannot overwrite FLayout. Generated SQL flows
 * outward only, from the builder through SetSQL to OnSQLChange.
 */
#include "QueryBuilderView.h"

#include "SQLite3.DatabaseExt.h"
#include "System.Async.h"
#include "System.ScopeGuard.h"
#include "System.Services.h"
#include "UI.AlignLayout.h"
#include "UI.Progress.h"
#include "UI.UxGuide.Intf.h"

#include <QGraphicsView>

#include <QCoreApplication>
#include <QMenu>

TQuenlorQueryBuilderView::TQuenlorQueryBuilderView(QWidget* Owner) : TViewPanel(Owner), FAsync(CreateAsync()) {
  if (Owner) {
    Owner->setProperty("Tag", 1);
    SetAlign(this, alClient);
  }
  setFrameStyle(QFrame::NoFrame);
  FQueryBuilder = new TDroqQueryBuilder(this);
  FQueryBuilder->setObjectName(QStringLiteral("QueryBuilder"));
  SetAlign(FQueryBuilder, alClient);
  FMetadataProvider = new TDroqSQLiteMetadataProvider(this);
  FSyntaxProvider = new TDroqSQLiteSyntaxProvider(this);
  FQueryBuilder->SetMetadataProvider(FMetadataProvider);
  FQueryBuilder->SetSyntaxProvider(FSyntaxProvider);
  // Connected only after both providers are attached, so a signal raised by attaching them does
  // not reach this view.
  connect(FQueryBuilder, &TDroqQueryBuilder::OnLayoutChange, this, &TQuenlorQueryBuilderView::BuilderLayoutChanged);
  connect(FQueryBuilder, &TDroqQueryBuilder::OnSQLUpdated, this, &TQuenlorQueryBuilderView::BuilderSQLUpdated);
  connect(FQueryBuilder, &TDroqQueryBuilder::OnPopupMenuCompleted, this, &TQuenlorQueryBuilderView::PopupMenuCompleted);
  // The count restarts at 0 in RefreshBuilder, so the first object added after that reports 1. The
  // total is read again for each object and stays 0 without current metadata.
  connect(FQueryBuilder, &TDroqQueryBuilder::OnMetadataObjectAdded, this, [this] {
    ++FCurrentIndex;
    int total = 0;
    if (TDLSQLiteMetadata* metadata = CurrentMetadata()) {
      QStringList names;
      metadata->DDLCache().Current().GetTableNames(names, false);
      metadata->DDLCache().Current().GetViewNames(names);
      total = static_cast<int>(names.size());
    }
    GetProgress()->DoProgress(tr("Query builder loading metadata object"), FCurrentIndex, total);
  });
  GetUxGuide()->AddObserver(TPropertyChangedEvent(this, &TQuenlorQueryBuilderView::GuideChanged));
  LayoutControls();
}

TQuenlorQueryBuilderView::~TQuenlorQueryBuilderView() {
  // A queued refresh would call a method of this object, so the tasks are stopped before anything
  // else is torn down.
  FAsync->StopAllTasks();
  FAsync.reset();
  if (std::shared_ptr<IUxGuide> guide = TryGetService<IUxGuide>())
    guide->RemoveObserver(TPropertyChangedEvent(this, &TQuenlorQueryBuilderView::GuideChanged));
}

QWidget* TQuenlorQueryBuilderView::GetDefaultControl() { return FQueryBuilder->Diagram(); }

void TQuenlorQueryBuilderView::GuideChanged(QObject*, const QString&) { LayoutControls(); }

// Runs once from the constructor and again on each guide notification, whichever property changed,
// because both margins are simply computed afresh.
void TQuenlorQueryBuilderView::LayoutControls() {
  std::shared_ptr<IUxGuide> guide = GetUxGuide();
  const int h = guide->GetSpacingSmallestSpaceBetweenControlsHorz();
  const int v = guide->GetSpacingSmallestSpaceBetweenControlsVert();
  setContentsMargins(h, v, h, v);
}

void TQuenlorQueryBuilderView::SetCurrentMetadata(TDLSQLiteMetadata* Value) {
  if (Value == FCurrentMetadata.data())
    return;
  FCurrentMetadata = Value;
  ScheduleRefresh();
}

void TQuenlorQueryBuilderView::SetLayout(const QString& Value) {
  if (Value == FLayout)
    return;
  FLayout = Value;
  emit OnLayoutChange(this);
  // Tells the two sources of a layout apart. A text coming from BuilderLayoutChanged already
  // equals the builder's own, so no refresh follows and the diagram being edited is not rebuilt; a
  // text set from outside differs and is applied by a refresh.
  if (FQueryBuilder->LayoutSQL() != Value)
    ScheduleRefresh();
}

void TQuenlorQueryBuilderView::SetSQL(const QString& Value) {
  if (Value == FSQL)
    return;
  FSQL = Value;
  emit OnSQLChange(this);
}

void TQuenlorQueryBuilderView::SetQuoteChars(TQuoteChars Value) {
  FQuoteChars = Value;
  // A value other than qcBrackets selects double quotes. Both quote ends are set before
  // QuotesChanged, so the builder never reacts to a mixed pair.
  const bool brackets = Value == qcBrackets;
  FSyntaxProvider->SetQuoteBegin(brackets ? QStringLiteral("[") : QStringLiteral("\""));
  FSyntaxProvider->SetQuoteEnd(brackets ? QStringLiteral("]") : QStringLiteral("\""));
  FQueryBuilder->QuotesChanged();
}

void TQuenlorQueryBuilderView::SetCapitalization(TCapitalization Value) {
  FCapitalization = Value;
  FQueryBuilder->SetKeywordCase(Value == cpLowerCase ? lcLowerCase : lcUpperCase);
}

void TQuenlorQueryBuilderView::BuilderLayoutChanged() {
  // A diagram built for the database just left, or before its layout was applied, is not this
  // database's layout.
  if (!FLayoutPending)
    SetLayout(FQueryBuilder->LayoutSQL());
}

void TQuenlorQueryBuilderView::BuilderSQLUpdated() {
  QString sql = FQueryBuilder->SQL();
  // SetSQL drops an equal text, so OnSQLChange is emitted only when the statement really differs.
  SetSQL(sql);
}

void TQuenlorQueryBuilderView::LoadIntoSQLBuilder(QObject* /*Sender*/, const QString& SQL) {
  // A refresh still to come would clear the statement away: it runs first.
  if (FLayoutPending)
    RefreshBuilder();
  FQueryBuilder->SetSQL(ConvertBackquotes(SQL));
}

void TQuenlorQueryBuilderView::MetadataAfterRefresh(QObject* Sender) {
  TDLSQLiteMetadata* metadata = CurrentMetadata();
  // A rebuild clears the diagram, so refreshes of other models, or ones that left this schema
  // unmodified, are ignored.
  if (metadata && Sender == metadata && metadata->Modified())
    ScheduleRefresh();
}

void TQuenlorQueryBuilderView::ScheduleRefresh() {
  // Raised before queuing, so a layout the builder reports in the meantime is not stored over
  // FLayout. Changes that come together, such as a new database and then its layout, share one
  // refresh, which reads both members when it runs.
  FLayoutPending = true;
  FAsync->DoLater(TThreadMethod(this, &TQuenlorQueryBuilderView::RefreshBuilder), toIfNotQueued);
}

void TQuenlorQueryBuilderView::RefreshBuilder() {
  FQueryBuilder->setUpdatesEnabled(false);
  // Runs on every way out, an exception included; otherwise the builder would stay frozen with
  // updates disabled.
  auto redraw = ScopeExit([this] {
    FQueryBuilder->setUpdatesEnabled(true);
    FQueryBuilder->update();
  });
  FQueryBuilder->Clear();
  std::shared_ptr<IProgress> progress = GetProgress();
  progress->DoProgress(tr("Refreshing query builder metadata"), 0, 0);
  FCurrentIndex = 0;
  TDLSQLiteMetadata* metadata = CurrentMetadata();
  TDLSQLiteDatabaseExt* connection = metadata ? metadata->Database() : nullptr;
  // Metadata whose database is not connected is treated like no metadata: the provider is emptied
  // and the object list cleared.
  if (connection && connection->GetConnected()) {
    FMetadataProvider->SetMetadata(metadata);
    FMetadataProvider->SetConnection(connection);
    FMetadataProvider->Connect();
    FQueryBuilder->RefreshMetadata();
  } else {
    FMetadataProvider->SetMetadata(nullptr);
    FMetadataProvider->SetConnection(nullptr);
    FQueryBuilder->ClearMetadata();
  }
  progress->DoProgress(tr("Finished refreshing query builder metadata"), 0, 0);
  // The layout names objects of the database, so it is applied only after the object list has been
  // reloaded.
  FQueryBuilder->SetLayoutSQL(FLayout);
  // Lowered last, so layout changes reported by the steps above are not taken as the user's. If
  // one of them throws, the flag stays up and FLayout keeps its text.
  FLayoutPending = false;
}

void TQuenlorQueryBuilderView::PopupMenuCompleted() {
  if (!CurrentMetadata())
    return;
  // Each menu entry holds its action weakly, so an entry whose action was never set or has been
  // destroyed does nothing when chosen.
  const auto trigger = [](QPointer<QAction> action) {
    return [action] {
      if (action)
        action->trigger();
    };
  };
  TDroqQueryBuilder* builder = FQueryBuilder;
  builder->PopupMenuAddItem(nullptr, QStringLiteral("-"), nullptr);
  builder->PopupMenuAddItem(nullptr, tr("Build SQL"), trigger(FQueryBuilderBuildSQL));
  builder->PopupMenuAddItem(nullptr, tr("Build and Execute SQL"), trigger(FQueryBuilderBuildAndExecuteSQL));
  builder->PopupMenuAddItem(nullptr, QStringLiteral("-"), nullptr);
  builder->PopupMenuAddItem(nullptr, tr("Rearrange layout"), [builder] { builder->Rearrange(); });
}

void QueryBuilderViewModuleStart() {
  qRegisterMetaType<TDroqQueryBuilder*>();
  qRegisterMetaType<QAction*>();
}
