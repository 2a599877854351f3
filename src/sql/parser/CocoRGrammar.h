#pragma once
// Base classes of hand-written recursive-descent parsers: a scanner that reads a UTF-16 text and keeps
// the positions of the last, current and next symbol, and a grammar base with the error list, the
// error distance, bookmarks for look-ahead and the listing that shows errors under their lines.

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TCocoRGrammar;

// Where a symbol stands: Line and Col are 1-based; Pos is the 0-based offset in code units of the
// source text, Len the length in code units.
struct TCocoRSymbolPosition {
  int Line = 0;
  int Col = 0;
  int Len = 0;
  int Pos = 0;
};

enum TCocoStatusType { cstInvalid, cstBeginParse, cstEndParse, cstLineNum, cstString };

using TStatusUpdateProc = std::function<void(TCocoRGrammar* Sender, TCocoStatusType Status, int LineNum)>;

// The whole state of a scanner between two symbols; restoring it replays the same symbols.
struct TCocoRScannerBookmark {
  int BufferPosition = 0;
  char16_t CurrentCh = 0;
  char16_t LastInputCh = 0;
  int CurrLine = 1;
  int StartOfLine = -1;
  TCocoRSymbolPosition LastSymbol;
  TCocoRSymbolPosition CurrentSymbol;
  TCocoRSymbolPosition NextSymbol;
};

class TCocoRScanner {
public:
  TCocoRScanner() = default;
  virtual ~TCocoRScanner() = default;
  TCocoRScanner(const TCocoRScanner&) = delete;
  TCocoRScanner& operator=(const TCocoRScanner&) = delete;

  // The text to scan. Callers write it before a run; the end of the text reads as the end mark 0.
  QString& SourceStream() { return FSource; }
  const QString& SourceStream() const { return FSource; }

  // Positions the reader on the first character, line 1.
  void Reset();
  // Reads the next symbol and returns its number.
  virtual int Get() = 0;

  const TCocoRSymbolPosition& LastSymbol() const { return FLastSymbol; }
  const TCocoRSymbolPosition& CurrentSymbol() const { return FCurrentSymbol; }
  const TCocoRSymbolPosition& NextSymbol() const { return FNextSymbol; }
  int CurrLine() const { return FCurrLine; }

  // The symbol's text as written, and with the letters a to z upper-cased.
  QString GetString(const TCocoRSymbolPosition& symbol) const;
  QString GetName(const TCocoRSymbolPosition& symbol) const;

  TCocoRScannerBookmark SaveBookmark() const;
  void RestoreBookmark(const TCocoRScannerBookmark& bookmark);

  TCocoRGrammar* Owner() const { return FOwner; }
  void SetOwner(TCocoRGrammar* value) { FOwner = value; }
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
  TCocoRSymbolPosition FLastSymbol;
  TCocoRSymbolPosition FCurrentSymbol;
  TCocoRSymbolPosition FNextSymbol;
  TCocoRGrammar* FOwner = nullptr;
  TStatusUpdateProc FStatusUpdateProc;
};

// One recorded error. ErrorType 0 is a syntax error, 1 a semantic one; Line and Col are 1-based.
struct TCocoError {
  int ErrorType = 0;
  int ErrorCode = 0;
  int Line = 0;
  int Col = 0;
  QString Data;
};

enum TGenListType { glNever, glAlways, glOnError };

struct TCocoRGrammarBookmark {
  TCocoRScannerBookmark Scanner;
  int CurrentInputSymbol = 0;
  int ErrDist = 0;
};

class TCocoRGrammar {
public:
  using TNotifyEvent = std::function<void(TCocoRGrammar* Sender)>;
  using TAfterGetEvent = std::function<void(TCocoRGrammar* Sender, int& CurrentInputSymbol)>;
  using TErrorEvent = std::function<void(TCocoRGrammar* Sender, const TCocoError& Error)>;
  using TFailureEvent = std::function<void(TCocoRGrammar* Sender, int NumErrors)>;
  using TCustomErrorEvent = std::function<QString(TCocoRGrammar* Sender, int ErrorCode, const QString& Data)>;

  // The listing marks at most this many errors under one source line and counts the rest.
  static constexpr int MaxMarkersPerLine = 10;
  // Errors closer than this many symbols to the last recorded one are not recorded.
  static constexpr int MinErrDist = 2;

  TCocoRGrammar() = default;
  virtual ~TCocoRGrammar() = default;
  TCocoRGrammar(const TCocoRGrammar&) = delete;
  TCocoRGrammar& operator=(const TCocoRGrammar&) = delete;

  // Runs one parse over the text of the source stream.
  void Execute();

  QString& SourceStream() { return FScanner->SourceStream(); }
  TCocoRScanner* Scanner() const { return FScanner.get(); }

  int CurrentInputSymbol() const { return FCurrentInputSymbol; }
  QString LookAheadName() const { return FScanner->GetName(FScanner->NextSymbol()); }
  QString LookAheadString() const { return FScanner->GetString(FScanner->NextSymbol()); }
  QString LexName() const { return FScanner->GetName(FScanner->CurrentSymbol()); }
  QString LexString() const { return FScanner->GetString(FScanner->CurrentSymbol()); }

  virtual TCocoRGrammarBookmark SaveBookmark() const;
  virtual void RestoreBookmark(const TCocoRGrammarBookmark& bookmark);

  bool Successful() const { return GetSuccessful(); }
  const std::vector<TCocoError>& ErrorList() const { return FErrorList; }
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
  void SynError(int errorCode);
  void SemError(int errorCode, const QString& data = QString());
  void StoreError(int errorType, int errorCode, int line, int col, const QString& data);
  void CallStatusUpdate(TCocoStatusType status, int lineNum);

  std::unique_ptr<TCocoRScanner> FScanner;
  int FCurrentInputSymbol = 0;
  int FErrDist = MinErrDist;

private:
  std::vector<TCocoError> FErrorList;
  QString FListStream;
};
