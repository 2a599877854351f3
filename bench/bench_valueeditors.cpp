// The value editors on large values, each beside the bare control on the same data in the same run:
// a 10 MB text from EditText until the text control's first paint, beside a QPlainTextEdit given the
// same text until its first paint; a 50 MB blob from EditBlob until the hex editor's first paint,
// beside the hex editor alone (as bench_hexview measures it); and the time of one typed key in the
// 10 MB text, with the repaint it causes. EditBlob of an empty value shows the dialog's own cost,
// which does not grow with the value.
//
//   bench_valueeditors [TEXT_MEGABYTES [BLOB_MEGABYTES]]
//
// Each figure is the best of three runs.

#include "BlobView.h"
#include "Data.Fields.h"
#include "Data.MemDataSet.h"
#include "HexEditor.h"
#include "MemoView.h"
#include "ValueTextEdit.h"
#include "UxGuide.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// Times from Start until the first paint of a viewport that Matches, counting that paint.
class TFirstPaint : public QObject {
public:
  explicit TFirstPaint(std::function<bool(QObject*)> Matches) : FMatches(std::move(Matches)) {
    qApp->installEventFilter(this);
  }
  ~TFirstPaint() override { qApp->removeEventFilter(this); }
  void Start() {
    FDone = false;
    FTimer.start();
  }
  bool Done() const { return FDone; }
  double Ms() const { return FMs; }
  // Runs when the first paint is done.
  std::function<void()> OnPainted;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (FDone || Event->type() != QEvent::Paint || !FMatches(Watched))
      return false;
    FDone = true;
    Watched->event(Event);
    FMs = FTimer.nsecsElapsed() / 1e6;
    if (OnPainted)
      QTimer::singleShot(0, OnPainted);
    return true;
  }

private:
  std::function<bool(QObject*)> FMatches;
  QElapsedTimer FTimer;
  bool FDone = false;
  double FMs = 0;
};

bool IsViewportOf(QObject* Watched, const char* ClassName) {
  return Watched->parent() && Watched->parent()->inherits(ClassName) && Watched->objectName() == QLatin1String("qt_scrollarea_viewport");
}

QString MakeText(qint64 Megabytes) {
  QString line = QStringLiteral("The quick brown fox jumps over the lazy dog; value %1, and some more words.\n");
  QString text;
  text.reserve(Megabytes * 1024 * 1024 + 200);
  for (int i = 0; text.size() < Megabytes * 1024 * 1024; ++i)
    text += line.arg(i);
  return text;
}

void CloseModal() {
  if (QWidget* modal = QApplication::activeModalWidget())
    static_cast<QDialog*>(modal)->reject();
}

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  UxGuideModuleStart();
  DataFieldsModuleStart();
  const qint64 textMb = argc > 1 ? std::atoll(argv[1]) : 10;
  const qint64 blobMb = argc > 2 ? std::atoll(argv[2]) : 50;
  const QString text = MakeText(textMb);
  QByteArray blob(blobMb * 1024 * 1024, Qt::Uninitialized);
  for (qint64 i = 0; i < blob.size(); ++i)
    blob[i] = static_cast<char>((i * 131) >> 3);

  TDLMemDataSet ds;
  ds.CreateField(ftWideMemo, QStringLiteral("s"));
  ds.CreateField(ftBlob, QStringLiteral("b"));
  ds.CreateField(ftBlob, QStringLiteral("e"));
  ds.Open();
  ds.Append();
  ds.FieldByName(QStringLiteral("s"))->SetAsWideString(text);
  ds.FieldByName(QStringLiteral("b"))->SetAsBytes(blob);
  ds.Post();

  double best[6] = {1e30, 1e30, 1e30, 1e30, 1e30, 1e30};
  for (int run = 0; run < 3; ++run) {
    {
      TFirstPaint paint([](QObject* W) { return IsViewportOf(W, "TValueTextEdit"); });
      paint.OnPainted = CloseModal;
      paint.Start();
      TfrmMemoView::EditText(ds.FieldByName(QStringLiteral("s")));
      best[0] = std::min(best[0], paint.Ms());
    }
    {
      TFirstPaint paint([](QObject* W) { return IsViewportOf(W, "QPlainTextEdit"); });
      paint.Start();
      QDialog dialog;
      auto* layout = new QVBoxLayout(&dialog);
      auto* edit = new QPlainTextEdit(&dialog);
      layout->addWidget(edit);
      dialog.resize(640, 480);
      edit->setPlainText(text);
      dialog.show();
      while (!paint.Done())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
      best[1] = std::min(best[1], paint.Ms());
    }
    {
      TFirstPaint paint([](QObject* W) { return IsViewportOf(W, "TDroqHexEditor"); });
      paint.OnPainted = CloseModal;
      paint.Start();
      TfrmBlobView::EditBlob(ds.FieldByName(QStringLiteral("b")));
      best[2] = std::min(best[2], paint.Ms());
    }
    {
      // The dialog's own cost, whatever the value's size.
      TFirstPaint paint([](QObject* W) { return IsViewportOf(W, "TDroqHexEditor"); });
      paint.OnPainted = CloseModal;
      paint.Start();
      TfrmBlobView::EditBlob(ds.FieldByName(QStringLiteral("e")));
      best[5] = std::min(best[5], paint.Ms());
    }
    {
      TFirstPaint paint([](QObject* W) { return IsViewportOf(W, "TDroqHexEditor"); });
      paint.Start();
      TDroqHexEditor editor;
      editor.resize(640, 480);
      editor.SetAsBytes(blob);
      editor.show();
      while (!paint.Done())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
      best[3] = std::min(best[3], paint.Ms());
    }
  }
  {
    // Keys typed in the middle of the 10 MB text, each with the events and the repaint it causes.
    constexpr int cKeys = 200;
    QTimer::singleShot(0, [&] {
      auto* form = qobject_cast<TfrmMemoView*>(QApplication::activeModalWidget());
      TValueTextEdit* memo = form->DataMemo();
      QTextCursor cursor = memo->textCursor();
      cursor.setPosition(static_cast<int>(text.size() / 2));
      memo->setTextCursor(cursor);
      QApplication::processEvents();
      QElapsedTimer timer;
      timer.start();
      for (int i = 0; i < cKeys; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(memo, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(memo, &release);
        memo->viewport()->repaint();
        QApplication::processEvents();
      }
      best[4] = timer.nsecsElapsed() / 1e6 / cKeys;
      form->reject();
    });
    TfrmMemoView::EditText(ds.FieldByName(QStringLiteral("s")));
  }
  std::printf("text: %lld MB (%lld characters), blob: %lld MB\n", static_cast<long long>(textMb),
              static_cast<long long>(text.size()), static_cast<long long>(blobMb));
  std::printf("EditText to first paint: %.1f ms; QPlainTextEdit to first paint: %.1f ms\n", best[0], best[1]);
  std::printf("EditBlob to first paint: %.1f ms; hex editor alone to first paint: %.1f ms\n", best[2], best[3]);
  std::printf("EditBlob of an empty value to first paint (the dialog's own cost): %.1f ms\n", best[5]);
  std::printf("typing in the text editor: %.2f ms a key\n", best[4]);
  std::printf("bench_valueeditors ratios: text %.2f (goal 2), hex %.2f (goal 2), key %.2f ms (goal 16)\n",
              best[0] / best[1], best[2] / best[3], best[4]);
  UxGuideModuleStop();
  return 0;
}
