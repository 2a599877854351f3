/*
 * Checks the rectangles and the size hint that the align layout works out for the children of a
 * form. Giving the first child an align is what gives the form its layout, so form.layout() is
 * used only after that. Activation and an explicit setGeometry then place the children without the
 * form being shown.
 */
#include "UI.AlignLayout.h"
#include "UI.Tools.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace {

QWidget* Child(QWidget* parent, TAlign align, int size) {
  auto* w = new QWidget(parent);
  SetAlign(w, align);
  SetAlignSize(w, size);
  return w;
}

} // namespace

TEST(AlignLayoutTest, KindsInOrderThenCreationOrder) {
  QWidget form;
  form.resize(300, 200);
  // Created client first and right before left: placement still takes top, bottom, left, right, client.
  QWidget* client = Child(&form, alClient, -1);
  QWidget* right = Child(&form, alRight, 30);
  QWidget* left = Child(&form, alLeft, 20);
  QWidget* top1 = Child(&form, alTop, 10);
  QWidget* top2 = Child(&form, alTop, 15);
  QWidget* bottom = Child(&form, alBottom, 25);
  form.layout()->setContentsMargins(5, 5, 5, 5);
  SetControlMargins(top2, 2, 3, 2, 3);
  form.layout()->activate();
  form.layout()->setGeometry(form.rect());

  EXPECT_EQ(top1->geometry(), QRect(5, 5, 290, 10));
  // Below top1 (5 + 10 = 15) plus its own top margin of 3 gives 18; the side margins of 2 narrow
  // 290 to 286.
  EXPECT_EQ(top2->geometry(), QRect(7, 18, 286, 15));
  EXPECT_EQ(bottom->geometry(), QRect(5, 170, 290, 25));
  // Top2 ends at 18 + 15 + 3 = 36 and bottom starts at 170, which leaves 134.
  EXPECT_EQ(left->geometry(), QRect(5, 36, 20, 134));
  EXPECT_EQ(right->geometry(), QRect(265, 36, 30, 134));
  EXPECT_EQ(client->geometry(), QRect(25, 36, 240, 134));
}

TEST(AlignLayoutTest, SizesToItsContent) {
  QWidget form;
  auto* top = new QLabel(QStringLiteral("A caption"), &form);
  SetAlign(top, alTop);
  QWidget* left = Child(&form, alLeft, 40);
  left->setMinimumHeight(60);
  form.layout()->setContentsMargins(4, 4, 4, 4);
  SetControlMargins(top, 0, 0, 0, 6);
  const QSize hint = form.layout()->sizeHint();
  EXPECT_EQ(hint.height(), 4 + top->sizeHint().height() + 6 + 60 + 4);
  // The two children are stacked, so heights add up but the wider one sets the width.
  EXPECT_EQ(hint.width(), 4 + std::max(top->sizeHint().width(), 40) + 4);
  // Hidden children and children taken out of the layout take no room.
  top->hide();
  SetAlign(left, alNone);
  EXPECT_EQ(form.layout()->sizeHint(), QSize(8, 8));
}
