/*
 * Pins down the string builder's capacity rules, its range checks with their exact messages, the
 * text each kind of value turns into, and its editing and comparing. Most tests build a small
 * builder, apply one operation and compare the text or the capacity. Tables of cases cover the
 * range errors and the replacements, with a new builder for each row so that no case depends on
 * another.
 */
#include "System.StringBuilder.h"

#include <QLocale>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Only ERangeError is caught; another exception passes through and fails the test. The marker
// returned when nothing is thrown matches no expected message, so a missing check shows up as a
// readable difference.
QString RangeMessage(const std::function<void()>& action) {
  try {
    action();
  } catch (const ERangeError& e) {
    return e.Message();
  }
  return QStringLiteral("<no range error>");
}

// Append takes an object like this through its ToString method.
struct TNamed {
  QString ToString() const { return QStringLiteral("named"); }
};

} // namespace

TEST(StringBuilderTest, CapacityGrowsByDoublingAndIsCappedAtTheMaximum) {
  TStringBuilder sb;
  EXPECT_EQ(sb.Capacity(), 16);
  EXPECT_EQ(sb.MaxCapacity(), 2147483647);
  // 17 characters do not fit in 16, and doubling to 32 is enough.
  sb.Append(QString(17, QLatin1Char('a')));
  EXPECT_EQ(sb.Capacity(), 32);
  // Doubling is not enough: twice the new length.
  sb.Append(QString(83, QLatin1Char('b')));
  EXPECT_EQ(sb.Length(), 100);
  EXPECT_EQ(sb.Capacity(), 200);

  TStringBuilder capped(16, 20);
  // Doubling 16 would give 32, which is above the maximum of 20, so the capacity stops at 20.
  capped.Append(QString(17, QLatin1Char('c')));
  EXPECT_EQ(capped.Capacity(), 20);
  // The call returns the capacity in force. 18 already fits, so it stays at 20.
  EXPECT_EQ(capped.EnsureCapacity(18), 20);
}

TEST(StringBuilderTest, RemoveHalvesALargelyUnusedCapacityAndClearResets) {
  TStringBuilder sb(64);
  sb.Append(QString(40, QLatin1Char('x')));
  // 10 characters remain in 64 places. One call halves the capacity only once, to 32, even though
  // 16 would do.
  sb.Remove(0, 30);
  EXPECT_EQ(sb.Length(), 10);
  EXPECT_EQ(sb.Capacity(), 32);
  // Removing nothing leaves the capacity alone, although 10 of 32 places are used.
  sb.Remove(3, 0);
  EXPECT_EQ(sb.Capacity(), 32);
  sb.Remove(5, 5);
  EXPECT_EQ(sb.Capacity(), 16);
  // The text is now empty, and the capacity still goes down by one half only, from 16 to 8.
  sb.Remove(0, 5);
  EXPECT_EQ(sb.Capacity(), 8);

  TStringBuilder big(100);
  big.Append(QStringLiteral("abc"));
  // Clear goes back to the default capacity of 16, not to the 100 given at construction.
  big.Clear();
  EXPECT_EQ(big.Length(), 0);
  EXPECT_EQ(big.Capacity(), 16);
  EXPECT_EQ(big.ToString(), QString());
}

TEST(StringBuilderTest, RangeErrorsCarryTheirMessages) {
  struct TCase {
    const char* Name;
    std::function<void(TStringBuilder&)> Action;
    QString Message;
  };
  // Each action meets "abc" in a builder with capacity 4 and maximum 10, so valid indexes are 0 to
  // 2. Appending eight characters asks for 3 + 8 = 11, one more than the maximum, and the message
  // names that 11.
  const QList<TCase> cases = {
      {"negative index", [](TStringBuilder& sb) { sb.Chars(-1); }, "Parameter Index cannot be a negative value"},
      {"index at length", [](TStringBuilder& sb) { sb.Chars(3); }, "List index out of bounds (3)"},
      {"write beyond", [](TStringBuilder& sb) { sb.SetChars(5, QLatin1Char('x')); }, "List index out of bounds (5)"},
      {"remove start", [](TStringBuilder& sb) { sb.Remove(-1, 1); }, "Parameter StartIndex cannot be a negative value"},
      {"remove count", [](TStringBuilder& sb) { sb.Remove(0, -1); }, "Parameter RemLength cannot be a negative value"},
      {"remove past end", [](TStringBuilder& sb) { sb.Remove(1, 5); }, "List index out of bounds (5)"},
      {"insert past end", [](TStringBuilder& sb) { sb.Insert(4, QStringLiteral("x")); },
       "List index out of bounds (4)"},
      {"insert negative", [](TStringBuilder& sb) { sb.Insert(-2, 7); }, "Parameter Index cannot be a negative value"},
      {"append range", [](TStringBuilder& sb) { sb.Append(QStringLiteral("xyz"), 2, 2); },
       "List index out of bounds (2)"},
      {"append count", [](TStringBuilder& sb) { sb.Append(QStringLiteral("xyz"), 0, -1); },
       "Parameter Count cannot be a negative value"},
      {"capacity below length", [](TStringBuilder& sb) { sb.SetCapacity(2); }, "List capacity out of bounds (2)"},
      {"capacity above max", [](TStringBuilder& sb) { sb.SetCapacity(11); }, "List capacity out of bounds (11)"},
      {"length above max", [](TStringBuilder& sb) { sb.SetLength(12); }, "List capacity out of bounds (12)"},
      {"negative length", [](TStringBuilder& sb) { sb.SetLength(-1); }, "Parameter Value cannot be a negative value"},
      {"append beyond max", [](TStringBuilder& sb) { sb.Append(QStringLiteral("12345678")); },
       "List capacity out of bounds (11)"},
      {"ensure above max", [](TStringBuilder& sb) { sb.EnsureCapacity(11); }, "List index out of bounds (11)"},
      {"replace range", [](TStringBuilder& sb) { sb.Replace(QStringLiteral("a"), QStringLiteral("b"), 2, 5); },
       "Input buffer exceeded for StartIndex = 2, Count = 5"},
      {"replace char range", [](TStringBuilder& sb) { sb.Replace(QLatin1Char('a'), QLatin1Char('b'), 1, 3); },
       "Input buffer exceeded for StartIndex = 1, Count = 3"},
      {"to string past end", [](TStringBuilder& sb) { sb.ToString(1, 5); }, "List index out of bounds (5)"},
      {"to string start", [](TStringBuilder& sb) { sb.ToString(3, 1); }, "List index out of bounds (3)"},
      {"to string length", [](TStringBuilder& sb) { sb.ToString(0, -1); },
       "Parameter StrLength cannot be a negative value"},
      {"copy destination",
       [](TStringBuilder& sb) {
         // The call passes no size, so the limit comes from the array type: 1 + 2 = 3 is more than
         // its two elements.
         QChar dest[2];
         sb.CopyTo(0, dest, 1, 2);
       },
       "Input buffer exceeded for DestinationIndex = 1, Count = 2"},
      {"copy negative destination",
       [](TStringBuilder& sb) {
         QChar dest[2];
         sb.CopyTo(0, dest, -1, 1);
       },
       "Parameter DestinationIndex cannot be a negative value"},
      {"copy source",
       [](TStringBuilder& sb) {
         // The destination has room to spare here, so the error comes from the source: characters
         // 2 and 3 are wanted, but 2 is the last.
         QChar dest[4];
         sb.CopyTo(2, dest, 0, 2);
       },
       "List index out of bounds (3)"},
  };
  for (const TCase& c : cases) {
    TStringBuilder sb(4, 10);
    sb.Append(QStringLiteral("abc"));
    EXPECT_EQ(RangeMessage([&] { c.Action(sb); }), c.Message) << c.Name;
    // A refused operation leaves the text as it was.
    EXPECT_EQ(sb.ToString(), QStringLiteral("abc")) << c.Name;
  }
  // The constructor itself refuses a capacity above the maximum, so no builder comes into being.
  EXPECT_EQ(RangeMessage([] { TStringBuilder(10, 5); }), QStringLiteral("List capacity out of bounds (10)"));
}

TEST(StringBuilderTest, AppendsEveryKindOfValue) {
  TStringBuilder sb;
  // Text given as a plain pointer ends at the first zero, so "hidden" must not appear in the
  // result.
  const char16_t zeroTerminated[] = u"zt\0hidden";
  // The casts choose the overload: the qint8 has to come out as the number -5 and not as a
  // character. The smallest int is written as a subtraction because 2147483648 does not fit in an
  // int.
  sb.Append(QStringLiteral("t"))
      .Append(QStringLiteral("0123"), 1, 2)
      .Append(zeroTerminated)
      .Append(QLatin1Char('c'))
      .Append('d')
      .Append(QLatin1Char('-'), 3)
      .Append(QByteArray("bytes"))
      .Append("lit")
      .Append(static_cast<qint8>(-5))
      .Append(static_cast<quint64>(18446744073709551615ULL))
      .Append(-2147483647 - 1)
      .Append(true)
      .Append(false)
      .Append(TNamed());
  EXPECT_EQ(sb.ToString(), QStringLiteral("t12ztcd---byteslit-518446744073709551615-2147483648TrueFalsenamed"));

  // Fractions are written with the system's decimal point, so the expected text is built from it
  // and holds under every locale.
  const QString point = QLocale::system().decimalPoint();
  EXPECT_EQ(TStringBuilder().Append(1.5).ToString(), QStringLiteral("1") + point + QStringLiteral("5"));
  EXPECT_EQ(TStringBuilder().Append(1234567.0).ToString(), QStringLiteral("1234567"));
  EXPECT_EQ(TStringBuilder().AppendLine(QStringLiteral("a")).AppendLine().ToString(), QStringLiteral("a\n\n"));
  EXPECT_EQ(TStringBuilder().AppendFormat(QStringLiteral("%1-%2/%3"), 5, QStringLiteral("x"), true).ToString(),
            QStringLiteral("5-x/True"));
  // Takes 3 characters from index 1 and starts with a capacity of 4.
  EXPECT_EQ(TStringBuilder(QStringLiteral("abcdef"), 1, 3, 4).ToString(), QStringLiteral("bcd"));
}

TEST(StringBuilderTest, InsertReplaceAndElementAccess) {
  TStringBuilder sb(QStringLiteral("ace"));
  // Each index refers to the text left by the call before: "ace", "abce", "abcde", "abcde42",
  // "Trueabcde42".
  sb.Insert(1, QLatin1Char('b')).Insert(3, QStringLiteral("d")).Insert(5, 42).Insert(0, true);
  EXPECT_EQ(sb.ToString(), QStringLiteral("Trueabcde42"));

  struct TCase {
    QString Text, Old, New;
    int Start, Count;
    QString Expected;
  };
  // Start and Count mark the part that is searched. In "aXbXcX" with 2 and 3 that is indexes 2 to
  // 4, so only the X at 3 changes. In "abXc" the match would take up 2 and 3, while the range ends
  // at 2.
  const QList<TCase> cases = {
      {"aXbXc", "X", "YY", 0, 5, "aYYbYYc"}, {"aXbXcX", "X", "-", 2, 3, "aXb-cX"}, // only inside the range
      {"aXbX", "X", "", 0, 4, "ab"},                                               // shrinks
      {"XXX", "XX", "X", 0, 3, "XX"},                                              // left to right, no overlap
      {"abXc", "Xc", "Q", 0, 3, "abXc"}, // an occurrence that leaves the range stays
      {"abc", "", "Q", 0, 3, "abc"},     // an empty old text replaces nothing
      {"xax", "x", "xx", 0, 3, "xxaxx"}, // the new text is not searched again
  };
  for (const TCase& c : cases) {
    TStringBuilder one(c.Text);
    one.Replace(c.Old, c.New, c.Start, c.Count);
    EXPECT_EQ(one.ToString(), c.Expected) << c.Text.toStdString() << " " << c.Old.toStdString();
  }
  TStringBuilder chars(QStringLiteral("a.b.c.d"));
  // The range covers indexes 2 to 4, "b.c", so the dots at 1 and 5 stay.
  chars.Replace(QLatin1Char('.'), QLatin1Char('/'), 2, 3);
  EXPECT_EQ(chars.ToString(), QStringLiteral("a.b/c.d"));

  TStringBuilder len(QStringLiteral("ab"));
  // Growing fills the new places with zero characters.
  len.SetLength(4);
  EXPECT_EQ(len.Chars(3), QChar(u'\0'));
  len.SetChars(3, QLatin1Char('z'));
  // Shortening to 1 and growing again must not bring back the old "b" at index 1; the places are
  // zero once more.
  len.SetLength(1);
  len.SetLength(3);
  EXPECT_EQ(len.ToString(), QString(QStringLiteral("a")) + QChar(u'\0') + QChar(u'\0'));
  // A start at a valid index with length 0 is allowed and gives an empty string.
  EXPECT_EQ(len.ToString(2, 0), QString());

  // The dots show that CopyTo writes only to places 2 to 4 and adds no terminator.
  QChar dest[5] = {u'.', u'.', u'.', u'.', u'.'};
  TStringBuilder(QStringLiteral("hello")).CopyTo(1, dest, 2, 3);
  EXPECT_EQ(QString(dest, 5), QStringLiteral("..ell"));
}

TEST(StringBuilderTest, EqualsComparesTextAndMaximum) {
  TStringBuilder a(QStringLiteral("same"));
  TStringBuilder b(QStringLiteral("same"), 100);
  // The text will be the same, but the maximum of 50 differs from the default, which is enough to
  // make the builders unequal.
  TStringBuilder c(8, 50);
  c.Append(QStringLiteral("same"));
  EXPECT_TRUE(a.Equals(&b)); // capacity does not count
  EXPECT_FALSE(a.Equals(&c));
  EXPECT_FALSE(a.Equals(nullptr));
  // The comparison respects case: "Same" is not "same".
  b.SetChars(0, QLatin1Char('S'));
  EXPECT_FALSE(a.Equals(&b));
}
