#pragma once
// The floor Qt itself sets for a first screen of rows: a plain QTableView over a minimal table model
// that reads the first rows of a SELECT with one prepared statement (through the driver's entry
// table) and hands each value over as it was stored, nothing else. The benchmarks time their own
// "open to first painted screen" beside it, in the same process, at the same window size and font,
// and both sides end at the same moment: the end of the window's repaint that drew the first rows
// (TScreenClock), header and scroll bars included.

#include "SQLite3.Driver.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QEvent>
#include <QTableView>
#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

class TPlainRowsModel : public QAbstractTableModel {
public:
  // Reads up to Limit rows of SQL; false when it does not prepare or a step fails.
  bool Load(TSQLite3Driver* Driver, sqlite3* Db, const QByteArray& SQL, int Limit) {
    beginResetModel();
    FNames.clear();
    FValues.clear();
    sqlite3_stmt* statement = nullptr;
    bool ok = Driver->sqlite3_prepare_v2(Db, SQL.constData(), int(SQL.size()), &statement, nullptr) == SQLITE_OK;
    FColumns = ok ? Driver->sqlite3_column_count(statement) : 0;
    for (int c = 0; c < FColumns; ++c)
      FNames.append(QString::fromUtf8(Driver->sqlite3_column_name(statement, c)));
    int rows = 0;
    while (ok && rows < Limit) {
      const int result = Driver->sqlite3_step(statement);
      if (result != SQLITE_ROW) {
        ok = result == SQLITE_DONE;
        break;
      }
      for (int c = 0; c < FColumns; ++c)
        switch (Driver->sqlite3_column_type(statement, c)) {
        case SQLITE_INTEGER:
          FValues.emplace_back(qint64(Driver->sqlite3_column_int64(statement, c)));
          break;
        case SQLITE_FLOAT:
          FValues.emplace_back(Driver->sqlite3_column_double(statement, c));
          break;
        case SQLITE_TEXT:
          FValues.emplace_back(
              QString::fromUtf8(reinterpret_cast<const char*>(Driver->sqlite3_column_text(statement, c)),
                                Driver->sqlite3_column_bytes(statement, c)));
          break;
        case SQLITE_BLOB:
          FValues.emplace_back(QByteArray(static_cast<const char*>(Driver->sqlite3_column_blob(statement, c)),
                                          Driver->sqlite3_column_bytes(statement, c)));
          break;
        default:
          FValues.emplace_back();
        }
      ++rows;
    }
    Driver->sqlite3_finalize(statement);
    FRows = rows;
    endResetModel();
    return ok;
  }
  int rowCount(const QModelIndex& Parent = QModelIndex()) const override { return Parent.isValid() ? 0 : FRows; }
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override { return Parent.isValid() ? 0 : FColumns; }
  QVariant data(const QModelIndex& Index, int Role) const override {
    if (Role != Qt::DisplayRole || !Index.isValid())
      return QVariant();
    const QVariant& value = FValues[std::size_t(Index.row()) * std::size_t(FColumns) + std::size_t(Index.column())];
    // A blob shows as nothing, as in the grid.
    return value.typeId() == QMetaType::QByteArray ? QVariant() : value;
  }
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override {
    if (Role != Qt::DisplayRole)
      return QVariant();
    return Orientation == Qt::Horizontal ? QVariant(FNames.value(Section)) : QVariant(Section + 1);
  }

private:
  QStringList FNames;
  std::vector<QVariant> FValues;
  int FColumns = 0;
  int FRows = 0;
};

// Notes when a paint of the watched viewport has been handled, in processor time of the process, and
// counts its paints.
class TPlainPaintWatch : public QObject {
public:
  explicit TPlainPaintWatch(QWidget* Viewport) { Viewport->installEventFilter(this); }
  double Painted = -1;
  int Paints = 0;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() != QEvent::Paint || FInside)
      return false;
    FInside = true;
    QCoreApplication::sendEvent(Watched, Event);
    FInside = false;
    ++Paints;
    if (Painted < 0)
      Painted = ProcessMs();
    return true;
  }

public:
  static double ProcessMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
  }

private:
  bool FInside = false;
};

// When the first screen of rows was done, in processor time of the process: the end of the window's
// repaint during which Drawn (a count of what the watched side draws: cells, or paints of the plain
// view's viewport) first changed, so the header, the scroll bars and the rest of the window painted
// with the rows count on either side. Negative until then, and when the rows were drawn outside a
// repaint of the window.
class TScreenClock : public QObject {
public:
  TScreenClock(QWidget* Window, std::function<int()> Drawn) : FWindow(Window), FDrawn(std::move(Drawn)) {
    Window->installEventFilter(this);
  }
  double Done = -1;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Watched != FWindow || Event->type() != QEvent::UpdateRequest || FInside)
      return false;
    const int drawn = FDrawn();
    FInside = true;
    QCoreApplication::sendEvent(Watched, Event);
    FInside = false;
    if (Done < 0 && FDrawn() != drawn)
      Done = TPlainPaintWatch::ProcessMs();
    return true;
  }

private:
  QWidget* FWindow;
  std::function<int()> FDrawn;
  bool FInside = false;
};

// The best of Runs: processor time from the read of the first Limit rows of SQL to the end of the
// first repaint of a shown plain QTableView over them, Size and Font as given. Negative when the read
// failed.
inline double PlainTableFloorMs(TSQLite3Driver* Driver, sqlite3* Db, const QByteArray& SQL, const QSize& Size,
                                const QFont& Font, int Runs, int Limit = 512) {
  QTableView view;
  view.setFont(Font);
  view.resize(Size);
  view.show();
  QApplication::processEvents();
  TPlainPaintWatch watch(view.viewport());
  TScreenClock screen(&view, [&watch] { return watch.Paints; });
  double best = 1e9;
  for (int i = 0; i < Runs; ++i) {
    view.setModel(nullptr);
    QApplication::processEvents();
    auto model = std::make_unique<TPlainRowsModel>();
    watch.Painted = -1;
    screen.Done = -1;
    const double started = TPlainPaintWatch::ProcessMs();
    if (!model->Load(Driver, Db, SQL, Limit))
      return -1;
    view.setModel(model.get());
    while (watch.Painted < 0)
      QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    best = std::min(best, (screen.Done >= 0 ? screen.Done : watch.Painted) - started);
    view.setModel(nullptr);
  }
  return best;
}
