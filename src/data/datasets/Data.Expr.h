#pragma once
// The filter language of the data sets: a text such as (Price > 10) AND (Name LIKE 'A%') is compiled
// once into a tree and then evaluated per record; values arrive and leave as QVariants, in between
// numbers and truth values are held unboxed. Names are resolved per evaluation through
// OnGetIdentifier (it receives the name as written, brackets or quotes included); LIKE may be handed
// to OnCustomLike.
//
// Grammar, loosest first: OR; AND; prefix NOT; the comparisons =, <>, <, >, <=, >=, IS [NOT] NULL,
// [NOT] LIKE, BETWEEN a AND b, IN a, b, ... (the list has no parentheses of its own); + and -; * and
// / (real division); prefix + and -; names, numbers (integers are 64-bit), 'texts', NULL, TRUE,
// FALSE and ( ... ). Keywords are recognised in any letter case.
//
// Values: NULL equals NULL and sorts before every other value; arithmetic with NULL gives NULL; AND,
// OR and NOT use three-valued logic (FALSE AND NULL is FALSE), on two integers they work bitwise.
// Texts compare by code point (case-insensitively when CaseInsensitive is set), a text meeting a
// number is read as a number, a text meeting a date (QDate, QTime, QDateTime) as a date-time: with
// the evaluator's formats when DateFormat and TimeFormat are set (not inside BETWEEN), else in ISO
// 8601 form. A value that does not convert raises EConvertError.
//
// A syntax error, trailing text included, raises EExprError from Parse and Execute; no value is
// computed then. Parentheses nest at most 1,000 deep: the next one raises error 202 at its position.
// Chains of operators and runs of prefix operators may be of any length.

#include "SysUtils.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

// The events are plain functions: whoever assigns one keeps what it captures alive while the
// evaluator may run (a data set owns its evaluator and answers them itself).
using TGetIdentifierEvent = std::function<void(const QString& ident, QVariant& value)>;
// Result starts false.
using TCustomLikeEvent = std::function<void(const QVariant& source, const QVariant& pattern, bool& result)>;
using TCustomErrorEvent = std::function<QString(int errorCode, const QString& data)>;

// A filter text that is not well formed.
class EExprError : public Exception {
public:
  EExprError(const QString& message, int errorCode, int position)
      : Exception(message), FErrorCode(errorCode), FPosition(position) {}
  int ErrorCode() const { return FErrorCode; }
  // 1-based position of the offending symbol in the text.
  int Position() const { return FPosition; }

private:
  int FErrorCode;
  int FPosition;
};

// Symbol numbers of the scanner; the error texts use them.
enum TExprSymbol {
  esEOF,
  esIdent,
  esInteger,
  esFloat,
  esString,
  esEqual,
  esGreater,
  esLess,
  esNotEqual,
  esGreaterEqual,
  esLessEqual,
  esAnd,
  esOr,
  esIs,
  esNot,
  esNull,
  esLike,
  esPlus,
  esMinus,
  esBetween,
  esIn,
  esComma,
  esStar,
  esSlash,
  esTrue,
  esFalse,
  esOpen,
  esClose,
  esNoSym
};

class TDLExpr;

class TDLExprScanner {
public:
  explicit TDLExprScanner(TDLExpr* owner) : FOwner(owner) {}
  void SetSource(const QString& source);
  // The next symbol; its text and 0-based position follow.
  int Get();
  const QString& SymbolText() const { return FText; }
  int SymbolPos() const { return FSymbolPos; }
  TDLExpr* Owner() const { return FOwner; }

private:
  int ScanBracketed();
  int ScanQuoted();
  int ScanString();
  int ScanNumber();
  char16_t Ch(qsizetype i) const { return i < FSource.size() ? FSource.at(i).unicode() : 0; }

  TDLExpr* FOwner;
  QString FSource;
  qsizetype FPos = 0;
  int FSymbolPos = 0;
  QString FText;
};

struct TExprNode;

class TDLExpr {
public:
  TDLExpr();
  ~TDLExpr();
  TDLExpr(const TDLExpr&) = delete;
  TDLExpr& operator=(const TDLExpr&) = delete;

  const QString& Expression() const { return FExpression; }
  // Setting the same text again keeps the compiled form.
  void SetExpression(const QString& value);
  // Compiles the text unless it is compiled already; raises EExprError.
  void Parse();
  // Evaluates the expression for the current record; afterwards Value holds the result.
  void Execute();
  const QVariant& Value() const { return FValue; }

  const QString& DateFormat() const { return FDateFormat; }
  // The separator becomes the first character that is not a lower-case ASCII letter, if any.
  void SetDateFormat(const QString& value);
  const QString& TimeFormat() const { return FTimeFormat; }
  void SetTimeFormat(const QString& value);
  QChar DateSeparator() const { return FDateSeparator; }
  QChar TimeSeparator() const { return FTimeSeparator; }
  QChar DecimalSeparator() const { return FDecimalSeparator; }
  void SetDecimalSeparator(QChar value) { FDecimalSeparator = value; }
  // Text comparisons ignore case when set; the built-in LIKE always ignores the case of A-Z.
  bool CaseInsensitive() const { return FCaseInsensitive; }
  void SetCaseInsensitive(bool value) { FCaseInsensitive = value; }

  TGetIdentifierEvent OnGetIdentifier;
  TCustomLikeEvent OnCustomLike;
  TCustomErrorEvent OnCustomError;

  QString ErrorStr(int errorCode, const QString& data = QString()) const;
  TDLExprScanner* GetScanner() { return FScanner.get(); }

private:
  friend class TExprParser;
  friend class TExprEvaluator;

  std::unique_ptr<TDLExprScanner> FScanner;
  std::unique_ptr<TExprNode> FRoot;
  QVariant FValue;
  QString FExpression;
  bool FCaseInsensitive = false;
  QString FDateFormat;
  QChar FDateSeparator;
  QString FTimeFormat;
  QChar FTimeSeparator;
  QChar FDecimalSeparator;
};
