#pragma once
// The drop-down list, editable or fixed. IsDroppedDown stays true while the key or click that closed
// the list is being handled, so a cancel key closes the list rather than the dialog.

#include <QComboBox>
#include <QStringList>

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

class TDroqComboBox : public QComboBox {
  Q_OBJECT
  Q_PROPERTY(QString Text READ currentText WRITE SetText)
  Q_PROPERTY(int ItemIndex READ currentIndex WRITE setCurrentIndex)
  Q_PROPERTY(bool AutoComplete READ AutoComplete WRITE SetAutoComplete)
  Q_PROPERTY(int DropDownCount READ maxVisibleItems WRITE setMaxVisibleItems)

public:
  explicit TDroqComboBox(QWidget* Parent = nullptr);

  // csDropDown, csSimple and csOwnerDrawVariable: editable; csDropDownList: a fixed list;
  // csOwnerDrawFixed: editable, limited to the items. Reads csDropDownList or csDropDown.
  TComboBoxStyle Style() const { return isEditable() ? csDropDown : csDropDownList; }
  void SetStyle(TComboBoxStyle Value);
  QString Text() const { return currentText(); }
  void SetText(const QString& Value);
  int ItemIndex() const { return currentIndex(); }
  void SetItemIndex(int Value) { setCurrentIndex(Value); }
  bool AutoComplete() const { return FAutoComplete; }
  void SetAutoComplete(bool Value);
  int DropDownCount() const { return maxVisibleItems(); }
  void SetDropDownCount(int Value) { setMaxVisibleItems(Value); }
  QStringList Items() const;
  void SetItems(const QStringList& Value);

  // Closes the list (Reason is kept for callers; every reason closes it).
  void CloseUp(int Reason = 0);
  bool IsDroppedDown() const { return FDroppedDown; }

  void showPopup() override;
  void hidePopup() override;

signals:
  void OnDropDown(QObject* Sender);
  void OnChange(QObject* Sender);

private:
  bool FDroppedDown = false;
  bool FAutoComplete = true;
};
