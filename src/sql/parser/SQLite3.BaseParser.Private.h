#pragma once
// Pieces the translation units of the grammar parser share: the words that end an optional alias and
// the guard that bounds the nesting of recursive productions. Only the parser's own sources include it.

#include "SQLite3.BaseParser.h"

#include <initializer_list>

namespace BaseParserDetail {

// Words that end an optional alias instead of becoming one. HAVING is among them because it may
// follow a FROM clause or a result column directly.
inline const std::initializer_list<int> cResultAliasStopWords = {
    symFROM,  symLIMIT, symOFFSET,  symJOIN,      symLEFT,   symRIGHT,  symFULL,
    symCROSS, symINNER, symNATURAL, symOUTER,     symWHERE,  symGROUP,  symORDER,
    symON,    symUNION, symEXCEPT,  symINTERSECT, symWINDOW, symHAVING, symRETURNING};
inline const std::initializer_list<int> cSubqueryAliasStopWords = {
    symLIMIT, symOFFSET,  symJOIN,   symLEFT,      symRIGHT,  symFULL,   symCROSS,
    symINNER, symNATURAL, symOUTER,  symWHERE,     symGROUP,  symORDER,  symON,
    symUNION, symUSING,   symEXCEPT, symINTERSECT, symWINDOW, symHAVING, symRETURNING};
inline const std::initializer_list<int> cTableAliasStopWords = {
    symNOT,   symINDEXED, symLIMIT,   symOFFSET,    symJOIN,   symLEFT,   symRIGHT,    symFULL,
    symCROSS, symINNER,   symNATURAL, symOUTER,     symWHERE,  symGROUP,  symORDER,    symON,
    symUNION, symUSING,   symEXCEPT,  symINTERSECT, symWINDOW, symHAVING, symRETURNING};
inline const std::initializer_list<int> cJoinWords = {symJOIN,  symLEFT,    symRIGHT, symCROSS,
                                                      symINNER, symNATURAL, symFULL,  symOUTER};

// Counts the nesting of the productions that recurse; past the limit the production records
// errNestingTooDeep and reads nothing.
class TNestingGuard {
public:
  explicit TNestingGuard(TSQLiteBaseParser* parser) : FParser(parser), FEntered(parser->EnterNesting()) {}
  ~TNestingGuard() {
    if (FEntered)
      FParser->LeaveNesting();
  }
  TNestingGuard(const TNestingGuard&) = delete;
  TNestingGuard& operator=(const TNestingGuard&) = delete;
  explicit operator bool() const { return FEntered; }

private:
  TSQLiteBaseParser* FParser;
  bool FEntered;
};

} // namespace BaseParserDetail
