#pragma once
// What may be written at the caret of an SQL editor: the statement the caret lies in is cut out of
// the text, the part before the caret is classified token by token, and an ordered rule table maps
// the last roles to the kinds of words that may come next. A pure function of text and caret: it
// reads no schema and needs no display (Qt Core only).
//
// Positions are indexes into the QString of the text (UTF-16 units, from 0); the editor's own line
// ends are kept.

#include "SQLite3.SplitSQL.h"
#include "SQLite3.TinyParser.h"

#include <QString>
#include <bitset>
#include <initializer_list>
#include <span>
#include <vector>

using TSQLTokenType = TinyParser::TSQLTokenType;

constexpr int cSQLTokenTypeCount = TinyParser::stStrict + 1;

// A set of roles used as the kinds allowed at the caret.
using TSQLTokenTypes = std::bitset<cSQLTokenTypeCount>;

TSQLTokenTypes MakeKinds(std::initializer_list<TSQLTokenType> Kinds);

// One classified token, in text order.
struct TSQLTokenItem {
  TSQLTokenType FSQLToken = TinyParser::stUnknown; // the token's role
  TSQLTokenType FSection = TinyParser::stUnknown;  // the section it lies in
  QString FValue;                                  // as written
};
using TSQLTokenItemArray = std::vector<TSQLTokenItem>;

// The text before and after the caret. The caret given by line and column (both from 0) takes a
// column past its line's end as that end; a line past the last line puts the caret after the text.
void SplitTextAtCaret(const QString& Text, int CaretPos, QString& Before, QString& After);
void SplitTextAtCaret(const QString& Text, int Line, int Column, QString& Before, QString& After);

// Narrows the text around CaretPos to the statement the caret lies in, given the statement bounds of
// Text as SplitSQLRanges finds them. Before is empty when the caret follows a finished statement;
// After then is the next statement.
void TrimToCurrentStatement(const QString& Text, const std::vector<TSQLRange>& Bounds, int CaretPos, QString& Before,
                            QString& After);

// One item per token the classifier makes of Text.
TSQLTokenItemArray TokenizeRoles(const QString& Text);

// One rule of the table: a statement role and a section (stUnknown for none), the last roles (oldest
// first) and the kinds the rule allows.
struct TContextRule {
  TSQLTokenType Statement;
  TSQLTokenType Section;
  std::initializer_list<TSQLTokenType> Pattern;
  std::initializer_list<TSQLTokenType> Allowed;
};

// The rules in the order they are tried.
std::span<const TContextRule> ContextRules();

// True when the rule applies to Tokens; Result then holds its allowed kinds (else it is untouched).
bool MatchContextRule(const TSQLTokenItemArray& Tokens, const TContextRule& Rule, TSQLTokenTypes& Result);

// The 28 statement beginnings offered where a statement starts.
TSQLTokenTypes StartKinds();
TSQLTokenTypes AllKinds();

// The kinds allowed after Tokens: the start set for none, the first matching rule's kinds, else all.
TSQLTokenTypes GetAllowedKinds(const TSQLTokenItemArray& Tokens);

// The context of one invocation, with the statement bounds of the last text seen: they are found
// again only when the text changes, so moving the caret or invoking again costs the statement only.
class TCompletionContext {
public:
  // Sets the four fields for Text and CaretPos (CurrentInput: the word being typed) and answers the
  // kinds allowed at the caret.
  TSQLTokenTypes GetCaretContext(const QString& Text, int CaretPos, const QString& CurrentInput);

  QString FSQLBefore;
  QString FSQLAfter;
  TSQLTokenItemArray FTokensBefore; // without the word being typed
  QString FCurrentInput;

private:
  QString FBoundsText;
  std::vector<TSQLRange> FBounds;
};
