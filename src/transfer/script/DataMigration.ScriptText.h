#pragma once
// The text side of SQL script files: the encodings a script is written and read in, a checking
// encoder that never turns a character into "?", and a reader that cuts statements out of text that
// arrives in blocks.

#include "TextEncoding.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

class QIODevice;

// The encodings offered for scripts: UTF-8, UTF-16LE, UTF-16BE, ASCII and the system default (the
// locale's charset). Each is a TEncoding that lives as long as the process.
const TEncoding& ScriptAsciiEncoding();
QList<const TEncoding*> ScriptEncodings();

// Appends Text in Encoding to Bytes; false, with Bytes as it was, when Encoding cannot hold a character
// of Text. ASCII is encoded here; every other charset but the Unicode ones is checked by decoding its
// bytes back.
bool AppendEncodedText(const TEncoding& Encoding, QStringView Text, QByteArray& Bytes);

// The encoding a script's bytes are read in: the one its byte-order mark names (a mark wins), else
// Chosen. Head is the first bytes of the script (four are enough).
TEncoding ScriptReadEncoding(const QByteArray& Head, const TEncoding& Chosen);
// The same for a stream from its current position; the position does not move.
TEncoding ScriptReadEncoding(QIODevice* Stream, const TEncoding& Chosen);

// Cuts the statements out of a script whose text arrives in pieces. Only the unfinished statement is
// kept, and the search for a statement end resumes where the last one stopped (inside a long literal
// too), so a statement spread over many pieces is searched once. Statements end where the script
// splitter ends them: at a ";" outside literals, quoted names and comments, and a CREATE TRIGGER
// statement only where the splitter ends its body.
class TScriptStatementReader {
public:
  void Append(QStringView Text);
  // The next statement that ends in the text so far (with its comments, blank ones left out); false
  // when none does yet.
  bool Next(QString& Statement);
  // After the last piece, called until it answers false: the statements left, the unfinished rest
  // last (a script need not end with ";"); blank ones are left out.
  bool Finish(QString& Statement);
  // Characters held: the unfinished statement.
  qsizetype Pending() const { return FText.size() - FStart; }

private:
  bool Scan(bool Final, qsizetype& End);
  bool TriggerComplete(qsizetype End) const;

  QString FText;
  qsizetype FStart = 0; // start of the unfinished statement
  qsizetype FScan = 0;  // where the search for its end resumes
  qsizetype FOpen = -1; // a literal or comment that was still open at the end of the text
};

// A text holding nothing but blanks and comments.
bool IsBlankSQL(QStringView Text);
