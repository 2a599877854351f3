#pragma once
// The list the SQL editors show for completion and for choosing a code template: two columns (the
// kind in plain type, the name in bold), narrowed while the user types in the editor, accepted with
// Tab or Enter. It never takes the focus: while it is shown it watches the editor's keys.

#include <QFrame>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

class QTreeWidget;
#include "SQLEditor.h"

struct TPopupItem {
  QString Kind;    // first column, plain
  QString Display; // second column, bold
  QString Insert;  // what narrowing compares and what is accepted
  // The bare name narrowing also compares, for an insert text that quotes it ("[has space]" is found
  // by "has"); empty when the insert text is the name.
  QString Name;
};

class TCompletionPopup : public QFrame {
  Q_OBJECT

public:
  using TAcceptEvent = std::function<void(TDroqSQLEditor* Editor, const TPopupItem& Item)>;

  static constexpr int cWidth = 400;
  static constexpr int cVisibleLines = 8;

  explicit TCompletionPopup(QWidget* Parent = nullptr);

  // Shows Items under the editor's caret and narrows them to Prefix; stays hidden when none is left.
  void Popup(TDroqSQLEditor* Editor, const std::vector<TPopupItem>& Items, const QString& Prefix);
  // Shows only the items whose insert text or bare name begins with Prefix (letter case ignored) and
  // selects the first; hides the popup when none is left.
  void Narrow(const QString& Prefix);
  void Close();
  bool IsOpen() const { return isVisible(); }
  TDroqSQLEditor* Editor() const { return FEditor.data(); }

  // The items shown now, as "kind name", in list order.
  QStringList VisibleTexts() const;
  int CurrentIndex() const;
  // Accepts the selected item.
  void Accept();

  void SetOnAccept(const TAcceptEvent& Value) { FOnAccept = Value; }
  // The kind column's width is made for the widest of these.
  void SetColumnTexts(const QString& Kind, const QString& Display);
  void SetListFont(const QFont& Value);

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void Move(int Rows);
  void PlaceAtCaret();

  QTreeWidget* FList = nullptr;
  QPointer<TDroqSQLEditor> FEditor;
  std::vector<TPopupItem> FItems;
  TAcceptEvent FOnAccept;
  QString FWidestKind = QStringLiteral("entry point ");
};
