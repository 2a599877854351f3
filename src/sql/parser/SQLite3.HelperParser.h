#pragma once
// A bare grammar parser for the statement model's own parsing (an expression set from text, a trigger
// body): no token record, no retry on compacted text, no pool.

#include "SQLite3.BaseParser.h"

#include <QString>
#include <memory>

class TSQLiteHelperParser : public TSQLiteBaseParser {
public:
  QString SQL() const { return FSQL; }
  // Parses the text once, unless it is exactly the text parsed last.
  void SetSQL(const QString& value);
  // The listing of the last failed parse; empty after success.
  QString ErrorMessage() const;
  // The listing up to its first marker line, at most the last 15 of those lines.
  QString FriendlyErrorMessage() const;

private:
  QString FSQL;
};

// The one statement of Text, owned by the caller. Raises "Parsing unsuccessful: " and the friendly
// error text when the text does not parse, and with an empty error text when it parses into no or
// several statements.
std::unique_ptr<TSQLStmt> ParseOneStatement(const QString& text);
