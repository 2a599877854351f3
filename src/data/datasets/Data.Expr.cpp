/*
 * Turns a filter text into a tree once and then evaluates that tree as often as wanted, reading
 * names through a callback. TDLExpr::Execute parses on first use, when TExprParser pulls symbols
 * one at a time from TDLExprScanner and builds TExprNode objects; TExprEvaluator then walks them
 * and leaves the outcome in FValue. The tree is kept until SetExpression brings a different text,
 * so records tested one after another pay for parsing once. Scanner, parser and evaluator all work
 * on the same TDLExpr, which holds the date and time formats, the case setting and the callbacks.
 * Failures travel as exceptions: EExprError for the text, EConvertError or EInvalidOperation for
 * the values met.
 */
#include "Data.Expr.h"

#include "Data.Conversions.h"
#include "Data.LikeMatch.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QTime>
#include <QUuid>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

// --- Scanner ---

namespace {
bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The test for c >= 127 lets letters outside ASCII begin a name. A dot is missing here and in
// IsIdentChar, so a dotted name has to be bracketed or quoted.
bool IsIdentStart(char16_t c) {
  if (c >= 127 || IsLetter(c))
    return true;
  switch (c) {
  case u'_':
  case u'!':
  case u'#':
  case u'$':
  case u'\\':
  case u']':
  case u'^':
  case u'{':
  case u'}':
  case u'~':
  case u'@':
  case u'`':
    return true;
  default:
    return false;
  }
}

// Beyond the starting characters a name may hold digits and an opening bracket, so a[1] is scanned
// as one identifier.
bool IsIdentChar(char16_t c) { return c >= 125 || IsDigit(c) || c == u'[' || IsIdentStart(c); }

const QHash<QString, int>& Keywords() {
  static const QHash<QString, int> keywords = {
      {QStringLiteral("AND"), esAnd},  {QStringLiteral("BETWEEN"), esBetween}, {QStringLiteral("FALSE"), esFalse},
      {QStringLiteral("IN"), esIn},    {QStringLiteral("IS"), esIs},           {QStringLiteral("LIKE"), esLike},
      {QStringLiteral("NOT"), esNot},  {QStringLiteral("NULL"), esNull},       {QStringLiteral("OR"), esOr},
      {QStringLiteral("TRUE"), esTrue}};
  return keywords;
}

// ErrorStr indexes this table by symbol code, so its order must follow the es constants; a new
// symbol needs its entry at the matching place.
const char* const cSymbolNames[] = {
    "EOF",  "ident", "int", "float", "string",  "=",  ">", "<", "<>", ">=",   "<=",    "AND", "OR", "IS", "NOT",
    "NULL", "LIKE",  "+",   "-",     "BETWEEN", "IN", ",", "*", "/",  "TRUE", "FALSE", "(",   ")",  "not"};
} // namespace

void TDLExprScanner::SetSource(const QString& source) {
  FSource = source;
  FPos = 0;
  FSymbolPos = 0;
  FText.clear();
}

// Returns the symbol's code, moves FPos behind it, and leaves the symbol's text in FText for
// names, numbers and strings. FSymbolPos keeps the start of the symbol, which error messages need
// after FPos has moved on.
int TDLExprScanner::Get() {
  while (Ch(FPos) == u' ')
    ++FPos;
  FSymbolPos = int(FPos);
  FText.clear();
  const char16_t c = Ch(FPos);
  if (c == 0) // end of the text, or a NUL unit
    return esEOF;
  // Only blanks are skipped above, so a tab or a line break ends up here as an unknown symbol,
  // which no rule of the parser accepts.
  if (c < 33) {
    ++FPos;
    return esNoSym;
  }
  // A leading dot starts a number only when a digit follows: .5 is a float, a lone dot an unknown
  // symbol.
  if (IsDigit(c) || (c == u'.' && IsDigit(Ch(FPos + 1))))
    return ScanNumber();
  switch (c) {
  case u'\'':
    return ScanString();
  case u'"':
    return ScanQuoted();
  case u'[':
    return ScanBracketed();
  case u'=':
    ++FPos;
    return esEqual;
  case u'<':
    ++FPos;
    if (Ch(FPos) == u'=') {
      ++FPos;
      return esLessEqual;
    }
    if (Ch(FPos) == u'>') {
      ++FPos;
      return esNotEqual;
    }
    return esLess;
  case u'>':
    ++FPos;
    if (Ch(FPos) == u'=') {
      ++FPos;
      return esGreaterEqual;
    }
    return esGreater;
  case u'+':
    ++FPos;
    return esPlus;
  case u'-':
    ++FPos;
    return esMinus;
  case u'*':
    ++FPos;
    return esStar;
  case u'/':
    ++FPos;
    return esSlash;
  case u',':
    ++FPos;
    return esComma;
  case u'(':
    ++FPos;
    return esOpen;
  case u')':
    ++FPos;
    return esClose;
  default:
    break;
  }
  if (!IsIdentStart(c)) {
    ++FPos;
    return esNoSym;
  }
  qsizetype end = FPos + 1;
  while (IsIdentChar(Ch(end)))
    ++end;
  FText = FSource.mid(FPos, end - FPos);
  FPos = end;
  // The longest keyword, BETWEEN, has 7 letters, so longer names skip the upper-casing and the
  // lookup. Bracketed and quoted names never get here, which is how a field called In can be used:
  // [In].
  if (FText.size() <= 7) {
    const auto it = Keywords().constFind(FText.toUpper());
    if (it != Keywords().constEnd())
      return *it;
  }
  return esIdent;
}

// Reads a name such as [Order Date]; the brackets stay in the text handed to the parser. Up to the
// first character that cannot be in a plain name, the scan also allows identifier characters after
// the closing bracket, so [a]b is one name. Once such a character is seen, only the closing
// bracket ends the name.
int TDLExprScanner::ScanBracketed() {
  qsizetype i = FPos + 1;
  bool spaced = false; // a blank or an operator character inside: the name runs to the closing bracket
  for (;;) {
    const char16_t c = Ch(i);
    if (!spaced) {
      if (c == u'[' || c == u']') {
        // Closed, or not a bracketed name after all: identifier characters continue it.
        ++i;
        while (IsIdentChar(Ch(i)))
          ++i;
        break;
      }
      if (c == 0 || c == 13 || c == u'"' || c == u'\'')
        break;
      if (!IsIdentChar(c))
        spaced = true;
      ++i;
    } else {
      if (c == 0) { // unterminated: runs to the end of the text
        FPos = FSource.size();
        return esEOF;
      }
      if (c == 13 || c == u'"' || c == u'\'' || c == u'[') {
        FPos = i;
        return esNoSym;
      }
      ++i;
      if (c == u']')
        break;
    }
  }
  FText = FSource.mid(FPos, i - FPos);
  FPos = i;
  return esIdent;
}

// The text keeps both quotation marks, as a bracketed name keeps its brackets, so OnGetIdentifier
// receives the name as it was written.
int TDLExprScanner::ScanQuoted() {
  qsizetype i = FPos + 1;
  for (;; ++i) {
    const char16_t c = Ch(i);
    if (c == 0) {
      FPos = FSource.size();
      return esEOF;
    }
    if (c == u'"')
      break;
    if (c == 13 || c == u'\'' || c == u'[' || c == u']') {
      FPos = i;
      return esNoSym;
    }
  }
  if (i == FPos + 1) { // "" names nothing
    FPos = i + 1;
    return esNoSym;
  }
  FText = FSource.mid(FPos, i + 1 - FPos);
  FPos = i + 1;
  return esIdent;
}

// Unlike a quoted name, the string loses its outer quotes: 'It''s' gives the text It's.
int TDLExprScanner::ScanString() {
  qsizetype i = FPos + 1;
  QString text;
  for (;;) {
    const char16_t c = Ch(i);
    if (c == 0) {
      FPos = FSource.size();
      return esEOF;
    }
    if (c == 13) {
      FPos = i;
      return esNoSym;
    }
    if (c == u'\'') {
      if (Ch(i + 1) != u'\'')
        break;
      ++i; // a doubled quote stands for one
    }
    text.append(QChar(c));
    ++i;
  }
  FText = text;
  FPos = i + 1;
  return esString;
}

// A sign is not part of the number; the parser sees it as an operator or a prefix. Digits with a
// dot or an exponent make a float, so 5. is a float and 5 an integer.
int TDLExprScanner::ScanNumber() {
  qsizetype i = FPos;
  bool isFloat = false;
  while (IsDigit(Ch(i)))
    ++i;
  if (Ch(i) == u'.') {
    isFloat = true;
    ++i;
    while (IsDigit(Ch(i)))
      ++i;
  }
  // Only an upper-case E starts an exponent, and only when digits follow.
  if (Ch(i) == u'E') {
    // Looks ahead with j and moves i only when the exponent is complete. In 3E the number ends at
    // 3, and E is scanned next as a name.
    qsizetype j = i + 1;
    if (Ch(j) == u'+' || Ch(j) == u'-')
      ++j;
    if (IsDigit(Ch(j))) {
      while (IsDigit(Ch(j)))
        ++j;
      i = j;
      isFloat = true;
    }
  }
  FText = FSource.mid(FPos, i - FPos);
  FPos = i;
  return isFloat ? esFloat : esInteger;
}

// --- Evaluation ---

namespace {
enum TValueKind { vkNull, vkBool, vkInt, vkFloat, vkText, vkDate, vkGuid, vkBytes, vkOther };

TValueKind KindOf(const QVariant& v) {
  const int id = v.typeId();
  // Tested before isNull, so a string variant counts as text even when it is flagged null; IS NULL
  // is false for it.
  if (id == QMetaType::QString)
    return vkText;
  if (v.isNull())
    return vkNull;
  switch (id) {
  case QMetaType::UnknownType:
  case QMetaType::Nullptr:
    return vkNull;
  case QMetaType::Bool:
    return vkBool;
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::LongLong:
  case QMetaType::ULongLong:
  case QMetaType::Short:
  case QMetaType::UShort:
  case QMetaType::Long:
  case QMetaType::ULong:
  case QMetaType::Char:
  case QMetaType::SChar:
  case QMetaType::UChar:
    return vkInt;
  case QMetaType::Double:
  case QMetaType::Float:
    return vkFloat;
  case QMetaType::QString:
  case QMetaType::QChar:
    return vkText;
  case QMetaType::QDate:
  case QMetaType::QTime:
  case QMetaType::QDateTime:
    return vkDate;
  case QMetaType::QUuid:
    return vkGuid;
  case QMetaType::QByteArray:
    return vkBytes;
  default:
    return vkOther;
  }
}

// Reading a value of the type it holds needs no conversion; the evaluator does this per record.
qint64 IntOf(const QVariant& v) {
  switch (v.typeId()) {
  case QMetaType::LongLong:
    return *static_cast<const qlonglong*>(v.constData());
  case QMetaType::Int:
    return *static_cast<const int*>(v.constData());
  default:
    return v.toLongLong();
  }
}

bool BoolOf(const QVariant& v) {
  if (v.typeId() == QMetaType::Bool)
    return *static_cast<const bool*>(v.constData());
  return v.toBool();
}

// Truth values and dates take part in arithmetic as numbers. Text does not count here: callers put
// it through TextToNumber first.
bool IsNumeric(TValueKind k) { return k == vkBool || k == vkInt || k == vkFloat || k == vkDate; }

[[noreturn]] void CannotConvert(const QVariant& v, const char* target) {
  throw EConvertError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                          .arg(QString::fromLatin1(v.metaType().name()), QString::fromLatin1(target)));
}

[[noreturn]] void InvalidOperation() { throw EInvalidOperation(QStringLiteral("Invalid variant operation")); }

const qint64 cDateTimeEpochJulianDay = QDate(1899, 12, 30).toJulianDay();

double DateToNumber(const QDate& date) { return double(date.toJulianDay() - cDateTimeEpochJulianDay); }
double TimeToNumber(const QTime& time) { return time.msecsSinceStartOfDay() / 86400000.0; }

// A date-time as days since 1899-12-30, the time as the fraction.
double DateValueToNumber(const QVariant& v) {
  switch (v.metaType().id()) {
  case QMetaType::QDate:
    return DateToNumber(v.toDate());
  case QMetaType::QTime:
    return TimeToNumber(v.toTime());
  default: {
    // The date and clock reading are taken as they stand, with no change of time zone. The time is
    // added before the epoch too, so 1899-12-29 06:00 is -0.75 and later moments always have
    // larger numbers.
    const QDateTime dt = v.toDateTime();
    return DateToNumber(dt.date()) + TimeToNumber(dt.time());
  }
  }
}

QString ToText(const QVariant& v) {
  switch (KindOf(v)) {
  case vkNull:
    return QString();
  case vkBool:
    return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
  case vkFloat:
    // Fifteen digits hide the rounding noise of binary fractions: the sum of 0.1 and 0.2 reads
    // 0.3.
    return QString::number(v.toDouble(), 'g', 15);
  case vkGuid:
    return GUIDToString(v.value<QUuid>());
  case vkDate:
    if (v.metaType().id() == QMetaType::QDate)
      return v.toDate().toString(Qt::ISODate);
    if (v.metaType().id() == QMetaType::QTime)
      return v.toTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    // A date-time is written down to the milliseconds, even at midnight, and that is the text LIKE
    // matches against.
    return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
  default:
    return v.toString();
  }
}

template <typename T> int Sign(T a, T b) { return a < b ? -1 : (b < a ? 1 : 0); }

// The evaluator's own value: numbers and truth values unboxed, everything else kept as the variant it
// came as. Records are tested one after another, so no comparison or operator builds a QVariant.
struct TValue {
  TValueKind Kind = vkNull;
  // Set by the kind only: a value is made per operator and record, and clearing more costs time.
  union {
    qint64 I; // vkBool (0 or 1) and vkInt
    double D; // vkFloat
  };
  QString S;                 // vkText
  std::optional<QVariant> V; // vkDate, vkGuid, vkBytes, vkOther

  static TValue Bool(bool b) {
    TValue t;
    t.Kind = vkBool;
    t.I = b;
    return t;
  }
  static TValue Int(qint64 i) {
    TValue t;
    t.Kind = vkInt;
    t.I = i;
    return t;
  }
  static TValue Float(double d) {
    TValue t;
    t.Kind = vkFloat;
    t.D = d;
    return t;
  }
  static TValue Text(QString s) {
    TValue t;
    t.Kind = vkText;
    t.S = std::move(s);
    return t;
  }
};

// Takes the variant over: its text or its whole content is moved out, so the caller must not use
// it afterwards.
TValue ValueOf(QVariant&& v) {
  TValue t;
  t.Kind = KindOf(v);
  switch (t.Kind) {
  case vkNull:
    break;
  case vkBool:
    t.I = BoolOf(v);
    break;
  case vkInt:
    t.I = IntOf(v);
    break;
  case vkFloat:
    t.D = v.toDouble();
    break;
  case vkText:
    // Taken over from the variant, which goes right after.
    if (v.typeId() == QMetaType::QString)
      t.S = std::move(*static_cast<QString*>(v.data()));
    else
      t.S = v.toString();
    break;
  default:
    t.V = std::move(v);
  }
  return t;
}

// Works on a copy, so the variant passed in, such as a node's Literal, stays whole.
TValue ValueOf(const QVariant& v) { return ValueOf(QVariant(v)); }

QVariant VariantOf(const TValue& t) {
  switch (t.Kind) {
  case vkNull:
    return QVariant();
  case vkBool:
    return bool(t.I);
  case vkInt:
    // Integers come back as 64-bit values, whatever width they had when they came in.
    return t.I;
  case vkFloat:
    return t.D;
  case vkText:
    return t.S;
  default:
    return *t.V;
  }
}

const QString& TextOf(const TValue& t) { return t.S; }

// A text as a number: an integer when it reads as one, else a double.
TValue TextToNumber(const TValue& t) {
  // Blanks around the number are allowed and the decimal sign is a dot in every locale. " 12 "
  // gives the integer 12, "1.5" a float, and digits too many for 64 bits become a float as well;
  // "abc" raises EConvertError.
  const QString text = TextOf(t).trimmed();
  bool ok = false;
  const qint64 i = text.toLongLong(&ok);
  if (ok)
    return TValue::Int(i);
  const double d = QLocale::c().toDouble(text, &ok);
  if (ok)
    return TValue::Float(d);
  CannotConvert(VariantOf(t), "Double");
}

double ToDouble(const TValue& t) {
  switch (t.Kind) {
  case vkBool:
  case vkInt:
    return double(t.I);
  case vkFloat:
    return t.D;
  case vkDate:
    return DateValueToNumber(*t.V);
  case vkText:
    // Recurses just once, because TextToNumber returns an integer or a float or raises.
    return ToDouble(TextToNumber(t));
  default:
    CannotConvert(VariantOf(t), "Double");
  }
}

// Text may be true or false in any letter case, or a number, where zero is false. NULL, dates,
// GUIDs and bytes raise, so callers deal with NULL before they ask.
bool ToBoolean(const TValue& t) {
  switch (t.Kind) {
  case vkBool:
  case vkInt:
    return t.I != 0;
  case vkFloat:
    return t.D != 0;
  case vkText: {
    const QString text = TextOf(t).trimmed();
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
      return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
      return false;
    return ToDouble(t) != 0;
  }
  default:
    CannotConvert(VariantOf(t), "Boolean");
  }
}
} // namespace

// --- Compiled form ---

enum TNodeKind {
  // The first four kinds are for nodes; those from nkCompare on are for steps. Eval gives NULL for
  // a node of any other kind.
  nkLiteral,
  nkIdent,
  // Args[0] is the first operand; each step then takes its ArgCount further operands from Args in
  // turn and applies to the value so far. Operators of one level that group from the left form one
  // chain, so that a long chain is a loop, not a deep tree.
  nkChain,
  // Args[0] is the operand; the steps are prefix operators as written, applied from the last.
  nkPrefix,
  // Step kinds.
  nkCompare,
  nkAnd,
  nkOr,
  nkNot,
  nkAdd,
  nkSub,
  nkMul,
  nkDiv,
  nkNeg,
  nkPlus,
  nkIsNull,
  nkLike,
  nkBetween,
  nkIn
};

struct TExprStep {
  TNodeKind Kind;
  int Op = 0;           // the comparison symbol of nkCompare
  bool Negated = false; // IS NOT NULL, NOT LIKE
  // How many operands the step takes from the chain's Args: none for IS NULL, two for BETWEEN, the
  // length of the list for IN, one for the rest. Prefix steps leave it 0, as they work on the
  // node's single operand.
  int ArgCount = 0;
};

struct TExprNode;
using TNode = std::unique_ptr<TExprNode>;

struct TExprNode {
  TNodeKind Kind = nkLiteral;
  QVariant Literal;
  // Made once by the parser, so evaluating a literal for each record needs no conversion from
  // Literal.
  TValue Value; // the literal, ready for evaluation
  QString Name;
  // The text of a literal LIKE pattern.
  QString Text;
  std::vector<TNode> Args;
  std::vector<TExprStep> Steps;

  TExprNode() = default;
  TExprNode(const TExprNode&) = delete;
  TExprNode& operator=(const TExprNode&) = delete;
  // Frees the subtree with a list of its own: a deeply nested tree must not recurse here.
  ~TExprNode() {
    if (Args.empty())
      return;
    std::vector<TNode> pending = std::move(Args);
    while (!pending.empty()) {
      TNode node = std::move(pending.back());
      pending.pop_back();
      for (TNode& arg : node->Args)
        pending.push_back(std::move(arg));
      // The children now belong to the list. With its Args empty, the node's own destructor
      // returns at once when this pass ends, and the depth of the tree costs no stack.
      node->Args.clear();
    }
  }
};

namespace {
// Parentheses deeper than this raise error cExprTooDeep: the parser and the evaluator recurse once
// per level, several frames each (far larger in a checked build); at this depth a filter stays within
// half of a 1 MB stack, the stack of a worker thread that may evaluate it.
constexpr int cMaxNesting = 20;
constexpr int cExprTooDeep = 202;
} // namespace

// Recursive descent with one symbol of look-ahead in FSym. From loosest to tightest the levels are
// Or, And, Not, Predicate, Additive, Term, Unary and Factor. Each method starts with FSym on its
// first symbol and returns with FSym on the first one it did not use; a new rule must keep to
// that.
class TExprParser {
public:
  explicit TExprParser(TDLExpr& expr) : FExpr(expr), FScanner(*expr.FScanner) {}

  TNode Goal(const QString& text) {
    FScanner.SetSource(text);
    Next();
    TNode node = Or();
    // Without this check a valid beginning would be accepted and the rest dropped: in A = 1 B the
    // leftover B raises "EOF expected".
    Expect(esEOF);
    return node;
  }

private:
  void Next() { FSym = FScanner.Get(); }

  [[noreturn]] void Error(int code, const QString& data = QString()) {
    // Counts from 1 and points at the start of the current symbol, not at where the scanner has
    // stopped.
    const int position = FScanner.SymbolPos() + 1;
    throw EExprError(QStringLiteral("%1 at position %2").arg(FExpr.ErrorStr(code, data)).arg(position), code, position);
  }

  void Expect(int sym) {
    // The symbol's code doubles as the error code, which ErrorStr turns into "... expected".
    if (FSym != sym)
      Error(sym);
    Next();
  }

  static TNode Make(TNodeKind kind) {
    TNode node = std::make_unique<TExprNode>();
    node->Kind = kind;
    return node;
  }

  // Adds a step to the chain that starts with Node, making Node a chain first when it is none.
  static TExprStep& AddStep(TNode& node, TNodeKind kind) {
    // A chain already there is continued even when its steps are of another level, since all of it
    // is the left operand of the new step. A = 1 AND B = 2 becomes one chain: operands A, 1 and
    // the node for B = 2, steps nkCompare and nkAnd.
    if (node->Kind != nkChain) {
      TNode chain = Make(nkChain);
      chain->Args.push_back(std::move(node));
      node = std::move(chain);
    }
    node->Steps.push_back({kind});
    // The reference is good only until the next step is added, so callers use it at once.
    return node->Steps.back();
  }

  static void AddOperand(TNode& chain, TNode operand) {
    chain->Args.push_back(std::move(operand));
    // The operand is counted for the last step, so it must be added before another AddStep on the
    // same chain.
    ++chain->Steps.back().ArgCount;
  }

  static TNode WithPrefixes(std::vector<TExprStep>&& prefixes, TNode operand) {
    if (prefixes.empty())
      return operand;
    TNode node = Make(nkPrefix);
    node->Args.push_back(std::move(operand));
    node->Steps = std::move(prefixes);
    return node;
  }

  TNode Or() {
    TNode node = And();
    while (FSym == esOr) {
      Next();
      AddStep(node, nkOr);
      AddOperand(node, And());
    }
    return node;
  }

  TNode And() {
    TNode node = Not();
    while (FSym == esAnd) {
      Next();
      AddStep(node, nkAnd);
      AddOperand(node, Not());
    }
    return node;
  }

  // NOT at this level covers a whole predicate: NOT A = 1 means NOT (A = 1). A NOT met after an
  // operator or a sign is read by Unary and binds to that one operand.
  TNode Not() {
    std::vector<TExprStep> prefixes;
    while (FSym == esNot) {
      Next();
      prefixes.push_back({nkNot});
    }
    return WithPrefixes(std::move(prefixes), Predicate());
  }

  // Predicates group from the left like the other operators: 3 > 2 = TRUE compares the truth value
  // of 3 > 2 with TRUE.
  TNode Predicate() {
    TNode node = Additive();
    for (;;) {
      switch (FSym) {
      case esEqual:
      case esGreater:
      case esLess:
      case esNotEqual:
      case esGreaterEqual:
      case esLessEqual: {
        const int op = FSym;
        Next();
        AddStep(node, nkCompare).Op = op;
        AddOperand(node, Additive());
        break;
      }
      case esIs: {
        Next();
        const bool negated = FSym == esNot;
        if (negated)
          Next();
        Expect(esNull);
        AddStep(node, nkIsNull).Negated = negated;
        break;
      }
      case esNot:
      case esLike: {
        const bool negated = FSym == esNot;
        // After a finished operand NOT can introduce only LIKE. For IN and BETWEEN the negation is
        // written in front: NOT A BETWEEN 1 AND 5.
        if (negated) {
          Next();
          if (FSym != esLike)
            Error(esLike);
        }
        Next();
        AddStep(node, nkLike).Negated = negated;
        TNode pattern = Additive();
        // A literal pattern is turned into text here once; Like then uses it for every record.
        if (pattern->Kind == nkLiteral)
          pattern->Text = ToText(pattern->Literal);
        AddOperand(node, std::move(pattern));
        break;
      }
      case esBetween: {
        Next();
        AddStep(node, nkBetween);
        // The bounds are read by Additive, which stops at AND. That leaves the AND between them
        // for Expect, instead of its being taken for the logical operator.
        AddOperand(node, Additive());
        Expect(esAnd);
        AddOperand(node, Additive());
        break;
      }
      case esIn:
        // The values follow IN directly, separated by commas, as in A IN 1, 2, 3; each may be an
        // additive expression.
        Next();
        AddStep(node, nkIn);
        AddOperand(node, Additive());
        while (FSym == esComma) {
          Next();
          AddOperand(node, Additive());
        }
        break;
      default:
        return node;
      }
    }
  }

  // Operators of this level apply from the left: 10 - 4 - 3 is stored as operands 10, 4, 3 with
  // two nkSub steps and gives 3.
  TNode Additive() {
    TNode node = Term();
    while (FSym == esPlus || FSym == esMinus) {
      const TNodeKind kind = FSym == esPlus ? nkAdd : nkSub;
      Next();
      AddStep(node, kind);
      AddOperand(node, Term());
    }
    return node;
  }

  TNode Term() {
    TNode node = Unary();
    while (FSym == esStar || FSym == esSlash) {
      const TNodeKind kind = FSym == esStar ? nkMul : nkDiv;
      Next();
      AddStep(node, kind);
      AddOperand(node, Unary());
    }
    return node;
  }

  // Prefixes are collected in a loop, so a long run of signs takes no stack. They bind tighter
  // than the operators of Term: -A * B is (-A) * B.
  TNode Unary() {
    std::vector<TExprStep> prefixes;
    for (;;) {
      switch (FSym) {
      case esNot:
        prefixes.push_back({nkNot});
        break;
      case esPlus:
        prefixes.push_back({nkPlus});
        break;
      case esMinus:
        prefixes.push_back({nkNeg});
        break;
      case esIdent:
      case esInteger:
      case esFloat:
      case esString:
      case esNull:
      case esTrue:
      case esFalse:
      case esOpen:
        return WithPrefixes(std::move(prefixes), Factor());
      default:
        Error(30);
      }
      Next();
    }
  }

  TNode Factor() {
    TNode node = Make(nkLiteral);
    // Copied before Next, which replaces the scanner's text.
    const QString text = FScanner.SymbolText();
    switch (FSym) {
    case esIdent:
      node->Kind = nkIdent;
      node->Name = text;
      break;
    case esInteger: {
      bool ok = false;
      // An integer literal beyond 64 bits is refused, not made a float. The minus sign is a
      // separate prefix, so -9223372036854775808 is refused too: its digits alone are one too
      // large.
      const qint64 value = text.toLongLong(&ok);
      if (!ok)
        Error(201, text);
      node->Literal = value;
      break;
    }
    case esFloat: {
      bool ok = false;
      const double value = QLocale::c().toDouble(text, &ok);
      // An exponent too large for a double, as in 1E999, is refused here rather than carried on as
      // infinity.
      if (!ok || !std::isfinite(value))
        Error(201, text);
      node->Literal = value;
      break;
    }
    case esString:
      node->Literal = text;
      break;
    case esNull:
      // The literal stays an invalid variant, which KindOf reads as NULL.
      break;
    case esTrue:
    case esFalse:
      node->Literal = FSym == esTrue;
      break;
    case esOpen:
      // Twenty open parentheses pass and the twenty-first raises. FDepth counts those open now, so
      // groups standing side by side do not add up.
      if (FDepth >= cMaxNesting)
        Error(cExprTooDeep, QStringLiteral("nesting deeper than %1 levels").arg(cMaxNesting));
      ++FDepth;
      Next();
      node = Or();
      // Expect would also step past the parenthesis, and the Next shared by all cases below would
      // then swallow the symbol after it.
      if (FSym != esClose)
        Error(esClose);
      --FDepth;
      break;
    default:
      Error(29);
    }
    if (node->Kind == nkLiteral)
      node->Value = ValueOf(node->Literal);
    Next();
    return node;
  }

  TDLExpr& FExpr;
  TDLExprScanner& FScanner;
  int FSym = esEOF;
  int FDepth = 0;
};

// The tree is only read, so one parsed expression can be evaluated again for each record; values
// in progress live on the stack.
class TExprEvaluator {
public:
  explicit TExprEvaluator(TDLExpr& expr) : FExpr(expr) {}

  QVariant Result(const TExprNode& root) {
    // A bare name or literal gives its value as it is, of its own type.
    if (root.Kind == nkLiteral)
      return root.Literal;
    if (root.Kind == nkIdent)
      return Identifier(root);
    return VariantOf(Eval(root));
  }

private:
  QVariant Identifier(const TExprNode& n) {
    QVariant value;
    // Without a handler, or when the handler sets nothing, the name evaluates to NULL.
    if (FExpr.OnGetIdentifier)
      FExpr.OnGetIdentifier(n.Name, value);
    return value;
  }

  // Recurses only into parentheses and the operands of a chain, whose depth the parser bounds.
  TValue Eval(const TExprNode& n) {
    switch (n.Kind) {
    case nkLiteral:
      return n.Value;
    case nkIdent:
      return ValueOf(Identifier(n));
    case nkChain: {
      TValue value = Eval(*n.Args[0]);
      const TNode* operands = n.Args.data() + 1;
      for (const TExprStep& step : n.Steps) {
        value = Apply(step, value, operands);
        // Moves on by the step's count even when the step did not evaluate its operands. In A
        // BETWEEN 1 AND 5 AND B the operands are A, 1, 5, B: after BETWEEN the pointer skips two
        // and stands on B.
        operands += step.ArgCount;
      }
      return value;
    }
    case nkPrefix: {
      TValue value = Eval(*n.Args[0]);
      // The prefix nearest the operand goes first: - NOT 5 inverts the bits of 5 to -6 and then
      // negates that to 6.
      for (auto it = n.Steps.rbegin(); it != n.Steps.rend(); ++it)
        value = ApplyPrefix(it->Kind, value);
      return value;
    }
    default:
      return TValue();
    }
  }

  // The value of an operand; a literal is not copied.
  const TValue& Operand(const TExprNode& n, TValue& scratch) {
    // The result may refer to the node or to scratch, so scratch has to outlive it and must not be
    // reused while it is still needed.
    if (n.Kind == nkLiteral)
      return n.Value;
    scratch = Eval(n);
    return scratch;
  }

  TValue Apply(const TExprStep& step, const TValue& value, const TNode* operands) {
    TValue scratch;
    switch (step.Kind) {
    case nkCompare: {
      // A comparison gives TRUE or FALSE even with NULL, by the order Compare defines: A < 5 is
      // true for a NULL A, and A = NULL is true for one.
      const int r = Compare(value, Operand(*operands[0], scratch), true);
      switch (step.Op) {
      case esEqual:
        return TValue::Bool(r == 0);
      case esNotEqual:
        return TValue::Bool(r != 0);
      case esLess:
        return TValue::Bool(r < 0);
      case esGreater:
        return TValue::Bool(r > 0);
      case esLessEqual:
        return TValue::Bool(r <= 0);
      default:
        return TValue::Bool(r >= 0);
      }
    }
    case nkAnd:
    case nkOr:
      // The right side is passed as a node, not as a value, so that Logic can leave it
      // unevaluated.
      return Logic(step.Kind == nkAnd, value, *operands[0]);
    case nkAdd:
    case nkSub:
    case nkMul:
    case nkDiv:
      return Arithmetic(step.Kind, value, Operand(*operands[0], scratch));
    case nkIsNull:
      return TValue::Bool((value.Kind == vkNull) != step.Negated);
    case nkLike:
      // A NULL source makes Like false, so NOT LIKE is true for it.
      return TValue::Bool(Like(value, *operands[0]) != step.Negated);
    case nkBetween: {
      const TValue& low = Operand(*operands[0], scratch);
      // A second store is needed because low may still refer to the first one.
      TValue highScratch;
      const TValue& high = Operand(*operands[1], highScratch);
      // Both bounds are included. Texts meeting dates are read as ISO here, even when date formats
      // are set.
      return TValue::Bool(Compare(value, low, false) >= 0 && Compare(value, high, false) <= 0);
    }
    case nkIn:
      // Stops at the first match, leaving later values unevaluated. A NULL in the list matches a
      // NULL value.
      for (int i = 0; i < step.ArgCount; ++i)
        if (Compare(value, Operand(*operands[i], scratch), true) == 0)
          return TValue::Bool(true);
      return TValue::Bool(false);
    default:
      return TValue();
    }
  }

  static TValue ApplyPrefix(TNodeKind kind, const TValue& operand) {
    if (operand.Kind == vkNull)
      return TValue();
    if (kind == nkNot) {
      // On an integer NOT inverts the bits: NOT 0 is -1 and NOT 1 is -2. On other kinds it is the
      // logical NOT.
      if (operand.Kind == vkInt)
        return TValue::Int(~operand.I);
      return TValue::Bool(!ToBoolean(operand));
    }
    const TValue v = operand.Kind == vkText ? TextToNumber(operand) : operand;
    // The smallest 64-bit integer has no positive counterpart; it falls through to the float
    // branch below.
    if (v.Kind == vkInt && kind == nkNeg && v.I != std::numeric_limits<qint64>::min())
      return TValue::Int(-v.I);
    if (v.Kind == vkInt)
      return kind == nkNeg ? TValue::Float(-double(v.I)) : v;
    return TValue::Float(kind == nkNeg ? -ToDouble(v) : ToDouble(v));
  }

  // Three-valued AND / OR; on two integers bitwise. The right operand is evaluated only when the
  // left one does not decide.
  TValue Logic(bool isAnd, const TValue& a, const TExprNode& right) {
    // An integer on the left does not decide yet, not even 0: the right side must be known first,
    // because two integers combine bit by bit, 6 AND 3 giving 2.
    if (a.Kind != vkNull && a.Kind != vkInt && ToBoolean(a) != isAnd)
      return TValue::Bool(!isAnd); // FALSE AND x, TRUE OR x
    TValue scratch;
    const TValue& b = Operand(right, scratch);
    if (a.Kind == vkInt && b.Kind == vkInt)
      return TValue::Int(isAnd ? (a.I & b.I) : (a.I | b.I));
    if (a.Kind == vkInt && ToBoolean(a) != isAnd)
      return TValue::Bool(!isAnd);
    // A deciding right side wins over a NULL on the left: NULL AND FALSE is FALSE, while NULL AND
    // TRUE reaches the test below and stays NULL.
    if (b.Kind != vkNull && ToBoolean(b) != isAnd)
      return TValue::Bool(!isAnd);
    if (a.Kind == vkNull || b.Kind == vkNull)
      return TValue();
    return TValue::Bool(isAnd);
  }

  TValue Arithmetic(TNodeKind kind, const TValue& left, const TValue& right) {
    if (left.Kind == vkNull || right.Kind == vkNull)
      return TValue();
    // Two texts are joined, '1' + '2' giving '12'. With a number on either side the text is read
    // as a number, so '1' + 2 is 3.
    if (kind == nkAdd && left.Kind == vkText && right.Kind == vkText)
      return TValue::Text(TextOf(left) + TextOf(right));
    const TValue a = left.Kind == vkText ? TextToNumber(left) : left;
    const TValue b = right.Kind == vkText ? TextToNumber(right) : right;
    if (!IsNumeric(a.Kind) || !IsNumeric(b.Kind))
      InvalidOperation();
    if (kind == nkDiv) {
      // Division is done in floating point even for integers: 7 / 2 is 3.5. NULL divided by zero
      // has already returned NULL above.
      const double divisor = ToDouble(b);
      if (divisor == 0)
        throw EInvalidOperation(QStringLiteral("Floating point division by zero"));
      return TValue::Float(ToDouble(a) / divisor);
    }
    if ((a.Kind == vkInt || a.Kind == vkBool) && (b.Kind == vkInt || b.Kind == vkBool)) {
      qint64 r;
      // On overflow r holds a wrapped value and is not used; the operation is then repeated in
      // floating point below, which gives up exactness but keeps the size.
      const bool overflow = kind == nkAdd   ? __builtin_add_overflow(a.I, b.I, &r)
                            : kind == nkSub ? __builtin_sub_overflow(a.I, b.I, &r)
                                            : __builtin_mul_overflow(a.I, b.I, &r);
      if (!overflow)
        return TValue::Int(r);
    }
    // Dates arrive here as day numbers, so a date plus 1 gives a float, not a date, and the
    // difference of two dates is a count of days.
    const double x = ToDouble(a), y = ToDouble(b);
    return TValue::Float(kind == nkAdd ? x + y : (kind == nkSub ? x - y : x * y));
  }

  // NULL equals NULL and sorts first. Reconcile: a text meeting a date is read with the evaluator's
  // formats when they are set.
  int Compare(const TValue& a, const TValue& b, bool reconcile) {
    const TValueKind ka = a.Kind, kb = b.Kind;
    if (ka == vkNull || kb == vkNull)
      return ka == kb ? 0 : (ka == vkNull ? -1 : 1);
    // Compared as integers, because large 64-bit values that differ can become equal as doubles.
    if ((ka == vkInt || ka == vkBool) && (kb == vkInt || kb == vkBool))
      return Sign(a.I, b.I);
    if (ka == vkText && kb == vkText) {
      if (FExpr.FCaseInsensitive)
        return CompareText(TextOf(a).toCaseFolded(), TextOf(b).toCaseFolded());
      return CompareText(TextOf(a), TextOf(b));
    }
    if (ka == vkDate && kb == vkText)
      return Sign(DateValueToNumber(*a.V), TextToDate(b.S, reconcile));
    if (ka == vkText && kb == vkDate)
      return Sign(TextToDate(a.S, reconcile), DateValueToNumber(*b.V));
    if (ka == vkGuid || kb == vkGuid)
      return TGUIDVariantType::Compare(TGUIDVariantType::Cast(VariantOf(a)), TGUIDVariantType::Cast(VariantOf(b)));
    if (ka == vkBytes && kb == vkBytes) {
      // Reduced to -1, 0 or 1, the values the other branches give.
      const int r = CompareBytes(a.V->toByteArray(), b.V->toByteArray());
      return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    if ((IsNumeric(ka) || ka == vkText) && (IsNumeric(kb) || kb == vkText)) {
      // The text is read as a number, so 5 = '5' is true and 5 = 'abc' raises. Two integers are
      // still compared exactly.
      const TValue x = ka == vkText ? TextToNumber(a) : a;
      const TValue y = kb == vkText ? TextToNumber(b) : b;
      if (x.Kind == vkInt && y.Kind == vkInt)
        return Sign(x.I, y.I);
      return Sign(ToDouble(x), ToDouble(y));
    }
    InvalidOperation();
  }

  // A text as a date-time number: with the evaluator's formats when asked and set, else ISO 8601.
  double TextToDate(const QString& value, bool reconcile) {
    const QString text = value.trimmed();
    // Both formats must be set for either to be used. A text that does not fit them then raises
    // below; it is not tried as ISO.
    if (reconcile && !FExpr.FDateFormat.isEmpty() && !FExpr.FTimeFormat.isEmpty()) {
      double result;
      if (ReadFormatted(text, result))
        return result;
    } else {
      QString iso = text;
      // The ISO form wants a T between date and time; a blank in that place, right after the ten
      // characters of yyyy-mm-dd, is accepted as well.
      if (iso.size() > 10 && iso.at(10) == u' ')
        iso[10] = u'T';
      const QDateTime dt = QDateTime::fromString(iso, Qt::ISODateWithMs);
      if (dt.isValid())
        return DateToNumber(dt.date()) + TimeToNumber(dt.time());
      const QDate d = QDate::fromString(text, Qt::ISODate);
      if (d.isValid())
        return DateToNumber(d);
    }
    throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(text));
  }

  // Date in the order of the date format's y, m and d, separated by its separator; then optionally a
  // time: hours, minutes, seconds and a fraction after the decimal separator.
  bool ReadFormatted(const QString& text, double& result) const {
    const QString dateFormat = FExpr.FDateFormat.toLower();
    const QString datePart = text.section(u' ', 0, 0);
    const QString timePart = text.section(u' ', 1).trimmed();
    const QStringList parts = datePart.split(FExpr.FDateSeparator);
    if (parts.size() != 3)
      return false;
    struct TPart {
      qsizetype Pos;
      int* Value;
    };
    int y = 0, m = 0, d = 0;
    // Sorting by where each letter first stands in the format gives the order of the parts. For
    // dd/mm/yyyy the positions are 0, 3 and 6, so 05/03/2024 sets d = 5, m = 3 and y = 2024.
    std::vector<TPart> order = {
        {dateFormat.indexOf(u'y'), &y}, {dateFormat.indexOf(u'm'), &m}, {dateFormat.indexOf(u'd'), &d}};
    std::sort(order.begin(), order.end(), [](const TPart& a, const TPart& b) { return a.Pos < b.Pos; });
    for (int i = 0; i < 3; ++i) {
      bool ok = false;
      *order[i].Value = parts[i].toInt(&ok);
      if (!ok)
        return false;
    }
    // The year is taken as typed: 24 means the year 24, with no century added.
    const QDate date(y, m, d);
    if (!date.isValid())
      return false;
    // Set before the time is read, so result is meaningful only when the method returns true.
    result = DateToNumber(date);
    if (timePart.isEmpty())
      return true;
    QString clock = timePart;
    int msec = 0;
    const qsizetype dot = clock.indexOf(FExpr.FDecimalSeparator.isNull() ? u'.' : FExpr.FDecimalSeparator);
    if (dot >= 0) {
      // Padded or cut to three digits to make milliseconds: 5 becomes 500 and 1234 becomes 123.
      const QString fraction = (clock.mid(dot + 1) + QStringLiteral("000")).left(3);
      bool ok = false;
      msec = fraction.toInt(&ok);
      if (!ok)
        return false;
      clock.truncate(dot);
    }
    const QStringList hms = clock.split(FExpr.FTimeSeparator);
    // Hours and minutes are required; seconds left out count as 0.
    if (hms.size() < 2 || hms.size() > 3)
      return false;
    int values[3] = {0, 0, 0};
    for (int i = 0; i < hms.size(); ++i) {
      bool ok = false;
      values[i] = hms[i].toInt(&ok);
      if (!ok)
        return false;
    }
    const QTime time(values[0], values[1], values[2], msec);
    if (!time.isValid())
      return false;
    result += TimeToNumber(time);
    return true;
  }

  bool Like(const TValue& source, const TExprNode& patternNode) {
    TValue scratch;
    const TValue& pattern = Operand(patternNode, scratch);
    if (source.Kind == vkNull)
      return false;
    // A handler replaces the built-in matching altogether. A NULL source has already been
    // answered, so the handler does not see one.
    if (FExpr.OnCustomLike) {
      bool result = false;
      FExpr.OnCustomLike(VariantOf(source), VariantOf(pattern), result);
      return result;
    }
    // The text literal already stands for the pattern with its quotes un-doubled.
    QString textStore, maskStore;
    // The pointers avoid copying a text that already exists; textStore and maskStore hold the
    // converted ones and must live until the match is done.
    const QString* text = &source.S;
    if (source.Kind != vkText)
      text = &(textStore = ToText(VariantOf(source)));
    const QString* mask = &patternNode.Text;
    if (patternNode.Kind != nkLiteral)
      mask = &(maskStore = ToText(VariantOf(pattern)));
    return LikeMatch(*text, *mask, u'%', u'_');
  }

  TDLExpr& FExpr;
};

// --- TDLExpr ---

TDLExpr::TDLExpr() : FScanner(std::make_unique<TDLExprScanner>(this)) {}

// Defined here because destroying the tree needs the complete TExprNode, which only this source
// defines.
TDLExpr::~TDLExpr() = default;

void TDLExpr::SetExpression(const QString& value) {
  // The owner hands over the same text for every record: a shared buffer answers without comparing.
  const bool same =
      (value.constData() == FExpression.constData() && value.size() == FExpression.size()) || value == FExpression;
  if (same && FRoot)
    return;
  FExpression = value;
  // The new text is parsed at the next Execute, so a mistake in it shows up there and not here.
  FRoot.reset();
}

void TDLExpr::Parse() {
  if (FRoot)
    return;
  TExprParser parser(*this);
  // When Goal raises, FRoot stays empty, so the next Execute parses again and reports the same
  // error instead of running an older tree.
  FRoot = parser.Goal(FExpression);
}

void TDLExpr::Execute() {
  // No value from an earlier run survives a text or a record that fails.
  try {
    Parse();
    TExprEvaluator evaluator(*this);
    FValue = evaluator.Result(*FRoot);
  } catch (...) {
    FValue.clear();
    throw;
  }
}

namespace {
// The first character that is no lower-case letter is the separator: dd.mm.yyyy gives a dot. A
// format without one, or an empty format, keeps the current separator.
QChar FormatSeparator(const QString& format, QChar current) {
  for (const QChar c : format)
    if (!(c >= u'a' && c <= u'z'))
      return c;
  return current;
}
} // namespace

void TDLExpr::SetDateFormat(const QString& value) {
  FDateFormat = value;
  FDateSeparator = FormatSeparator(value, FDateSeparator);
}

void TDLExpr::SetTimeFormat(const QString& value) {
  FTimeFormat = value;
  FTimeSeparator = FormatSeparator(value, FTimeSeparator);
}

// Codes 0 to 28 are symbol codes and 29 and 30 come from the parser. Other codes, such as 201 for
// a bad number, go to OnCustomError when it is set.
QString TDLExpr::ErrorStr(int errorCode, const QString& data) const {
  switch (errorCode) {
  case 0:
    return QStringLiteral("EOF expected");
  case 1:
  case 2:
  case 3:
  case 4:
    return QStringLiteral("%1 expected").arg(QLatin1String(cSymbolNames[errorCode]));
  case 28:
    return QStringLiteral("not expected");
  case 29:
    return QStringLiteral("invalid Factor");
  case 30:
    return QStringLiteral("invalid Term");
  default:
    break;
  }
  if (errorCode >= 5 && errorCode <= 27)
    return QStringLiteral("\"%1\" expected").arg(QLatin1String(cSymbolNames[errorCode]));
  if (OnCustomError)
    return OnCustomError(errorCode, data);
  // Without a handler the code and its data are shown, as in "Error: 202 (nesting deeper than 20
  // levels)".
  QString text = QStringLiteral("Error: %1").arg(errorCode);
  if (!data.trimmed().isEmpty())
    text += QStringLiteral(" (%1)").arg(data);
  return text;
}
