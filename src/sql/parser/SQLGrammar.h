#pragma once
// Base classes of hand-written recursive-descent parsers: a scanner that reads a UTF-16 text and keeps
// the positions of the last, current and next symbol, and a grammar base with the error list, the
// error distance, bookmarks for look-ahead and the listing that shows errors under their lines.

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TSQLGrammar;

// Where a symbol stands: Line and Col are 1-based; Pos is the 0-based offset in code units of the
// source text, Len the length in code units.
struct TSQLSymbolPosition {
  int Line = 0;
  int Col = 0;
  int Len = 0;
  int Pos = 0;
};

enum TParseStatus { cstInvalid, cstBeginParse, cstEndParse, cstLineNum, cstString };

using TStatusUpdateProc = std::function<void(TSQLGrammar* Sender, TParseStatus Status, int LineNum)>;

// The whole state of a scanner between two symbols; restoring it replays the same symbols.
struct TSQLScannerBookmark {
  int BufferPosition = 0;
  char16_t CurrentCh = 0;
  char16_t LastInputCh = 0;
  int CurrLine = 1;
  int StartOfLine = -1;
  TSQLSymbolPosition LastSymbol;
  TSQLSymbolPosition CurrentSymbol;
  TSQLSymbolPosition NextSymbol;
};

class TSQLScanner {
public:
  TSQLScanner() = default;
  virtual ~TSQLScanner() = default;
  TSQLScanner(const TSQLScanner&) = delete;
  TSQLScanner& operator=(const TSQLScanner&) = delete;

  // The text to scan. Callers write it before a run; the end of the text reads as the end mark 0.
  QString& SourceStream() { return FSource; }
  const QString& SourceStream() const { return FSource; }

  // Positions the reader on the first character, line 1.
  void Reset();
  // Reads the next symbol and returns its number.
  virtual int Get() = 0;

  const TSQLSymbolPosition& LastSymbol() const { return FLastSymbol; }
  const TSQLSymbolPosition& CurrentSymbol() const { return FCurrentSymbol; }
  const TSQLSymbolPosition& NextSymbol() const { return FNextSymbol; }
  int CurrLine() const { return FCurrLine; }

  // The symbol's text as written, and with the letters a to z upper-cased.
  QString GetString(const TSQLSymbolPosition& symbol) const;
  QString GetName(const TSQLSymbolPosition& symbol) const;

  TSQLScannerBookmark SaveBookmark() const;
  void RestoreBookmark(const TSQLScannerBookmark& bookmark);

  TSQLGrammar* Owner() const { return FOwner; }
  void SetOwner(TSQLGrammar* value) { FOwner = value; }
  const TStatusUpdateProc& StatusUpdateProc() const { return FStatusUpdateProc; }
  void SetStatusUpdateProc(TStatusUpdateProc value) { FStatusUpdateProc = std::move(value); }

protected:
  // Steps to the next character.
  virtual void NextCh() = 0;

  QString FSource;
  int FBufferPosition = -1;
  char16_t FCurrentCh = 0;
  char16_t FLastInputCh = 0;
  int FCurrLine = 1;
  int FStartOfLine = -1;
  TSQLSymbolPosition FLastSymbol;
  TSQLSymbolPosition FCurrentSymbol;
  TSQLSymbolPosition FNextSymbol;
  TSQLGrammar* FOwner = nullptr;
  TStatusUpdateProc FStatusUpdateProc;
};

// One recorded error. ErrorType 0 is a syntax error, 1 a semantic one; Line and Col are 1-based.
struct TParseError {
  int ErrorType = 0;
  int ErrorCode = 0;
  int Line = 0;
  int Col = 0;
  QString Data;
};

enum TGenListType { glNever, glAlways, glOnError };

struct TSQLGrammarBookmark {
  TSQLScannerBookmark Scanner;
  int CurrentInputSymbol = 0;
  int ErrDist = 0;
};

class TSQLGrammar {
public:
  using TNotifyEvent = std::function<void(TSQLGrammar* Sender)>;
  using TAfterGetEvent = std::function<void(TSQLGrammar* Sender, int& CurrentInputSymbol)>;
  using TErrorEvent = std::function<void(TSQLGrammar* Sender, const TParseError& Error)>;
  using TFailureEvent = std::function<void(TSQLGrammar* Sender, int NumErrors)>;
  using TCustomErrorEvent = std::function<QString(TSQLGrammar* Sender, int ErrorCode, const QString& Data)>;

  // The listing marks at most this many errors under one source line and counts the rest.
  static constexpr int MaxMarkersPerLine = 10;
  // Errors closer than this many symbols to the last recorded one are not recorded.
  static constexpr int MinErrDist = 2;

  TSQLGrammar() = default;
  virtual ~TSQLGrammar() = default;
  TSQLGrammar(const TSQLGrammar&) = delete;
  TSQLGrammar& operator=(const TSQLGrammar&) = delete;

  // Runs one parse over the text of the source stream.
  void Execute();

  QString& SourceStream() { return FScanner->SourceStream(); }
  TSQLScanner* Scanner() const { return FScanner.get(); }

  int CurrentInputSymbol() const { return FCurrentInputSymbol; }
  QString LookAheadName() const { return FScanner->GetName(FScanner->NextSymbol()); }
  QString LookAheadString() const { return FScanner->GetString(FScanner->NextSymbol()); }
  QString LexName() const { return FScanner->GetName(FScanner->CurrentSymbol()); }
  QString LexString() const { return FScanner->GetString(FScanner->CurrentSymbol()); }

  virtual TSQLGrammarBookmark SaveBookmark() const;
  virtual void RestoreBookmark(const TSQLGrammarBookmark& bookmark);

  bool Successful() const { return GetSuccessful(); }
  const std::vector<TParseError>& ErrorList() const { return FErrorList; }
  // The listing of the last run (empty unless GenListWhen asked for it).
  const QString& ListStream() const { return FListStream; }
  // The listing of the current source text and error list.
  QString GenerateListing() const;

  virtual QString ErrorStr(int errorCode, const QString& data) const = 0;

  TGenListType GenListWhen = glOnError;
  bool ClearSourceStream = true;

  TNotifyEvent BeforeParse;
  TNotifyEvent AfterParse;
  TAfterGetEvent AfterGet;
  TNotifyEvent BeforeGenList;
  TNotifyEvent AfterGenList;
  TErrorEvent OnError;
  TNotifyEvent OnSuccess;
  TFailureEvent OnFailure;
  TCustomErrorEvent OnCustomError;
  TStatusUpdateProc OnStatusUpdate;

protected:
  virtual bool GetSuccessful() const { return FErrorList.empty(); }
  virtual void Get() = 0;
  virtual void FinishParse();
  virtual void PrepareParse();
  // Overwrites the listing of the last run and drops it: for a text that holds a secret.
  void WipeListing();
  virtual void Parse() = 0;

  // Consumes symbol n when it is the look-ahead, else reports it as expected.
  void Expect(int n);
  // Records syntax error n at the look-ahead symbol unless an error was recorded within the last
  // MinErrDist symbols.
  void SyntaxError(int errorCode);
  void SemError(int errorCode, const QString& data = QString());
  void StoreError(int errorType, int errorCode, int line, int col, const QString& data);
  void CallStatusUpdate(TParseStatus status, int lineNum);

  std::unique_ptr<TSQLScanner> FScanner;
  int FCurrentInputSymbol = 0;
  int FErrDist = MinErrDist;

private:
  std::vector<TParseError> FErrorList;
  QString FListStream;
};
