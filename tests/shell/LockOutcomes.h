#pragma once
// What the lock tests share: the other program's locks, and the three ways they end a wait for it
// through the window: the other program lets go once the window shows that it waits (ShortLock), the
// lock outlasts a short busy timeout (LongLock), or the user presses Stop and confirms (Stopped).

#include "DialogAnswers.h"
#include "MainWindowFixtures.h"
#include "OtherProgram.h"
#include "SessionFixtures.h"

#include <QAbstractButton>
#include <QLabel>
#include <QStringList>
#include <functional>
#include <optional>

enum class TOutcome { ShortLock, LongLock, Stopped };

inline const char* OutcomeName(TOutcome Outcome) {
  return Outcome == TOutcome::ShortLock  ? "a lock that goes while it waits"
         : Outcome == TOutcome::LongLock ? "a lock that outlasts the timeout"
                                         : "a wait the user stops";
}

// Another program's lock on the file's table t(id, ...): a reader in rollback-journal mode (SHARED:
// a write begins beside it, and its COMMIT waits for it), a writer (RESERVED) and an exclusive one.
struct TLockTaken {
  const char* Name;
  const char* Take;
};
inline constexpr TLockTaken cLocksTaken[] = {{"SHARED", "begin; select count(*) from t;"},
                                             {"RESERVED", "begin immediate; insert into t values (9, 'other');"},
                                             {"EXCLUSIVE", "begin exclusive; insert into t values (9, 'other');"}};
struct TLockCase {
  const TLockTaken* Lock;
  TOutcome Outcome;
};
// Every lock let go and outlasted; a stopped wait under the read lock and under the exclusive one.
inline constexpr TLockCase cLockCases[] = {
    {&cLocksTaken[0], TOutcome::ShortLock}, {&cLocksTaken[1], TOutcome::ShortLock},
    {&cLocksTaken[2], TOutcome::ShortLock}, {&cLocksTaken[0], TOutcome::LongLock},
    {&cLocksTaken[1], TOutcome::LongLock},  {&cLocksTaken[2], TOutcome::LongLock},
    {&cLocksTaken[0], TOutcome::Stopped},   {&cLocksTaken[2], TOutcome::Stopped}};

// The connection's busy timeout for the case: short enough that a lock that stays fails the action
// at once, else long enough that only the other program's letting go, or Stop, ends the wait in time.
inline QString BusyTimeoutFor(TOutcome Outcome) {
  return Outcome == TOutcome::LongLock ? QStringLiteral("pragma busy_timeout = 100")
                                       : QStringLiteral("pragma busy_timeout = 600000");
}

// While it lives, drives the case's end: LetGo once Waiting holds (by default: Stop shows), or the
// user's press of Stop and "Yes" to the question.
class TLockOutcome {
public:
  TLockOutcome(TOutcome Outcome, QAbstractButton* Stop, TDialogAnswers& Answers, std::function<void()> LetGo,
               std::function<bool()> Waiting = {}) {
    if (Outcome == TOutcome::ShortLock) {
      if (!Waiting)
        Waiting = [Stop] { return Stop->isVisible(); };
      FRelease.emplace(std::move(Waiting), std::move(LetGo));
    }
    if (Outcome == TOutcome::Stopped) {
      Answers.Add(ChooseOption(QStringLiteral("Yes"), &FPrompts));
      FUser.emplace(Stop, [Stop] { return Stop->isVisible(); });
    }
  }
  bool Released() const { return FRelease && FRelease->Happened; }
  bool Pressed() const { return FUser && FUser->Pressed; }
  // The questions the user answered: "Stop query execution?" once for a stopped wait.
  const QStringList& Prompts() const { return FPrompts; }

private:
  QStringList FPrompts;
  std::optional<TWhen> FRelease;
  std::optional<TButtonPresser> FUser;
};

// What the backup dialog's progress label says.
inline QString ProgressText(QWidget* Form) {
  auto* label = Form ? Form->findChild<QLabel*>(QStringLiteral("lblProgress")) : nullptr;
  return label ? label->text() : QString();
}

// Notes the text of a message box and presses its OK.
inline TDialogAnswers::TAnswer NoteMessage(QStringList& Texts) {
  return [&Texts](QWidget* Dialog) {
    auto* message = Dialog->findChild<QLabel*>(QStringLiteral("Message"));
    ASSERT_NE(message, nullptr) << Dialog->metaObject()->className();
    Texts.append(message->text());
    ChooseOption(QStringLiteral("OK"))(Dialog);
  };
}
