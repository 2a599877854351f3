#pragma once
// Small builders of statement-model objects for the tests of the model's texts.

#include "Data.QuoteTools.h"
#include "SQLite3.SQLClasses.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <memory>

namespace sqltest {

// Every test starts from the initial writer settings and the bracket pair, and leaves them so.
class SQLModelTest : public ::testing::Test {
protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    SQLKeywordCase = lcUpperCase;
    SQLFunctionCase = lcUpperCase;
    SQLIdentifierQuoting = iqAlwaysQuote;
    SQLIndentWidth = 2;
    SQLMaxLineWidth = 80;
    SetQuoteChars(qcBrackets);
  }
};

inline QString Q(const char* text) { return QString::fromUtf8(text); }

// An expression from a blank-separated item text: words of the keyword set are keywords (any case),
// "@f" is the function f, a leading digit makes a number, a leading apostrophe a string literal,
// ( ) , . are punctuation, other words are names and the rest operators.
inline std::unique_ptr<TExpr> E(const char* text) {
  static const QStringList keywords = {"AND", "OR", "BETWEEN", "NOT", "IN", "IS", "NULL", "PARTITION", "BY", "ORDER"};
  auto expr = std::make_unique<TExpr>();
  for (const QString& word : Q(text).split(u' ', Qt::SkipEmptyParts)) {
    TSQLToken kind = stOperator;
    if (keywords.contains(word, Qt::CaseInsensitive))
      kind = stKeyword;
    else if (word.startsWith(u'@'))
      kind = stFunction;
    else if (word.at(0).isDigit())
      kind = stIntegerLiteral;
    else if (word.startsWith(u'\''))
      kind = stStringLiteral;
    else if (word == u"(")
      kind = stOpenParen;
    else if (word == u")")
      kind = stCloseParen;
    else if (word == u",")
      kind = stComma;
    else if (word == u".")
      kind = stDot;
    else if (word.at(0).isLetter() || word.startsWith(u'_'))
      kind = stIdentifier;
    expr->Add(kind, word.startsWith(u'@') ? word.mid(1) : word);
  }
  return expr;
}

inline std::unique_ptr<TResultColumn> Col(const char* expr, const char* alias = "", bool useAs = false) {
  auto column = std::make_unique<TResultColumn>();
  column->SetExpr(E(expr));
  column->SetColumnAlias(Q(alias));
  column->SetUseAs(useAs);
  return column;
}

inline std::unique_ptr<TResultColumn> Star(const char* table = "") {
  auto column = std::make_unique<TResultColumn>();
  column->SetAll(true);
  column->SetTableName(Q(table));
  return column;
}

inline std::unique_ptr<TSingleSourceTable> Table(const char* name, const char* alias = "", bool useAs = false) {
  auto table = std::make_unique<TSingleSourceTable>();
  table->SetTableName(Q(name));
  table->SetTableAlias(Q(alias));
  table->SetUseAs(useAs);
  return table;
}

inline std::unique_ptr<TJoinSource> From(std::unique_ptr<TSingleSource> first) {
  auto source = std::make_unique<TJoinSource>();
  source->SetSingleSource(std::move(first));
  return source;
}

inline std::unique_ptr<TJoinConstraint> On(const char* condition) {
  auto constraint = std::make_unique<TJoinConstraint>();
  constraint->SetKind(QStringLiteral("on"));
  constraint->SetExpr(E(condition));
  return constraint;
}

inline std::unique_ptr<TSelectCore> Core(std::initializer_list<const char*> columns, const char* table = nullptr) {
  auto core = std::make_unique<TSelectCore>();
  for (const char* column : columns)
    core->Columns().Add(QString::fromUtf8(column) == u"*" ? Star() : Col(column));
  if (table)
    core->SetJoinSource(From(Table(table)));
  return core;
}

inline std::unique_ptr<TSelectStmt> Select(std::unique_ptr<TSelectCore> core) {
  auto stmt = std::make_unique<TSelectStmt>();
  stmt->SetSelectCore(std::move(core));
  return stmt;
}

} // namespace sqltest
