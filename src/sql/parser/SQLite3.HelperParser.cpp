/*
 * Runs the base grammar parser once over a text and, on failure, gives back a listing with
 * encryption keys masked; ParseOneStatement builds on it for callers that want exactly one
 * statement or an exception.
 */
#include "SQLite3.HelperParser.h"

#include "SQLite3.Parser.h"

void TSQLiteHelperParser::SetSQL(const QString& value) {
  if (value == FSQL)
    return;
  FSQL = value;
  SourceStream() = value;
  Execute();
}

QString TSQLiteHelperParser::ErrorMessage() const {
  // The listing echoes source lines, so FSQL goes along to find and mask the keys in them.
  return Successful() ? QString() : MaskKeysInListing(ListStream(), FSQL);
}

QString TSQLiteHelperParser::FriendlyErrorMessage() const { return FriendlyErrorListing(ErrorMessage()); }

std::unique_ptr<TSQLStmt> ParseOneStatement(const QString& text) {
  QString errorText;
  {
    TSQLiteHelperParser parser;
    parser.SetSQL(text);
    if (parser.Successful() && parser.SQLList().Count() == 1)
      return parser.SQLList().Extract(0);
    errorText = parser.FriendlyErrorMessage();
  }
  throw Exception(QStringLiteral("Parsing unsuccessful: ") + errorText);
}
