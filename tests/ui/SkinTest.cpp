/*
 * Checks how the look-and-feel name and the application palette together decide whether a skin is
 * painted and counts as dark, and what the status bar and the hex editor make of that. The name
 * comes from a settings service kept in memory: a test writes Settings.Name, and the code under
 * test gets it through the registered factory. The pointer to those settings and the palette are
 * both process-wide, so SetUp and TearDown set and restore them.
 */
#include "HexEditor.h"
#include "StatusBar.h"
#include "UI.Tools.h"
#include "UISettings.Intf.h"

#include <QApplication>
#include <QPalette>
#include <gtest/gtest.h>

namespace {

// The look-and-feel name of the settings, kept in memory.
class TLookAndFeelSettings : public IQuenlorUISettings {
public:
  QString Name;
  QString LookAndFeel() const override { return Name; }
  void SetLookAndFeel(const QString& Value) override { Name = Value; }
  // The settings from here on are inert: they answer with fixed values and drop what is set.
  QStringList ExpandedNodes() const override { return {}; }
  void SetExpandedNodes(const QStringList&) override {}
  bool ShowObjectDetails() const override { return false; }
  void SetShowObjectDetails(bool) override {}
  bool ShowRecordCounts() const override { return false; }
  void SetShowRecordCounts(bool) override {}
  bool GroupObjectsByType() const override { return false; }
  void SetGroupObjectsByType(bool) override {}
  bool ShowSystemTables() const override { return false; }
  void SetShowSystemTables(bool) override {}
  bool ShowShadowTables() const override { return false; }
  void SetShowShadowTables(bool) override {}
  bool ShowConstraintNames() const override { return false; }
  void SetShowConstraintNames(bool) override {}
  QStringList DataTransferWizardState() const override { return {}; }
  void SetDataTransferWizardState(const QStringList&) override {}
  QStringList HiddenToolbars() const override { return {}; }
  void SetHiddenToolbars(const QStringList&) override {}
};

TLookAndFeelSettings* GLookAndFeel = nullptr;

class TLookAndFeelFactory : public TServiceFactoryOf<TLookAndFeelSettings, IQuenlorUISettings> {
public:
  // Looks up the global on each call, because every test has its own Settings object while the
  // factory is registered once.
  std::shared_ptr<TLookAndFeelSettings> CreateService() const override { return Singleton(GLookAndFeel); }
};

class SkinTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    static bool registered = false;
    if (!registered)
      RegisterServiceFactory<TLookAndFeelFactory>();
    registered = true;
  }
  void SetUp() override {
    GLookAndFeel = &Settings;
    FPalette = QApplication::palette();
  }
  void TearDown() override {
    // Cleared here because Settings is destroyed with the fixture soon after TearDown.
    GLookAndFeel = nullptr;
    QApplication::setPalette(FPalette);
  }
  static void SetBase(const QColor& Color) {
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Base, Color);
    QApplication::setPalette(palette);
  }

  TLookAndFeelSettings Settings;
  QPalette FPalette;
};

} // namespace

TEST_F(SkinTest, DarkSkins) {
  SetBase(Qt::white);
  Settings.Name = QStringLiteral("Native");
  EXPECT_FALSE(SkinPainterActive());
  EXPECT_FALSE(IsDarkSkin());
  Settings.Name = QStringLiteral("Fusion");
  EXPECT_TRUE(SkinPainterActive());
  EXPECT_FALSE(IsDarkSkin());
  Settings.Name = QStringLiteral("sharp"); // dark by name, whatever its content colour
  EXPECT_TRUE(IsDarkSkin());
  Settings.Name = QStringLiteral("Fusion");
  // Fusion is not dark by name: it was light above with a white Base and turns dark with 30, 30,
  // 30.
  SetBase(QColor(30, 30, 30));
  EXPECT_TRUE(IsDarkSkin());
}

TEST_F(SkinTest, StatusBarTextFollowsTheSkin) {
  SetBase(Qt::white);
  Settings.Name = QStringLiteral("Sharp");
  TDroqStatusBar bar;
  TDroqStatusPanel* panel = bar.AddPanel(spsText, 80);
  EXPECT_EQ(panel->palette().color(QPalette::WindowText), QColor(Qt::white));
  Settings.Name = QStringLiteral("Fusion");
  // Writing the name notifies nobody, so the bar is told to choose its text colour again.
  bar.UpdateFontColor();
  EXPECT_EQ(panel->palette().color(QPalette::WindowText), QColor(Qt::black));
}

TEST_F(SkinTest, HexEditorTakesSkinColoursOnlyWithASkin) {
  TDroqHexEditor editor;
  THexColors colors = editor.Colors();
  // Serves as a marker: it survives under Native, where no skin is painted, and gives way to the
  // palette's Highlight under Fusion.
  colors.SelBkGnd = QColor(1, 2, 3);
  editor.SetColors(colors);
  Settings.Name = QStringLiteral("Native");
  editor.SetDefaultThemeColors();
  EXPECT_EQ(editor.Colors().SelBkGnd, QColor(1, 2, 3));
  Settings.Name = QStringLiteral("Fusion");
  editor.SetDefaultThemeColors();
  EXPECT_EQ(editor.Colors().SelBkGnd, QApplication::palette().color(QPalette::Highlight));
  EXPECT_EQ(editor.Colors().DigitTextOdd, QApplication::palette().color(QPalette::Text));
}
