// The DDL and schema tabs' views on the offscreen platform: the read-only memo with line numbers, the
// highlighter, the "Format SQL" setting, and the shared text menu on a right click.

#include "DDLView.h"
#include "SchemaView.h"

#include "BaseSettings.h"
#include "CheckBox.h"
#include "PopupServices.Intf.h"
#include "SQLLexer.h"
#include "ServiceScope.h"
#include "SQLEditor.h"
#include "System.Services.h"
#include "TestSupport.h"
#include "UxGuide.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Points at the settings object of the test that is running. The factory below takes no arguments,
// so the fixture hands its member over through this pointer: set in SetUp, null again after
// TearDown.
TQuenlorBaseSettings* GSettings = nullptr;

class TTestSettingsFactory
    : public TServiceFactoryOf<TQuenlorBaseSettings, IQuenlorBaseSettings, IKeyValueSettings, IPersistedProperties> {
public:
  std::shared_ptr<TQuenlorBaseSettings> CreateService() const override { return Singleton(GSettings); }
};

// The main window's text menu stands in: it counts its calls.
class TFakeTextPopup : public QObject, public IQuenlorTextPopup {
  Q_OBJECT
  Q_INTERFACES(IQuenlorTextPopup)
public:
  void Popup() override { ++Calls; }
  int Calls = 0;
};

TFakeTextPopup* GPopup = nullptr;

class TFakeTextPopupFactory : public TServiceFactoryOf<TFakeTextPopup, IQuenlorTextPopup> {
public:
  std::shared_ptr<TFakeTextPopup> CreateService() const override { return Singleton(GPopup); }
};

// Sends the event to the viewport synchronously, so the popup's call count can be checked as soon
// as this returns. The event carries both positions, the local one and the same point in global
// coordinates.
void RightClick(TDroqSQLEditor* Memo) {
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), Memo->viewport()->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(Memo->viewport(), &event);
}

class SchemaTabViewsTest : public ::testing::Test {
protected:
  // The static local is initialised once per process, so the modules are not started again when
  // the suite is set up a second time, as with a repeated run.
  static void SetUpTestSuite() { [[maybe_unused]] static const bool started = StartModules({UxGuideModuleStart}); }

  void SetUp() override {
    // Both pointers are filled before the factories are registered, so a factory cannot be asked
    // for a service while its pointer is still null.
    GSettings = &Settings;
    GPopup = &Popup;
    RegisterServiceFactory<TTestSettingsFactory>();
    RegisterServiceFactory<TFakeTextPopupFactory>();
  }
  void TearDown() override {
    GSettings = nullptr;
    GPopup = nullptr;
  }

  // Declared first and therefore destroyed last, after the settings and the popup.
  TServiceScope Services;
  TQuenlorBaseSettings Settings;
  TFakeTextPopup Popup;
};

TEST_F(SchemaTabViewsTest, TheDDLMemoIsReadOnlyHighlightedWithLineNumbers) {
  QWidget page;
  auto* view = new TQuenlorDDLView(&page);
  // The test never sets this property, so the 1 can only come from building the view on the page.
  EXPECT_EQ(page.property("Tag").toInt(), 1);
  TDroqSQLEditor* memo = view->SQLEditor();
  EXPECT_TRUE(memo->isReadOnly());
  EXPECT_TRUE(memo->GutterVisible());
  EXPECT_TRUE(memo->ShowLineNumbers());
  EXPECT_EQ(memo->DigitCount(), 10);
  EXPECT_NE(qobject_cast<TDroqSQLLexer*>(memo->Highlighter()), nullptr);
  EXPECT_EQ(view->FormatSQLCheckBox()->Caption(), QStringLiteral("Format SQL"));
  view->SetText(QStringLiteral("CREATE TABLE t(a);\n"));
  EXPECT_EQ(view->Text(), QStringLiteral("CREATE TABLE t(a);\n"));
  RightClick(memo);
  EXPECT_EQ(Popup.Calls, 1);

  auto* schema = new TQuenlorSchemaView(&page);
  EXPECT_TRUE(schema->SQLEditor()->isReadOnly());
  EXPECT_TRUE(schema->SQLEditor()->ShowLineNumbers());
  EXPECT_EQ(schema->SQLEditor()->DigitCount(), 10);
  EXPECT_EQ(schema->SQLEditor()->Highlighter(), nullptr);
  RightClick(schema->SQLEditor());
  // The count goes on from the DDL memo's click: 2 means that this memo added exactly one call.
  EXPECT_EQ(Popup.Calls, 2);
}

TEST_F(SchemaTabViewsTest, FormatSQLIsStoredAndReadBack) {
  struct TCase {
    const char* Stored;
    bool Checked;
  };
  // A new view is built for each stored value, because the value is picked up while the view is
  // constructed. An empty value and "0" both leave the format off; "-1" and "true" both turn it
  // on.
  for (const TCase& c : {TCase{"", false}, TCase{"0", false}, TCase{"-1", true}, TCase{"true", true}}) {
    Settings.SetValues(QStringLiteral("FormatSQL"), QString::fromLatin1(c.Stored));
    QWidget page;
    TQuenlorDDLView view(&page);
    EXPECT_EQ(view.ShowFormatted(), c.Checked) << c.Stored;
  }

  // Clears the "true" left by the last case, so the view starts unchecked and the first click
  // turns the format on.
  Settings.SetValues(QStringLiteral("FormatSQL"), QString());
  QWidget page;
  TQuenlorDDLView view(&page);
  QStringList seen;
  QObject::connect(&view, &TQuenlorDDLView::OnFormatSQLChange, [&] {
    // Samples the stored value and the view's state at the moment of the signal. If the signal
    // came before the write, the first entry would still show the empty setting instead of "-1/1".
    seen.append(Settings.GetValues(QStringLiteral("FormatSQL")) + u'/' + QString::number(view.ShowFormatted()));
  });
  view.FormatSQLCheckBox()->click();
  view.FormatSQLCheckBox()->click();
  // The setting is written before the change is announced.
  EXPECT_EQ(seen, (QStringList{QStringLiteral("-1/1"), QStringLiteral("0/0")}));
}

} // namespace

#include "SchemaTabViewsTest.moc"
