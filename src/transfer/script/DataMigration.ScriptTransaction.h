#pragma once
// Whether an SQL script controls transactions itself: a statement of it, parsed, is a BEGIN, COMMIT,
// END or plain ROLLBACK, or releases or rolls back to a savepoint the script did not open. The import
// then leaves its own transaction off and runs the script as the engine's shell would. Every
// statement is tested, the last one too, and the text is read in the encoding the user chose unless
// a byte-order mark names another.

#include <QString>

class QIODevice;
class TEncoding;

// Reads the file (others may not write it meanwhile); a file that cannot be opened raises.
bool ScriptUsesTransaction(const QString& FileName, const TEncoding& Encoding);
// From the stream's position: scripts of 10,485,760 bytes or more in blocks, smaller ones whole.
bool StreamUsesTransaction(QIODevice* Stream, const TEncoding& Encoding);
bool ScanScriptText(QIODevice* Stream, const TEncoding& Encoding);
// Holds one block of 262,144 characters and the statement carried from the block before; stops at
// the first statement that controls a transaction.
bool ScanScriptBlocks(QIODevice* Stream, const TEncoding& Encoding);
