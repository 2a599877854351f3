/*
 * Pins down how the wrapped controls turn their settings into Qt behaviour: caption text and
 * widths, styles kept or replaced, item and caret positions, tabs and alignment. Expected button
 * widths are calculated from the font the button uses, so they hold whichever fonts are installed.
 * Where a change arrives through the event loop or a pending layout, the test waits for it or
 * forces it before checking.
 */
#include "Button.h"
#include "ComboBox.h"
#include "Labels.h"
#include "Memo.h"
#include "PageControl.h"
#include "RichEdit.h"
#include "Splitter.h"
#include "StatusBar.h"
#include "TestSupport.h"
#include "TreeList.h"
#include "UI.UxGuide.Intf.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

TEST(WrappersTest, ButtonCaptionText) {
  // A single & before a letter is dropped and a doubled one stands for one real &. At the very end
  // there is no letter to mark, so it becomes an underscore, and an empty caption becomes one
  // space.
  EXPECT_EQ(ButtonCaptionText(QStringLiteral("&OK")), QStringLiteral("OK"));
  EXPECT_EQ(ButtonCaptionText(QStringLiteral("Save&")), QStringLiteral("Save_"));
  EXPECT_EQ(ButtonCaptionText(QStringLiteral("Fish && &Chips")), QStringLiteral("Fish & Chips"));
  EXPECT_EQ(ButtonCaptionText(QString()), QStringLiteral(" "));
}

TEST(WrappersTest, ButtonOptimalWidthMeasuresTheShownText) {
  TDroqButton button;
  QFont font = button.font();
  // A large font keeps the measured sum above the guide's minimum, so that the formula itself is
  // compared.
  font.setPixelSize(40);
  button.setFont(font);
  const QFontMetrics metrics(font);
  const auto expected = [&](const QString& text) {
    // Text, three widths of R and 16 pixels: a text of 60 with an R of 28 gives 60 + 84 + 16 =
    // 160.
    return metrics.horizontalAdvance(text) + 3 * metrics.horizontalAdvance(QLatin1Char('R')) + 16;
  };
  button.SetCaption(QStringLiteral("&OK"));
  EXPECT_EQ(button.GetOptimalWidth(), expected(QStringLiteral("OK")));
  button.SetCaption(QStringLiteral("Save&"));
  EXPECT_EQ(button.GetOptimalWidth(), expected(QStringLiteral("Save_")));
  // A small font never goes under the guide's command-button width.
  font.setPixelSize(8);
  button.setFont(font);
  button.SetCaption(QStringLiteral("&OK"));
  EXPECT_EQ(button.GetOptimalWidth(), GetUxGuide()->GetCommandButtonWidth());
  // With AutoWidth the width follows caption changes.
  button.SetCaption(QStringLiteral("A much longer caption than the minimum"));
  // Adjusts the width at once to the caption already set, without waiting for the next change.
  button.SetAutoWidth(true);
  EXPECT_EQ(button.width(), button.GetOptimalWidth());
  button.SetCaption(QStringLiteral("An even much longer caption than the minimum"));
  EXPECT_EQ(button.width(), button.GetOptimalWidth());
  // The size hint has to agree, or a layout would give the button another width.
  EXPECT_EQ(button.sizeHint().width(), button.GetOptimalWidth());
}

TEST(WrappersTest, ButtonModalResultEndsItsDialog) {
  QDialog dialog;
  auto* button = new TDroqButton(&dialog);
  button->SetModalResult(7);
  dialog.show();
  // The click sets the result and hides the dialog even though it was opened with show() and runs
  // no modal loop.
  button->click();
  EXPECT_EQ(dialog.result(), 7);
  EXPECT_FALSE(dialog.isVisible());
}

TEST(WrappersTest, ComboBoxStyles) {
  TDroqComboBox combo;
  // Set is the style asked for, Read the one that comes back. Only csDropDownList and csDropDown
  // are kept; the other three read back as csDropDown.
  const struct {
    TComboBoxStyle Set, Read;
  } cases[] = {{csDropDownList, csDropDownList},
               {csDropDown, csDropDown},
               {csSimple, csDropDown},
               {csOwnerDrawVariable, csDropDown},
               {csOwnerDrawFixed, csDropDown}};
  for (const auto& c : cases) {
    combo.SetStyle(c.Set);
    EXPECT_EQ(combo.Style(), c.Read) << c.Set;
  }
}

TEST(WrappersTest, ComboBoxStaysDroppedDownUntilTheClosingEventIsHandled) {
  TDroqComboBox combo;
  combo.SetItems({QStringLiteral("a"), QStringLiteral("b")});
  QSignalSpy dropDowns(&combo, &TDroqComboBox::OnDropDown);
  combo.show();
  EXPECT_FALSE(combo.IsDroppedDown());
  combo.showPopup();
  EXPECT_EQ(dropDowns.count(), 1);
  EXPECT_TRUE(combo.IsDroppedDown());
  combo.CloseUp();
  // Still true right after CloseUp, so code that runs before the closing event is handled sees the
  // list as open.
  EXPECT_TRUE(combo.IsDroppedDown());
  EXPECT_TRUE(WaitFor([&] { return !combo.IsDroppedDown(); }));
}

TEST(WrappersTest, LabelLayoutAndMemoTabs) {
  TDroqLabel label;
  label.SetLayout(tlBottom);
  label.SetAlignment(taCenter);
  EXPECT_EQ(label.Layout(), tlBottom);
  EXPECT_EQ(label.Alignment(), taCenter);
  label.SetLayout(7); // not a layout: ignored
  EXPECT_EQ(label.Layout(), tlBottom);
  TDroqMemo memo;
  memo.SetTabWidth(8);
  memo.SetSmartTabs(true);
  // Neither request takes hold: 8 was asked for and 2 is read, and smart tabs stay off.
  EXPECT_EQ(memo.TabWidth(), 2);
  EXPECT_FALSE(memo.SmartTabs());
}

TEST(WrappersTest, StatusBarSimplePanel) {
  TDroqStatusBar bar;
  EXPECT_FALSE(bar.SimplePanel());
  // There is no panel yet to hold the text, so it is dropped rather than kept for later.
  bar.SetSimpleText(QStringLiteral("lost"));
  EXPECT_EQ(bar.SimpleText(), QString());
  bar.AddPanel(spsText, 50);
  bar.AddPanel(spsKeyboardState, 50);
  EXPECT_FALSE(bar.SimplePanel());
  bar.SetSimplePanel(true);
  // Simple mode leaves one panel where there were two, and the simple text is the text of that
  // panel.
  EXPECT_EQ(bar.PanelCount(), 1);
  bar.SetSimpleText(QStringLiteral("Ready"));
  EXPECT_EQ(bar.SimpleText(), QStringLiteral("Ready"));
  EXPECT_EQ(bar.Panel(0)->Text(), QStringLiteral("Ready"));
}

TEST(WrappersTest, TreeListItemIndex) {
  TDroqTreeList tree;
  // Two items at the top, the first with two children, so the valid top-level indexes are 0 and 1.
  auto* first = new QTreeWidgetItem(&tree);
  new QTreeWidgetItem(&tree);
  auto* child = new QTreeWidgetItem(first);
  new QTreeWidgetItem(first);
  EXPECT_EQ(tree.ItemIndex(), -1);
  tree.SetItemIndex(1);
  EXPECT_EQ(tree.ItemIndex(), 1);
  tree.setCurrentItem(child);
  // The child comes first among its siblings and its parent comes first at the top, so 0 is the
  // value by either count.
  EXPECT_EQ(tree.ItemIndex(), 0);
  for (int outside : {-1, 2}) {
    // Starts from a valid item, so the -1 below comes from the call with the outside index and not
    // from an earlier state.
    tree.SetItemIndex(0);
    tree.SetItemIndex(outside);
    EXPECT_EQ(tree.ItemIndex(), -1) << outside;
  }
}

TEST(WrappersTest, RichEditCaretInCharacters) {
  EXPECT_EQ(CharCountToOffset(QStringLiteral("abc"), 2), 2);
  // Four UTF-16 units but three characters, as the middle one takes two units.
  const QString pair = QStringLiteral("a") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("b");
  EXPECT_EQ(CharCountToOffset(pair, 3), 2);                       // the surrogate pair counts once
  EXPECT_EQ(CharCountToOffset(QStringLiteral("e\u0301x"), 2), 1); // a letter with its accent
  // A position past the end counts the whole text and no more.
  EXPECT_EQ(CharCountToOffset(QStringLiteral("ab"), 9), 2);
  TDroqRichEdit edit;
  EXPECT_EQ(edit.CharCaretPos(), QPoint(0, 0));
  edit.setPlainText(QStringLiteral("first\n") + pair);
  QTextCursor cursor = edit.textCursor();
  cursor.movePosition(QTextCursor::End);
  // textCursor() returns a copy, so moving it has no effect on the edit until it is set back.
  edit.setTextCursor(cursor);
  // Column first, then line, both from 0. The column is 3 characters although the line has 4
  // units.
  EXPECT_EQ(edit.CharCaretPos(), QPoint(3, 1));
}

TEST(WrappersTest, PageControlsAreListed) {
  // Compared with a starting count instead of 0, in case other page controls are alive.
  const qsizetype before = PageControls().size();
  {
    TDroqPageControl pages;
    EXPECT_EQ(PageControls().size(), before + 1);
    TDroqTabSheet* sheet = pages.AddTab(QStringLiteral("Data"));
    EXPECT_EQ(sheet->PageControl(), &pages);
    EXPECT_EQ(sheet->Caption(), QStringLiteral("Data"));
    pages.AddTab(QStringLiteral("DDL"));
    pages.SetTabIndex(1);
    EXPECT_EQ(pages.ActivePage()->Caption(), QStringLiteral("DDL"));
  }
  // Destroying the page control has taken it off the list.
  EXPECT_EQ(PageControls().size(), before);
}

TEST(WrappersTest, SplitterResizesTheControlBeforeIt) {
  QWidget form;
  form.resize(400, 300);
  auto* left = new QWidget(&form);
  SetAlign(left, alLeft);
  SetAlignSize(left, 100);
  auto* splitter = new TDroqSplitter(&form);
  splitter->SetAlign(alLeft);
  splitter->SetAlign(alClient); // ignored
  auto* client = new QWidget(&form);
  SetAlign(client, alClient);
  form.show();
  // Positions are settled only once the window is shown and laid out.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_EQ(splitter->Align(), alLeft);
  EXPECT_EQ(splitter->ResizedControl(), left);
  EXPECT_EQ(splitter->x(), 100);
  // Pressed at x = 2 and released at x = 42, a drag of 40 pixels, so the left control grows from
  // 100 to 140.
  QTest::mousePress(splitter, Qt::LeftButton, {}, QPoint(2, 50));
  QTest::mouseMove(splitter, QPoint(42, 50));
  QTest::mouseRelease(splitter, Qt::LeftButton, {}, QPoint(42, 50));
  // Carries out the pending layout now; the new geometry might otherwise wait for the event loop.
  form.layout()->activate();
  EXPECT_EQ(left->width(), 140);
  EXPECT_EQ(client->x(), 140 + splitter->width());
}
