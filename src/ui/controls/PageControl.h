#pragma once
// Tabbed pages. Every live page control is listed in PageControls(); with SlantedTabs on, new page
// controls draw slanted tabs.

#include <QList>
#include <QTabWidget>

class TDroqPageControl;

class TDroqTabSheet : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)

public:
  explicit TDroqTabSheet(QWidget* Parent = nullptr) : QWidget(Parent) {}

  // The page control that shows this sheet, or null.
  TDroqPageControl* PageControl() const;
  QString Caption() const;
  void SetCaption(const QString& Value);
};

class TDroqPageControl : public QTabWidget {
  Q_OBJECT
  Q_PROPERTY(int TabIndex READ currentIndex WRITE setCurrentIndex)

public:
  explicit TDroqPageControl(QWidget* Parent = nullptr);
  ~TDroqPageControl() override;

  // A new sheet with that caption, added as the last page; the page control owns it.
  TDroqTabSheet* AddTab(const QString& Caption);
  int TabIndex() const { return currentIndex(); }
  void SetTabIndex(int Value) { setCurrentIndex(Value); }
  TDroqTabSheet* ActivePage() const { return qobject_cast<TDroqTabSheet*>(currentWidget()); }
  void SetActivePage(TDroqTabSheet* Page) { setCurrentWidget(Page); }
};

// Whether page controls made from now on draw slanted tabs (off at start).
bool SlantedTabs();
void SetSlantedTabs(bool Value);
// Every page control alive.
const QList<TDroqPageControl*>& PageControls();
