#pragma once
// Statements whose text carries an encryption key: ATTACH ... KEY, and the key pragmas (key, rekey,
// hexkey, hexrekey, textkey, textrekey), each also behind EXPLAIN or EXPLAIN QUERY PLAN, whose
// compiling applies a key pragma as well. A pragma name counts as the engine reads it: in any letter
// case, bare or quoted ("key", [rekey], `textkey`, 'key'), with or without a schema.
//
// One reading serves every place that must know: masking of texts that are shown or logged (events,
// log lines, error messages and listings), the connection's key store, and the parser pool, which
// keeps no such text.

#include <QString>

#include <vector>

enum TKeyPragmaKind {
  kpNone,
  // key, rekey: the value's text is the key.
  kpKey,
  // hexkey, hexrekey: the value is the key in hexadecimal digits.
  kpHexKey,
  // textkey, textrekey.
  kpTextKey,
};

// The key pragma a pragma name as written stands for; kpNone for any other name.
TKeyPragmaKind KeyPragmaKind(const QString& name);

// One statement of a text that carries a key. Positions are offsets into that text in UTF-16 units.
struct TKeyStatement {
  // The statement's first symbol and its end: its ";" or the end of the text.
  qsizetype Start = 0;
  qsizetype End = 0;
  // Where the part that holds the key begins: right after KEY, or after the pragma's name. It runs
  // to End; everything in it is masked wherever the text is shown.
  qsizetype KeyStart = 0;
  bool Attach = false;
  // The pragma, read by its grammar: PRAGMA [schema.]name [= value | (value)]. kpNone for an ATTACH,
  // and for a pragma statement masked only because a key pragma's name stands before its value
  // where the grammar has no name (the engine refuses such a statement).
  TKeyPragmaKind Pragma = kpNone;
  // The schema as written; empty when the pragma names none.
  QString Schema;
  // The value symbol; ValueLength 0 when the pragma has no value. A minus before a number belongs to
  // the value, as the engine reads it.
  qsizetype ValueStart = 0;
  qsizetype ValueLength = 0;
  bool NegativeValue = false;
};

// The statements of Text that carry a key, in order.
std::vector<TKeyStatement> KeyStatements(const QString& text);

// Whether any statement of Text carries a key.
bool CarriesKey(const QString& text);

// The text a key pragma hands the engine: its value unquoted, a minus kept. The caller owns a key
// here: wipe it after use (System.Wipe.h).
QString KeyPragmaValue(const QString& text, const TKeyStatement& statement);

// SQL text with every key part (see KeyStart) replaced by asterisks, blanks and line breaks kept:
// the form of a statement that may be shown or logged.
QString MaskSQLKeys(const QString& sqlText);

// The parser's listing with the echoed source lines masked as MaskSQLKeys masks them.
QString MaskKeysInListing(const QString& listing, const QString& sqlText);

// The engine's message about sqlText with what it quotes from a key part masked ("near "...":
// syntax error", "unrecognized token: "..."", a name it did not find), so that a mistyped key
// literal does not reach the user through the engine's words.
QString MaskKeysInMessage(const QString& message, const QString& sqlText);
