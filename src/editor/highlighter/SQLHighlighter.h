#pragma once
// The SQL highlighter every SQL editor paints through: a scanner over one line of UTF-8 bytes, the
// word table that classifies words, and the attributes (font styles, colours) of the token kinds.
// Qt Core only; the editor's lexer (SQLLexer.h) drives it line by line.
//
// The scanner works on bytes so that its positions are the editor's positions: a character outside
// ASCII is one tkUnknown token over all of its bytes, and only ASCII letters are folded when a word
// is looked up.

#include "Graphics.h"
#include "SyntaxHighlighters.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <array>
#include <vector>

enum TtkTokenKind {
  tkComment,
  tkDatatype,
  tkDefaultPackage,
  tkException,
  tkFunction,
  tkIdentifier,
  tkKey,
  tkNull,
  tkNumber,
  tkSpace,
  tkPLSQL,
  tkSQLPlus,
  tkString,
  tkSymbol,
  tkTableName,
  tkUnknown,
  tkVariable,
  tkConditionalComment,
  tkDelimitedIdentifier
};
inline constexpr int cTokenKindCount = tkDelimitedIdentifier + 1;

enum TRangeState { rsUnknown, rsComment, rsString, rsConditionalComment };

class TDroqSQLHighlighter : public TDroqSyntaxHighlighter {
  Q_OBJECT
  Q_CLASSINFO("StoredClassName", "TDroqSynSQLSyn")
  Q_PROPERTY(THighlighterAttributes* CommentAttri READ CommentAttri)
  Q_PROPERTY(THighlighterAttributes* ConditionalCommentAttri READ ConditionalCommentAttri)
  Q_PROPERTY(THighlighterAttributes* DataTypeAttri READ DataTypeAttri)
  Q_PROPERTY(THighlighterAttributes* DefaultPackageAttri READ DefaultPackageAttri)
  Q_PROPERTY(THighlighterAttributes* DelimitedIdentifierAttri READ DelimitedIdentifierAttri)
  Q_PROPERTY(THighlighterAttributes* ExceptionAttri READ ExceptionAttri)
  Q_PROPERTY(THighlighterAttributes* FunctionAttri READ FunctionAttri)
  Q_PROPERTY(THighlighterAttributes* IdentifierAttri READ IdentifierAttri)
  Q_PROPERTY(THighlighterAttributes* KeyAttri READ KeyAttri)
  Q_PROPERTY(THighlighterAttributes* NumberAttri READ NumberAttri)
  Q_PROPERTY(THighlighterAttributes* PLSQLAttri READ PLSQLAttri)
  Q_PROPERTY(THighlighterAttributes* SpaceAttri READ SpaceAttri)
  Q_PROPERTY(THighlighterAttributes* SQLPlusAttri READ SQLPlusAttri)
  Q_PROPERTY(THighlighterAttributes* StringAttri READ StringAttri)
  Q_PROPERTY(THighlighterAttributes* SymbolAttri READ SymbolAttri)
  Q_PROPERTY(THighlighterAttributes* TableNameAttri READ TableNameAttri)
  Q_PROPERTY(THighlighterAttributes* VariableAttri READ VariableAttri)
  Q_PROPERTY(QStringList TableNames READ TableNames WRITE SetTableNames)
  Q_PROPERTY(QStringList FunctionNames READ FunctionNames WRITE SetFunctionNames)
  Q_PROPERTY(TSQLDialect SQLDialect READ SQLDialect WRITE SetSQLDialect)

public:
  // Stored schemes name every value; all but sqlSQLite behave as sqlSQLite.
  enum TSQLDialect {
    sqlStandard,
    sqlInterbase6,
    sqlMSSQL7,
    sqlMySQL,
    sqlOracle,
    sqlSybase,
    sqlIngres,
    sqlMSSQL2K,
    sqlPostgres,
    sqlNexus,
    sqlSQLite
  };
  Q_ENUM(TSQLDialect)

  Q_INVOKABLE explicit TDroqSQLHighlighter(QObject* parent = nullptr);
  ~TDroqSQLHighlighter() override;

  // Attributes matched by storage name; from an SQL highlighter the dialect too.
  void Assign(const TDroqSyntaxHighlighter* Source) override;

  TSQLDialect SQLDialect() const { return FDialect; }
  void SetSQLDialect(TSQLDialect Value);
  QStringList TableNames() const { return FTableNames; }
  void SetTableNames(const QStringList& Value);
  QStringList FunctionNames() const { return FFunctionNames; }
  void SetFunctionNames(const QStringList& Value);

  // The scanner. SetLine keeps a view of the bytes: they must outlive the scan of the line.
  void SetLine(QByteArrayView Line);
  void Next();
  bool GetEol() const { return FRun > FLine.size(); }
  TtkTokenKind GetTokenID() const { return FTokenID; }
  TtkTokenKind GetTokenKind() const { return FTokenID; }
  // The token's bytes: from its first byte, up to the line's end at most.
  qsizetype GetTokenPos() const { return FTokenPos; }
  qsizetype GetTokenEnd() const { return std::min(FRun, FLine.size()); }
  QByteArray GetToken() const { return FLine.sliced(FTokenPos, GetTokenEnd() - FTokenPos).toByteArray(); }
  THighlighterAttributes* GetTokenAttribute() const { return KindAttribute(FTokenID); }
  // The attribute that paints a token kind; none for tkNull.
  THighlighterAttributes* KindAttribute(TtkTokenKind Kind) const;
  THighlighterAttributes* GetDefaultAttribute(int Index) const override;
  TRangeState GetRange() const { return FRange; }
  void SetRange(TRangeState Value) { FRange = Value; }
  void ResetRange() { FRange = rsUnknown; }

  bool IsIdentChar(char C) const;
  bool IsKeyword(const QString& Word) const;
  // The dialect's words of one kind, lower case, comma-separated.
  QString GetKeyWords(TtkTokenKind Kind) const;
  // The word table's kind of the bytes, or tkIdentifier.
  TtkTokenKind IdentKind(const char* Word, qsizetype Length) const;
  QString GetLanguageName() const override { return QStringLiteral("SQL"); }
  QString GetFriendlyLanguageName() const { return tr("SQL"); }
  QString DefaultFilter() const { return tr("SQL Files (*.sql)|*.sql"); }

  THighlighterAttributes* CommentAttri() const { return FCommentAttri; }
  THighlighterAttributes* ConditionalCommentAttri() const { return FConditionalCommentAttri; }
  THighlighterAttributes* DataTypeAttri() const { return FDataTypeAttri; }
  THighlighterAttributes* DefaultPackageAttri() const { return FDefaultPackageAttri; }
  THighlighterAttributes* DelimitedIdentifierAttri() const { return FDelimitedIdentifierAttri; }
  THighlighterAttributes* ExceptionAttri() const { return FExceptionAttri; }
  THighlighterAttributes* FunctionAttri() const { return FFunctionAttri; }
  THighlighterAttributes* IdentifierAttri() const { return FIdentifierAttri; }
  THighlighterAttributes* KeyAttri() const { return FKeyAttri; }
  THighlighterAttributes* NumberAttri() const { return FNumberAttri; }
  THighlighterAttributes* PLSQLAttri() const { return FPLSQLAttri; }
  THighlighterAttributes* SpaceAttri() const { return FSpaceAttri; }
  THighlighterAttributes* SQLPlusAttri() const { return FSQLPlusAttri; }
  THighlighterAttributes* StringAttri() const { return FStringAttri; }
  THighlighterAttributes* SymbolAttri() const { return FSymbolAttri; }
  THighlighterAttributes* TableNameAttri() const { return FTableNameAttri; }
  THighlighterAttributes* VariableAttri() const { return FVariableAttri; }

signals:
  // The word table was rebuilt: the editors repaint.
  void WordsChanged();

private:
  struct TEntry {
    QByteArray Word;
    TtkTokenKind Kind;
  };
  void BuildWordTable();
  void AddWord(const QString& Word, TtkTokenKind Kind);
  const TEntry* FindEntry(const char* Word, qsizetype Length) const;
  bool AtLineEnd(qsizetype Pos) const;
  void ScanBlockCommentTail();
  void ScanString();
  void ScanDelimited(char Close);

  TRangeState FRange = rsUnknown;
  TtkTokenKind FTokenID = tkNull;
  std::array<std::vector<TEntry>, 256> FKeywords;
  QStringList FTableNames;
  QStringList FFunctionNames;
  TSQLDialect FDialect = sqlStandard;
  QByteArrayView FLine;
  qsizetype FRun = 0;
  qsizetype FTokenPos = 0;
  THighlighterAttributes* FCommentAttri;
  THighlighterAttributes* FConditionalCommentAttri;
  THighlighterAttributes* FDataTypeAttri;
  THighlighterAttributes* FDefaultPackageAttri;
  THighlighterAttributes* FDelimitedIdentifierAttri;
  THighlighterAttributes* FExceptionAttri;
  THighlighterAttributes* FFunctionAttri;
  THighlighterAttributes* FIdentifierAttri;
  THighlighterAttributes* FKeyAttri;
  THighlighterAttributes* FNumberAttri;
  THighlighterAttributes* FPLSQLAttri;
  THighlighterAttributes* FSpaceAttri;
  THighlighterAttributes* FSQLPlusAttri;
  THighlighterAttributes* FStringAttri;
  THighlighterAttributes* FSymbolAttri;
  THighlighterAttributes* FTableNameAttri;
  THighlighterAttributes* FVariableAttri;
};

// The highlighter of every SQL editor: the SQLite dialect, and the shared function names.
class TDroqSQLiteHighlighter : public TDroqSQLHighlighter {
  Q_OBJECT
  Q_CLASSINFO("StoredClassName", "TDroqSynSQLiteSyn")

public:
  Q_INVOKABLE explicit TDroqSQLiteHighlighter(QObject* parent = nullptr);
  ~TDroqSQLiteHighlighter() override;
};

// The one list of SQL function names that every SQLite highlighter paints as functions. A change made
// inside BeginUpdate/EndUpdate (a whole list assigned) reaches each highlighter once.
class TFunctionList {
public:
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  void Assign(const QStringList& Value);
  void Add(const QString& Value);
  void Clear();
  const QStringList& Strings() const { return FItems; }
  int Count() const { return int(FItems.size()); }

  void Subscribe(TDroqSQLiteHighlighter* Highlighter);
  void Unsubscribe(TDroqSQLiteHighlighter* Highlighter);
  // Hands the names to every subscriber, unless inside an update.
  void Changed();

private:
  QStringList FItems;
  QList<TDroqSQLiteHighlighter*> FSubscribers;
  int FUpdateCount = 0;
};

// The process-wide list; null before the module starts and after it stops.
TFunctionList* SharedFunctionList();

// The engine's built-in function names, comma-separated, as the function words of the word table.
QString SQLiteBuiltInFunctionNames();

// Registers the highlighter classes and makes the shared function list.
void SQLHighlighterModuleStart();
void SQLHighlighterModuleStop();
