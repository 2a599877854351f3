#pragma once
// The engine and a fixture for the grid tests: a database file in a temporary folder, a data source
// and a grid shown on the test platform.

#include "ClipTools.h"
#include "DB.DataSource.h"
#include "DataGrid.h"
#include "SQLite3.Database.h"
#include "SQLite3.Driver.h"
#include "TestEngine.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>
#include <functional>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// Runs Action on the modal dialog once it shows (polling, so that it also works when the dialog's
// own start-up runs the event loop first).
inline void WhenModal(std::function<void(QWidget* Modal)> Action) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, timer, [timer, Action] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      timer->stop();
      timer->deleteLater();
      Action(modal);
    }
  });
  timer->start(5);
}

// Presses a button of the message dialog that will show.
inline void AnswerDialog(const QString& Button) {
  WhenModal([Button](QWidget* Modal) {
    if (auto* button = Modal->findChild<QAbstractButton*>(Button))
      button->click();
  });
}

class GridTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    Db.SetSQLite3Driver(Engine());
    Db.SetFileName(FDir.filePath(QStringLiteral("grid.db")));
    Db.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
    Grid = std::make_unique<TDataGrid>();
    Grid->resize(800, 600);
  }
  void TearDown() override { Grid.reset(); }

  // Shows the data set in the grid and waits for its columns.
  void Show(TDataSet* DataSet) {
    Source.SetDataSet(DataSet);
    Grid->SetDataSource(&Source);
    Grid->show();
    ASSERT_TRUE(WaitFor([this] { return Grid->View()->ColumnCount() > 0; }));
    QApplication::processEvents();
  }
  TDroqGridDBTableView* View() const { return Grid->View(); }
  TDroqGridDBDataController* Controller() const { return Grid->DataController(); }
  // The view's column of a field.
  int ColumnOf(const QString& FieldName) const {
    for (int i = 0; i < View()->ColumnCount(); ++i)
      if (View()->Columns(i)->FieldName() == FieldName)
        return i;
    return -1;
  }
  QString Cell(int Row, const QString& FieldName) { return Grid->CellText(Row, ColumnOf(FieldName)); }
  // The open in-place text editor; null when none is open.
  QLineEdit* Editor() const {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QLineEdit* editor : View()->viewport()->findChildren<QLineEdit*>())
      if (editor->isVisible())
        return editor;
    return nullptr;
  }
  QPoint CellCenter(int Row, int Column) const {
    return View()->visualRect(Controller()->index(Row, Column)).center();
  }

  QTemporaryDir FDir;
  TDLSQLiteDatabase Db;
  TDataSource Source;
  std::unique_ptr<TDataGrid> Grid;
};

// Leaves only one form of the clipboard's rows, as a receiver that found just that one.
inline void KeepOnlyClipboardForm(uint Format) {
  QByteArray bytes;
  ASSERT_TRUE(GetClipboardBytes(Format, bytes));
  auto mime = std::make_unique<QMimeData>();
  mime->setData(ClipboardFormatMimeType(Format), bytes);
  QGuiApplication::clipboard()->setMimeData(mime.release());
}
