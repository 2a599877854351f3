#include "DBRichEdit.h"

#include "SQLite3.Database.h"
#include "SQLite3.SQLDataSet.h"
#include "System.SignalGuard.h"

#include <QSignalBlocker>
#include <vector>

namespace {

// Where each character of Shown starts in Stored, and Stored's length after the last: Shown is Stored
// with single characters replaced and CR LF pairs taken as one line feed. Empty when it is not.
std::vector<qsizetype> ShownStarts(const QString& Stored, const QString& Shown) {
  std::vector<qsizetype> starts;
  starts.reserve(size_t(Shown.size()) + 1);
  qsizetype s = 0;
  for (qsizetype i = 0; i < Shown.size(); ++i) {
    if (s >= Stored.size())
      return {};
    starts.push_back(s);
    const QChar c = Stored.at(s);
    if (c == Shown.at(i)) {
      ++s;
      continue;
    }
    const char16_t shown = Shown.at(i).unicode();
    if (shown == u'\n' && c == u'\r' && s + 1 < Stored.size() && Stored.at(s + 1) == u'\n')
      s += 2;
    else if ((shown == u'\n' && (c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)) ||
             (shown == u' ' && c == QChar::Nbsp))
      ++s;
    else
      return {};
  }
  if (s != Stored.size())
    return {};
  starts.push_back(s);
  return starts;
}

} // namespace

TDroqDBRichEdit::TDroqDBRichEdit(QWidget* Parent) : QTextEdit(Parent) {
  setAcceptRichText(false);
  connect(&FLink, &TFieldDataLink::DataChange, this, &TDroqDBRichEdit::ShowValue);
  connect(this, &QTextEdit::textChanged, this, [this] { RunFromSignal([this] { Edited(); }); });
  ShowValue();
}

QString TDroqDBRichEdit::NotWholeMessage() {
  return tr("This text holds characters this box cannot show whole (a NUL character, or bytes that are not "
            "UTF-8): it cannot be edited here.");
}

std::optional<QString> TDroqDBRichEdit::ApplyShownEdit(const QString& Stored, const QString& Shown,
                                                       const QString& Now) {
  const std::vector<qsizetype> starts = ShownStarts(Stored, Shown);
  if (starts.empty())
    return std::nullopt;
  // The changed stretch: what both forms share at the start and at the end is the user's untouched text.
  qsizetype prefix = 0;
  const qsizetype shortest = std::min(Shown.size(), Now.size());
  while (prefix < shortest && Shown.at(prefix) == Now.at(prefix))
    ++prefix;
  qsizetype suffix = 0;
  while (suffix < shortest - prefix && Shown.at(Shown.size() - 1 - suffix) == Now.at(Now.size() - 1 - suffix))
    ++suffix;
  const qsizetype from = starts[size_t(prefix)];
  const qsizetype to = starts[size_t(Shown.size() - suffix)];
  return Stored.left(from) + Now.mid(prefix, Now.size() - prefix - suffix) + Stored.mid(to);
}

void TDroqDBRichEdit::ShowValue() {
  TField* field = FLink.Field();
  FValue = field ? field->Text() : QString();
  {
    // The box's own change of text is no edit.
    const QSignalBlocker blocker(this);
    setPlainText(FValue);
  }
  FShown = toPlainText();
  FWhole = !field || (FieldTextIsWhole(field) && !FValue.contains(QChar(0)) && !ShownStarts(FValue, FShown).empty());
  setReadOnly(!FWhole || !FLink.CanModify());
  setToolTip(FWhole ? QString() : NotWholeMessage());
  emit ValueShown();
}

void TDroqDBRichEdit::Edited() {
  const QString now = toPlainText();
  // The control also reports changes of layout and format alone: only a new text is an edit.
  if (now == FShown || !FWhole)
    return;
  const std::optional<QString> value = ApplyShownEdit(FValue, FShown, now);
  if (!value)
    return;
  FValue = *value;
  FShown = now;
  FLink.WriteValue([this](TField* Field) { Field->SetText(FValue); });
}

void TDroqDBRichEdit::focusOutEvent(QFocusEvent* Event) {
  QTextEdit::focusOutEvent(Event);
  FLink.Left(this, Event);
}
