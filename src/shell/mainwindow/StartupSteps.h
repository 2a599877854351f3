#pragma once
// The steps of a start that run code from outside the program: opening a remembered database and
// loading an extension. Each step is written to a marker file in the user data folder before it runs
// and struck off after it; the marker goes once the start is over. A start that ends in a crash leaves
// the marker behind, and the next start leaves what it names closed, and says so, instead of crashing
// again: the step the crash interrupted, or, when every step had ended, the extensions that start
// loaded (the only code from outside that was still in the process). See docs/reopen-and-close.md.
//
//   TStartupSteps& steps = StartupSteps();
//   steps.Begin(MarkerFileName());
//   if (!steps.LeftOut(TStartupSteps::cExtension, file)) {
//     auto step = steps.Step(TStartupSteps::cExtension, file);
//     load(file);
//   }
//   ... steps.Finish();  // the start is over

#include <QString>
#include <QStringList>

class TStartupSteps {
public:
  static inline const QString cDatabase = QStringLiteral("database");
  static inline const QString cExtension = QStringLiteral("extension");

  // Strikes its step off when it goes, also when the step failed with an error.
  class TStep {
  public:
    TStep(TStartupSteps* Steps) : FSteps(Steps) {}
    TStep(TStep&& Other) noexcept : FSteps(Other.FSteps) { Other.FSteps = nullptr; }
    TStep(const TStep&) = delete;
    TStep& operator=(const TStep&) = delete;
    TStep& operator=(TStep&&) = delete;
    ~TStep();

  private:
    TStartupSteps* FSteps;
  };

  // Reads what the marker of the last start says went wrong, then begins this start's marker.
  void Begin(const QString& FileName);
  // Whether the last start ended in this step (noted for Message when so).
  bool LeftOut(const QString& Kind, const QString& Name);
  // Notes the step in the marker before it runs; nothing outside Begin and Finish.
  [[nodiscard]] TStep Step(const QString& Kind, const QString& Name);
  // The start is over: the marker goes.
  void Finish();
  bool Running() const { return !FFileName.isEmpty(); }
  // What LeftOut kept closed in this start, for the user; empty when nothing was. Asking clears it.
  QString TakeMessage();

  // The marker in the user data folder.
  static QString MarkerFileName();

private:
  void Write(const QString& Line);

  QString FFileName;
  // What the last start's crash names: kind, a tab, the name.
  QStringList FSuspects;
  QStringList FLeftOut;
};

TStartupSteps& StartupSteps();
