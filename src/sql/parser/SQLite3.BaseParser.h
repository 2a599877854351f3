#pragma once
// The grammar parser of the SQLite dialect: its scanner, the parser core with its error list and
// listing, the look-ahead routines that settle the places where one symbol does not decide, and the
// productions that build the statement model.
//
// A parser is made once and run many times: write the text into SourceStream(), call Execute(), then
// read Successful(), SQLList() and the error list or ListStream(). Syntax errors are recorded, never
// raised. One thread uses a parser at a time.

#include "SQLGrammar.h"
#include "SQLite3.SQLClasses.DML.h"
#include "SQLite3.SQLClasses.Misc.h"
#include "SQLite3.SQLClasses.Schema.h"
#include "SQLite3.SQLClasses.Table.h"
#include "SQLite3.SQLClasses.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <initializer_list>
#include <memory>

// Symbol numbers: 0 end of text, 1 to 6 names, literals and parameters, 7 to 180 punctuation,
// operators and keywords (in the order the grammar first uses them), 181 a character sequence that
// forms no symbol. They double as the codes of the "expected" errors and are stored by the front end.
enum TSQLiteSymbol : int {
  symEOF = 0,
  symIdent = 1,
  symIntegerLiteral = 2,
  symFloatingPointLiteral = 3,
  symStringLiteral = 4,
  symBlobLiteral = 5,
  symBindParam = 6,
  symSemicolon = 7,
  symEXPLAIN = 8,
  symQUERY = 9,
  symPLAN = 10,
  symALTER = 11,
  symTABLE = 12,
  symPoint = 13,
  symRENAME = 14,
  symADD = 15,
  symCOLUMN = 16,
  symDROP = 17,
  symANALYZE = 18,
  symATTACH = 19,
  symDATABASE = 20,
  symAS = 21,
  symKEY = 22,
  symBEGIN = 23,
  symDEFERRED = 24,
  symIMMEDIATE = 25,
  symEXCLUSIVE = 26,
  symTRANSACTION = 27,
  symCONSTRAINT = 28,
  symPRIMARY = 29,
  symASC = 30,
  symDESC = 31,
  symAUTOINCREMENT = 32,
  symNOT = 33,
  symNULL = 34,
  symUNIQUE = 35,
  symCHECK = 36,
  symOpenParen = 37,
  symCloseParen = 38,
  symDEFAULT = 39,
  symTRUE = 40,
  symFALSE = 41,
  symCOLLATE = 42,
  symGENERATED = 43,
  symALWAYS = 44,
  symSTORED = 45,
  symVIRTUAL = 46,
  symCOMMIT = 47,
  symEND = 48,
  symON = 49,
  symCONFLICT = 50,
  symROLLBACK = 51,
  symABORT = 52,
  symFAIL = 53,
  symIGNORE = 54,
  symREPLACE = 55,
  symUNION = 56,
  symALL = 57,
  symINTERSECT = 58,
  symEXCEPT = 59,
  symCREATE = 60,
  symTEMP = 61,
  symTEMPORARY = 62,
  symINDEX = 63,
  symIF = 64,
  symEXISTS = 65,
  symComma = 66,
  symWHERE = 67,
  symSTRICT = 68,
  symWITHOUT = 69,
  symROWID = 70,
  symWITH = 71,
  symRECURSIVE = 72,
  symMATERIALIZED = 73,
  symTRIGGER = 74,
  symBEFORE = 75,
  symAFTER = 76,
  symINSTEAD = 77,
  symOF = 78,
  symDELETE = 79,
  symINSERT = 80,
  symUPDATE = 81,
  symFOR = 82,
  symEACH = 83,
  symROW = 84,
  symSTATEMENT = 85,
  symWHEN = 86,
  symStar = 87,
  symRETURNING = 88,
  symFROM = 89,
  symORDER = 90,
  symBY = 91,
  symLIMIT = 92,
  symOFFSET = 93,
  symDO = 94,
  symNOTHING = 95,
  symSET = 96,
  symOR = 97,
  symINTO = 98,
  symVALUES = 99,
  symEqual = 100,
  symVIEW = 101,
  symUSING = 102,
  symDETACH = 103,
  symREFERENCES = 104,
  symDEFERRABLE = 105,
  symINITIALLY = 106,
  symCASCADE = 107,
  symRESTRICT = 108,
  symNO = 109,
  symACTION = 110,
  symMATCH = 111,
  symNATURAL = 112,
  symCROSS = 113,
  symINNER = 114,
  symLEFT = 115,
  symRIGHT = 116,
  symFULL = 117,
  symOUTER = 118,
  symJOIN = 119,
  symCURRENT_TIME = 120,
  symCURRENT_DATE = 121,
  symCURRENT_TIMESTAMP = 122,
  symPRAGMA = 123,
  symINDEXED = 124,
  symRAISE = 125,
  symREINDEX = 126,
  symRELEASE = 127,
  symSAVEPOINT = 128,
  symTO = 129,
  symSELECT = 130,
  symDISTINCT = 131,
  symGROUP = 132,
  symHAVING = 133,
  symWINDOW = 134,
  symPlus = 135,
  symMinus = 136,
  symFOREIGN = 137,
  symVACUUM = 138,
  symAND = 139,
  symCAST = 140,
  symCASE = 141,
  symTHEN = 142,
  symELSE = 143,
  symTilde = 144,
  symISNULL = 145,
  symNOTNULL = 146,
  symIS = 147,
  symEqualEqual = 148,
  symNotEqual = 149,
  symLessGreater = 150,
  symLIKE = 151,
  symGLOB = 152,
  symREGEXP = 153,
  symESCAPE = 154,
  symBETWEEN = 155,
  symIN = 156,
  symLess = 157,
  symLessEqual = 158,
  symGreater = 159,
  symGreaterEqual = 160,
  symShiftLeft = 161,
  symShiftRight = 162,
  symAmpersand = 163,
  symBar = 164,
  symSlash = 165,
  symPercent = 166,
  symConcat = 167,
  symFILTER = 168,
  symOVER = 169,
  symUNBOUNDED = 170,
  symPRECEDING = 171,
  symFOLLOWING = 172,
  symCURRENT = 173,
  symPARTITION = 174,
  symRANGE = 175,
  symROWS = 176,
  symGROUPS = 177,
  symEXCLUDE = 178,
  symOTHERS = 179,
  symTIES = 180,
  symNoSym = 181
};

// The largest symbol number, and the number of symbols.
constexpr int SQLiteMaxSymbol = symNoSym;

class TSQLiteBaseParser;

// Turns a UTF-16 SQL text into numbered symbols. The automaton sees the letters a to z upper-cased;
// the start-state and keyword tables are built once per process.
class TSQLiteBaseParserScanner : public TSQLScanner {
public:
  TSQLiteBaseParserScanner();
  int Get() override;

  // The keyword symbol of an upper-case word, or symIdent when the word is no keyword.
  static int KeywordSymbol(QStringView upperWord);
  // The text of a symbol as the "expected" errors name it: "EOF", "ident", ";", "SELECT" ...
  static QString SymbolName(int symbol);

protected:
  void NextCh() override;

private:
  // The character at Pos as the automaton sees it: a to z upper-cased, Ctrl-Z and the end read as 0.
  char16_t CharAt(int pos) const;
  int ScanSymbol();
  int ScanPlainName();
  bool SkipComment();
};

// Numbers of syntax errors beyond the symbols' "expected" errors.
enum TSQLiteParserError : int {
  errInvalidFrameLimitExpr = 182,
  errInvalidFrameLimitNoExpr = 183,
  errInvalidFrameLimitNoExprStart = 184,
  errInvalidOperandInner = 185,
  errInvalidExprCurrentTime = 186,
  errInvalidOperandComparison = 187,
  errInvalidOperandAfterNot = 188,
  errInvalidOperandOperator = 189,
  errInvalidWindowDefn = 190,
  errInvalidSelectCore = 191,
  errInvalidRaiseFunction = 192,
  errInvalidJoinConstraint = 193,
  errInvalidJoinOp = 194,
  errInvalidJoinOpStart = 195,
  errInvalidDeferrableClause = 196,
  errInvalidDeferrableInitially = 197,
  errInvalidForeignKeyRuleEvent = 198,
  errInvalidForeignKeyRuleSet = 199,
  errInvalidForeignKeyRuleAction = 200,
  errInvalidForeignKeyRule = 201,
  errInvalidUpsertClause = 202,
  errInvalidTableConstraint = 203,
  errInvalidCreateTriggerStmt = 204,
  errInvalidCreateTableOption = 205,
  errInvalidCreateTableStmt = 206,
  errInvalidCompoundOperator = 207,
  errInvalidLiteralValue = 208,
  errInvalidSignedNumber = 209,
  errInvalidExprAndOr = 210,
  errInvalidExprAdditive = 211,
  errInvalidConflictClause = 212,
  errInvalidColumnConstraintDefault = 213,
  errInvalidColumnConstraint = 214,
  errInvalidWithStmt = 215,
  errInvalidUpdateStmt = 216,
  errInvalidInsertStmtOr = 217,
  errInvalidInsertStmt = 218,
  errInvalidExplainStmt = 219,
  errInvalidDropStmt = 220,
  errInvalidCreateTempStmt = 221,
  errInvalidCreateStmt = 222,
  errInvalidCommitStmt = 223,
  errInvalidAttachStmt = 224,
  errInvalidAlterTableStmt = 225,
  errInvalidSqlStmt = 226,
  // Nesting of expressions, subqueries and parenthesised sources deeper than MaxNestingDepth.
  errNestingTooDeep = 227,
  // What the engine refuses inside a trigger body: a schema before the target table, INDEXED BY,
  // NOT INDEXED, ORDER BY and LIMIT of UPDATE and DELETE, DEFAULT VALUES, RETURNING.
  errNotInTrigger = 228
};

namespace BaseParserDetail {
class TNestingGuard;
}

class TSQLiteBaseParser : public TSQLGrammar {
public:
  // Productions that nest (expressions, queries, parenthesised sources) stop here and record
  // errNestingTooDeep rather than exhaust the stack. Every nesting production counts, so a level of
  // a sub-select costs several. The deepest text accepted is read within a 1 MB thread stack in the
  // sanitizer build too; the engine itself reads less than a hundred levels of parentheses.
  static constexpr int MaxNestingDepth = 250;

  TSQLiteBaseParser();
  ~TSQLiteBaseParser() override;

  TSQLiteBaseParserScanner* GetScanner() const;
  // The statements of the last run in text order; the parser owns them until a caller extracts one.
  TSQLStmtList& SQLList() const { return *FSQLList; }

  QString ErrorStr(int errorCode, const QString& data = QString()) const override;

  // Appends a statement to SQLList.
  void AddStatement(std::unique_ptr<TSQLStmt> statement);

  // Symbol numbers the front end interprets its records of scanned symbols with.
  static int IdentSymbol() { return symIdent; }
  static int StringLiteralSymbol() { return symStringLiteral; }
  static int BindParamSymbol() { return symBindParam; }
  static int PointSymbol() { return symPoint; }
  static int NullSymbol() { return symNULL; }
  static int UnionSymbol() { return symUNION; }
  static int IntersectSymbol() { return symINTERSECT; }
  static int ExceptSymbol() { return symEXCEPT; }
  static int StarSymbol() { return symStar; }
  static int FromSymbol() { return symFROM; }
  static int EqualSymbol() { return symEqual; }
  static int JoinSymbol() { return symJOIN; }
  static int SelectSymbol() { return symSELECT; }
  static int DistinctSymbol() { return symDISTINCT; }
  static int GroupSymbol() { return symGROUP; }
  static int LessGreaterSymbol() { return symLessGreater; }

  // Whether a scanned text may stand as a name.
  static bool IsNameToken(const QString& text);
  // Whether a word is one of the engine's reserved words, which it never reads as a name (FROM,
  // SELECT ...), letter case aside.
  static bool IsReservedWord(const QString& word);

  // The upper-cased texts of the next n symbols, the look-ahead first; nothing is consumed.
  QStringList LookAheadNames(int n);
  QString SecondLookAheadName();
  QString ThirdLookAheadName();

  // Deciders: each looks at the next symbols and consumes nothing.
  bool IsName() const;
  bool IsNameExcept(std::initializer_list<int> words) const;
  bool IsNameOperand() const;
  bool IsTypeNameWord() const;
  bool IsWindowBaseName() const;
  bool IsFunctionCall();
  // The look-ahead OVER starts a window clause: "(" or a window name follows.
  bool IsOverClause();
  bool IsSchemaFunctionCall();
  bool IsTableStar();
  bool IsPlainIndexedColumn();
  bool IsCurrentTimeWord() const;
  bool IsDeferrableStart();
  bool IsFrameBoundWord() const;
  bool IsCollateAccepted() const;
  bool IsTableConstraintStart() const;
  bool IsSelectStart() const;
  bool IsStar() const { return FCurrentInputSymbol == symStar; }
  bool IsBetween() const { return FCurrentInputSymbol == symBETWEEN; }
  bool IsOpenParen() const { return FCurrentInputSymbol == symOpenParen; }
  bool IsDefault() const { return FCurrentInputSymbol == symDEFAULT; }
  bool IsAs() const { return FCurrentInputSymbol == symAS; }
  bool IsNotWhen() const { return FCurrentInputSymbol != symWHEN; }
  static bool AlwaysTrue() { return true; }

  // Whether symbol Sym is a member of symbol set SetIndex.
  bool In(int setIndex, int sym) const;

protected:
  void Get() override;
  void PrepareParse() override;
  void Parse() override;

  // The symbol numbers of the next n symbols, the look-ahead first.
  int PeekSymbol(int offset);

  // Name reading.
  QString ident_name();
  QString pragma_value();

  // Root and statement dispatch.
  void sql_script();
  void sql_stmt_list();
  std::unique_ptr<TSQLStmt> sql_stmt();
  // The statement that the look-ahead starts, or nullptr (and no error) when it starts none.
  std::unique_ptr<TSQLStmt> StatementByLookAhead(bool allowExplain);

  // Queries.
  std::unique_ptr<TSQLStmt> select_or_with();
  std::unique_ptr<TSelectStmt> select_stmt();
  QString compound_operator();
  std::unique_ptr<TSelectCore> select_core();
  std::unique_ptr<TResultColumn> result_column();
  std::unique_ptr<TJoinSource> join_source();
  QString join_op();
  std::unique_ptr<TJoinConstraint> join_constraint();
  std::unique_ptr<TSingleSource> table_or_subquery();
  std::unique_ptr<TOrderingTerm> ordering_term();
  std::unique_ptr<TWithStmt> with_stmt();
  std::unique_ptr<TCteTableName> cte_table_name();
  std::unique_ptr<TSQLStmt> explain_stmt();

  // Expressions.
  std::unique_ptr<TExpr> expr();
  // One operand with its tail as a new expression.
  std::unique_ptr<TExpr> operand();
  void name_operand(TExpr* e);
  void column_ref(TExpr* e);
  void expr_current_time(TExpr* e);
  void function_call(TExpr* e);
  void function_args(TExpr* e);
  void operand_inner(TExpr* e);
  std::unique_ptr<TSQLItem> literal_value();
  QString signed_number();
  std::unique_ptr<TRaise> raise_function();
  std::unique_ptr<TWindowDefn> window_defn();
  // RefusedUnboundedEnd: the word after UNBOUNDED that this end of the frame may not take.
  void frame_limit(TSQLList* w, int refusedUnboundedEnd);
  void frame_limit_expr(TSQLList* w);
  void frame_limit_no_expr(TSQLList* w);

  // Data changes.
  std::unique_ptr<TInsertStmt> insert_stmt();
  std::unique_ptr<TUpsertClause> upsert_clause();
  std::unique_ptr<TUpdateItem> update_item();
  std::unique_ptr<TUpdateStmt> update_stmt();
  std::unique_ptr<TDeleteStmt> delete_stmt();
  std::unique_ptr<TQualifiedTableName> qualified_table_name();
  std::unique_ptr<TReturningClause> returning_clause();
  std::unique_ptr<TReturningTerm> returning_term();

  // CREATE TABLE and its parts.
  std::unique_ptr<TCreateTableStmt> create_table_stmt();
  std::unique_ptr<TColumnDef> column_def();
  void type_name(TTypeName& typeName);
  void column_constraint(TColumnDef& column);
  void table_constraint(TCreateTableStmt& table);
  // The four parts of an indexed column made into a TIndexColumn.
  std::unique_ptr<TIndexColumn> indexed_column();
  std::unique_ptr<TForeignKeyClause> foreign_key_clause();
  void foreign_key_rule(TForeignKeyRule& rule);
  void deferrable_clause(TForeignKeyClause& clause);
  QString conflict_clause();

  // The other statements.
  std::unique_ptr<TSQLStmt> create_stmt();
  std::unique_ptr<TCreateIndexStmt> create_index_stmt();
  std::unique_ptr<TCreateViewStmt> create_view_stmt();
  std::unique_ptr<TCreateTriggerStmt> create_trigger_stmt();
  std::unique_ptr<TCreateVirtualTableStmt> create_virtual_table_stmt();
  QStringList module_arguments();
  // The source text from Start to the end of the symbol read last, as the statement wrote it.
  QString SourceFrom(int Start) const;
  std::unique_ptr<TSQLStmt> drop_stmt();
  std::unique_ptr<TAlterTableStmt> alter_table_stmt();
  std::unique_ptr<TAnalyzeStmt> analyze_stmt();
  std::unique_ptr<TAttachStmt> attach_stmt();
  std::unique_ptr<TDetachStmt> detach_stmt();
  std::unique_ptr<TBeginStmt> begin_stmt();
  std::unique_ptr<TCommitStmt> commit_stmt();
  std::unique_ptr<TRollbackStmt> rollback_stmt();
  std::unique_ptr<TSavepointStmt> savepoint_stmt();
  std::unique_ptr<TReleaseStmt> release_stmt();
  std::unique_ptr<TPragmaStmt> pragma_stmt();
  std::unique_ptr<TReindexStmt> reindex_stmt();
  std::unique_ptr<TVacuumStmt> vacuum_stmt();

  // Whether an operand may take a trailing COLLATE clause (not inside an ordering term).
  bool FAcceptCollation = true;
  std::unique_ptr<TSQLStmtList> FSQLList;
  uint16_t symSet[7][12] = {};

private:
  // How an operand ended: complete, or waiting for the expression its tail goes on with (which the
  // caller reads into the same item list), the second kind with an optional ESCAPE after it.
  enum TOperandEnd { oeComplete, oeTailExpr, oeTailPattern };

  // Reads a chain of operands joined by binary operators into E without recursion; StopAtAndOr
  // leaves AND and OR to the caller (the lower bound of BETWEEN).
  void ExprChain(TExpr* e, bool stopAtAndOr);
  TOperandEnd operand(TExpr* e);
  // A whole expression; nested ones accept COLLATE again whatever the enclosing term says.
  std::unique_ptr<TExpr> ExprAcceptingCollation(bool accept);
  // ReadOne, then again after every ","; the item-list form also appends each "," as an item.
  template <class F> void CommaList(F&& readOne) {
    readOne();
    while (FCurrentInputSymbol == symComma) {
      Get();
      readOne();
    }
  }
  template <class F> void CommaItems(TSQLList* list, F&& readOne) {
    readOne();
    while (FCurrentInputSymbol == symComma) {
      AddLookAhead(list, stComma);
      readOne();
    }
  }
  // A name, and a second one after ".": the first then is the schema.
  void QualifiedName(QString& schema, QString& name);
  // The target of INSERT, UPDATE and DELETE: a qualified name, refused as such in a trigger body.
  void TargetName(QString& schema, QString& name);
  // A qualified name (a target with IsTarget) into the statement's schema and the name Setter keeps.
  template <class T> void QualifiedNameInto(T& statement, void (T::*setter)(const QString&), bool isTarget = false) {
    QString schema, name;
    if (isTarget)
      TargetName(schema, name);
    else
      QualifiedName(schema, name);
    statement.SetDatabaseName(schema);
    (statement.*setter)(name);
  }
  // Records errNotInTrigger at the look-ahead inside a trigger body.
  void RefuseInTrigger();
  // Consumes the look-ahead when it is Sym; whether it was.
  bool Optional(int sym);
  // [IF NOT EXISTS] and [IF EXISTS]: whether the words were there.
  bool IfNotExists();
  bool IfExists();
  // Consumes the look-ahead when it is one of the words and answers its text as typed, else empty.
  QString OptionalWord(std::initializer_list<int> words);
  // After INSERT or UPDATE: " OR " and the resolution as typed when OR follows, else empty.
  QString OrResolution(int errorCode);
  // ROLLBACK, ABORT, FAIL, IGNORE or REPLACE as typed, else error ErrorCode and empty.
  QString ConflictResolution(int errorCode);
  // TRANSACTION and the name the engine allows after it (read and dropped); whether it was there.
  bool TransactionWord();
  // A parenthesised list of names.
  void NameList(QStringList& names);
  // WHERE, RETURNING, ORDER BY and LIMIT of UPDATE and DELETE.
  void RowChangeTail(TRowChangeStmt& stmt);
  // Appends the look-ahead symbol as an item of kind Token and consumes it.
  void AddLookAhead(TSQLList* list, TSQLToken token);
  // Expects Sym and appends the consumed symbol as an item of kind Token.
  void ExpectAdd(TSQLList* list, int sym, TSQLToken token);
  void AddNested(TSQLList* list, std::unique_ptr<TSQLBase> item);
  // A parenthesised subquery or expression list element.
  std::unique_ptr<TSQLBase> SelectOrExpr();
  void InList(TExpr* e);
  void CastExpr(TExpr* e);
  // "->" or "->>" when the look-ahead "-" is directly followed by ">" or ">>", else empty.
  QString JsonArrow();
  void CaseExpr(TExpr* e);
  bool EnterNesting();
  void LeaveNesting() { --FNestingDepth; }

  int FNestingDepth = 0;
  bool FInTriggerBody = false;
  friend class BaseParserDetail::TNestingGuard;
};
