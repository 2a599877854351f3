// SQL highlighting benchmark. A generated script of about 10 MB holding every token kind is styled
// completely in a QsciScintilla (offscreen), with the program's lexer and with QScintilla's own SQL
// lexer, each in a child process of its own so that each peak resident memory is its own; the best of
// three runs on each side. Then a script of 100,000 lines: 100 characters typed in the middle of plain
// lines, each followed by the styling a paint asks for (styles from where
// they end through the last line on screen) (median time and lines restyled), and "/*" typed
// there (lines restyled in that turn, against the lines the editor shows). Last, the same typing in the
// real SQL tab of the main window (its view, bindings and view model, offscreen): a key pressed and
// released in the editor and every event it queues handled, the median over 100 keys, by the clock and
// in processor time of the process.
//
//   bench_highlight

#include "AppFolders.h"
#include "EditorThemes.h"
#include "Folders.h"
#include "MainView.h"
#include "MainViewModel.h"
#include "DatabaseCommands.h"
#include "ViewCommands.h"
#include "SQLLexer.h"
#include "SQLView.h"
#include "SQLViewModel.h"
#include "Startup.h"
#include "SQLEditor.h"
#include "ViewForm.h"

#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using B = QsciScintillaBase;

QByteArray Script(qsizetype Bytes) {
  const QByteArray block = "select a.id, \"Name\", [odd]]name], `tick`, count(*), json_extract(x, '$.a') -- note\n"
                           "  from t1 as a where a.v >= 1.5e3 and b <> 'it''s' or c || @var = ?1;\n"
                           "/* a block\n   comment */ insert into t2 values (0x1F, 1..2, 'caf\xC3\xA9', $x);\n"
                           "create table x (a integer primary key, b text, c real, d blob);\n";
  QByteArray result;
  result.reserve(Bytes + block.size());
  while (result.size() < Bytes)
    result += block;
  return result;
}

void Force(QsciScintilla& Editor) { Editor.SendScintilla(B::SCI_COLOURISE, 0UL, -1L); }

// What a paint asks for: styles from where they end through the last line on screen.
void StyleVisible(QsciScintilla& Editor) {
  const long last = Editor.SendScintilla(B::SCI_GETFIRSTVISIBLELINE) + Editor.SendScintilla(B::SCI_LINESONSCREEN) + 1;
  const long end = Editor.SendScintilla(B::SCI_POSITIONFROMLINE, static_cast<unsigned long>(last));
  const long styled = Editor.SendScintilla(B::SCI_GETENDSTYLED);
  if (end < 0 || styled < end)
    Editor.SendScintilla(B::SCI_COLOURISE, static_cast<unsigned long>(styled), end < 0 ? -1L : end);
}

// One side of the full styling, in this process: the best milliseconds of three.
double StyleFully(bool Ours) {
  const QByteArray text = Script(10 * 1024 * 1024);
  double best = 1e18;
  for (int run = 0; run < 3; ++run) {
    QsciScintilla editor;
    editor.setUtf8(true);
    QsciLexer* lexer = Ours ? static_cast<QsciLexer*>(new TDroqSQLLexer(&editor)) : new QsciLexerSQL(&editor);
    editor.setLexer(lexer);
    editor.SendScintilla(B::SCI_SETTEXT, 0UL, text.constData());
    QElapsedTimer timer;
    timer.start();
    Force(editor);
    best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
  }
  return best;
}

struct TTyping {
  double Median = 0;
  int MaxLines = 0;
  double StyleMs = 0;
  int CommentLines = 0;
  long Visible = 0;
};

// 100 characters typed in the middle of a plain line, each followed by the styling a paint asks for;
// then "/*" there.
TTyping Type(const QByteArray& Text, bool Ours) {
  QsciScintilla editor;
  editor.setUtf8(true);
  auto* lexer = Ours ? new TDroqSQLLexer(&editor) : nullptr;
  editor.setLexer(Ours ? static_cast<QsciLexer*>(lexer) : new QsciLexerSQL(&editor));
  editor.resize(800, 600);
  editor.show();
  editor.SendScintilla(B::SCI_SETTEXT, 0UL, Text.constData());
  const long middle = editor.SendScintilla(B::SCI_POSITIONFROMLINE, 50000UL) + 8;
  editor.SendScintilla(B::SCI_GOTOPOS, static_cast<unsigned long>(middle));
  editor.SendScintilla(B::SCI_SETFIRSTVISIBLELINE, 49990UL);
  QApplication::processEvents();
  StyleVisible(editor);
  TTyping result;
  std::vector<double> times;
  for (int i = 0; i < 100; ++i) {
    if (lexer)
      lexer->ResetLinesStyled();
    QElapsedTimer timer;
    timer.start();
    editor.SendScintilla(B::SCI_ADDTEXT, 1UL, "x");
    QElapsedTimer styling;
    styling.start();
    StyleVisible(editor);
    result.StyleMs = std::max(result.StyleMs, double(styling.nsecsElapsed()) / 1e6);
    times.push_back(double(timer.nsecsElapsed()) / 1e6);
    if (lexer)
      result.MaxLines = std::max(result.MaxLines, lexer->LinesStyled());
  }
  std::sort(times.begin(), times.end());
  result.Median = (times[49] + times[50]) / 2;
  if (lexer)
    lexer->ResetLinesStyled();
  editor.SendScintilla(B::SCI_ADDTEXT, 2UL, "/*");
  StyleVisible(editor);
  result.CommentLines = lexer ? lexer->LinesStyled() : 0;
  result.Visible = editor.SendScintilla(B::SCI_LINESONSCREEN);
  return result;
}

// Processor time of this process: a busy machine disturbs it far less than the clock.
double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The median milliseconds of a key typed into the SQL tab of the real main window, with a script of
// Text open in it, and in Cpu the median processor time; negative when the tab could not be shown.
double TypeInSQLTab(const QByteArray& Text, double& Cpu) {
  QTemporaryDir root;
  QDir dir(root.path());
  for (const char* sub : {"user", "common", "bin"})
    dir.mkpath(QLatin1String(sub));
  SetSpecialFolderOverride(dir.filePath(QStringLiteral("user")), dir.filePath(QStringLiteral("common")));
  SetApplicationExeName(dir.filePath(QStringLiteral("bin/plurn")));
  SetPortableMode(false);
  const QString database = dir.filePath(QStringLiteral("typing.db"));
  QFile(database).open(QIODevice::WriteOnly);
  double median = -1;
  {
    TProgramModules modules;
    modules.Start();
    auto* main = qobject_cast<TQuenlorMainViewModel*>(StartMainWindow({QStringLiteral("plurn"), QStringLiteral("-ns")}));
    TQuenlorMainViewPanel* panel = TQuenlorMainViewPanel::Current();
    if (!main || !panel)
      return -1;
    main->DatabaseCommands()->OpenDatabase(database);
    main->ViewCommands()->acViewSQLTabExecute(nullptr);
    TQuenlorSQLView* view = nullptr;
    QElapsedTimer wait;
    wait.start();
    while (!view && wait.elapsed() < 60000) {
      QApplication::processEvents();
      for (TQuenlorSQLView* v : panel->Form()->findChildren<TQuenlorSQLView*>())
        if (v->isVisible())
          view = v;
    }
    auto* tab = qobject_cast<TQuenlorSQLViewModel*>(main->SelectedViewModel());
    if (!view || !tab)
      return -1;
    tab->SetSQL(QString::fromUtf8(Text));
    QApplication::processEvents();
    QsciScintilla* editor = view->SQLEditor();
    editor->setFocus();
    const long middle = editor->SendScintilla(B::SCI_POSITIONFROMLINE, 50000UL) + 8;
    editor->SendScintilla(B::SCI_GOTOPOS, static_cast<unsigned long>(middle));
    editor->SendScintilla(B::SCI_SETFIRSTVISIBLELINE, 49990UL);
    QApplication::processEvents();
    std::vector<double> times;
    std::vector<double> cpuTimes;
    for (int i = 0; i < 100; ++i) {
      QElapsedTimer timer;
      timer.start();
      const double cpu = CpuMs();
      QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
      QApplication::sendEvent(editor, &press);
      QApplication::sendEvent(editor, &release);
      QApplication::processEvents();
      times.push_back(double(timer.nsecsElapsed()) / 1e6);
      cpuTimes.push_back(CpuMs() - cpu);
    }
    std::sort(times.begin(), times.end());
    std::sort(cpuTimes.begin(), cpuTimes.end());
    median = (times[49] + times[50]) / 2;
    Cpu = (cpuTimes[49] + cpuTimes[50]) / 2;
    // Nothing to keep: the typed script is thrown away with the tab.
    tab->SetSQL(QString());
    panel->Form()->close();
    QApplication::processEvents();
  }
  return median;
}

struct TChild {
  double Ms = -1;
  // The processor time, where the child reports one.
  double Cpu = -1;
  double PeakMB = 0;
};

TChild RunChild(const char* Self, const char* Side) {
  int pipes[2];
  if (pipe(pipes) != 0)
    return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipes[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipes[0]);
  char* argv[] = {const_cast<char*>(Self), const_cast<char*>(Side), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, Self, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipes[1]);
  TChild result;
  if (spawned != 0) {
    close(pipes[0]);
    return result;
  }
  char buffer[128] = {};
  const ssize_t got = read(pipes[0], buffer, sizeof buffer - 1);
  close(pipes[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (got > 0) {
    char* rest = nullptr;
    result.Ms = std::strtod(buffer, &rest);
    if (rest && *rest)
      result.Cpu = std::strtod(rest, nullptr);
  }
  result.PeakMB = double(usage.ru_maxrss) / 1024.0;
  return result;
}

} // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // The side a child runs is no argument of the program's: the main window of the SQL tab side would
  // take it for a database file named on its command line.
  const bool tabSide = argc == 2 && std::strcmp(argv[1], "tab") == 0;
  int qtArgc = tabSide ? 1 : argc;
  QApplication app(qtArgc, argv);
  // Typing in a script of 100,000 lines.
  QByteArray text;
  for (int i = 0; i < 100000; ++i)
    text += i % 4 == 0 ? "select a, b from t where c = 'x'; -- plain\n" : "  and d > 12.5 or e in (1, 2, 3)\n";
  if (tabSide) {
    double cpu = -1;
    const double ms = TypeInSQLTab(text, cpu);
    std::printf("%f %f\n", ms, cpu);
    return 0;
  }
  EditorThemesModuleStart();
  if (argc == 2) {
    std::printf("%f\n", StyleFully(std::strcmp(argv[1], "ours") == 0));
    return 0;
  }
  const TChild ours = RunChild("/proc/self/exe", "ours");
  const TChild peer = RunChild("/proc/self/exe", "peer");
  const TChild tab = RunChild("/proc/self/exe", "tab");
  const TTyping typed = Type(text, true);
  const TTyping peerTyped = Type(text, false);
  const double median = typed.Median;
  const int maxLines = typed.MaxLines;
  const double styleMs = typed.StyleMs;
  const int commentLines = typed.CommentLines;
  const long visible = typed.Visible;

  std::printf("full styling of 10 MB          ours %10.1f ms   QScintilla SQL lexer %10.1f ms\n", ours.Ms, peer.Ms);
  std::printf("peak resident memory           ours %10.1f MB   QScintilla SQL lexer %10.1f MB  (ratio %.2f, goal 1.2)\n",
              ours.PeakMB, peer.PeakMB, peer.PeakMB > 0 ? ours.PeakMB / peer.PeakMB : 0.0);
  std::printf("keystroke in a plain line      median %.3f ms, at most %d line(s) restyled (styling at most %.3f ms)"
              "   QScintilla SQL lexer median %.3f ms\n",
              median, maxLines, styleMs, peerTyped.Median);
  std::printf("\"/*\" typed there               %d lines restyled, %ld lines visible\n", commentLines, visible);
  std::printf("keystroke in the SQL tab        median %.3f ms, in processor time %.3f ms (view, bindings and view "
              "model of the main window)\n",
              tab.Ms, tab.Cpu);
  std::printf("bench_highlight: full styling ratio %.2f (goal 1.5), keystroke median %.3f ms, "
              "in the SQL tab %.3f ms, processor time %.3f ms (goal 5)\n",
              peer.Ms > 0 ? ours.Ms / peer.Ms : 0.0, median, tab.Ms, tab.Cpu);
  EditorThemesModuleStop();
  return 0;
}
