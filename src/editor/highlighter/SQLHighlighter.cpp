/*
 * Splits a line of SQL bytes into tokens and gives each a kind, which selects the attribute
 * holding its font style and colours. A caller sets the range the previous line ended in, hands
 * over the line with SetLine and calls Next until GetEol; FRange then holds the state to carry to
 * the next line. Words are classified by a hashed table that BuildWordTable refills whenever the
 * table names or function names are set or the dialect changes. A shared list pushes its function
 * names into the subscribed SQLite highlighters, and each push rebuilds their tables.
 */
#include "SQLHighlighter.h"

#include "SQLite3.Keywords.h"
#include "System.Rtti.h"

#include <memory>

namespace {

// BuildWordTable splits these at the commas; they are coloured as functions even when the shared
// list is empty.
const char cSQLiteFunctions[] =
    "abs,acos,acosh,asin,asinh,atan,atan2,atanh,avg,ceil,ceiling,changes,char,coalesce,cos,cosh,count,"
    "cume_dist,date,datetime,degrees,dense_rank,exp,first_value,floor,format,group_concat,hex,ifnull,iif,"
    "instr,json,json_array,json_array_length,json_each,json_error_position,json_extract,json_group_array,"
    "json_group_object,json_insert,json_object,json_patch,json_quote,json_remove,json_replace,json_set,"
    "json_tree,json_type,json_valid,julianday,lag,last_insert_rowid,last_value,lead,length,likelihood,"
    "likely,ln,load_extension,log,log10,log2,lower,ltrim,max,min,mod,nth_value,ntile,nullif,octet_length,"
    "percent_rank,pi,pow,power,printf,quote,radians,random,randomblob,rank,round,row_number,rtrim,sign,sin,"
    "sinh,soundex,sqlite_compileoption_get,sqlite_compileoption_used,sqlite_offset,sqlite_source_id,"
    "sqlite_version,sqrt,strftime,substr,substring,sum,tan,tanh,time,timediff,total,total_changes,trim,"
    "trunc,typeof,unhex,unicode,unixepoch,unlikely,upper,zeroblob";

// Accepts ASCII only, so no byte of a multi-byte UTF-8 character counts as part of a word.
constexpr bool IsIdentByte(char C) {
  return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '_';
}

// The bucket key of a word: letters 2..27 in either case, digits 2..11, "_" 1, anything else 0.
int HashKey(const char* Word, qsizetype Length) {
  unsigned key = 0;
  for (qsizetype i = 0; i < Length; ++i) {
    const char c = Word[i];
    unsigned value = 0;
    // Both cases of a letter give one value, matching the folding in SameWord; otherwise a word
    // typed in capitals would be searched in the wrong bucket.
    if (c >= 'a' && c <= 'z')
      value = unsigned(c - 'a') + 2;
    else if (c >= 'A' && c <= 'Z')
      value = unsigned(c - 'A') + 2;
    else if (c >= '0' && c <= '9')
      value = unsigned(c - '0') + 2;
    else if (c == '_')
      value = 1;
    // Each step doubles what came before, so a byte eight or more places before the last one no
    // longer reaches the low eight bits: the last eight bytes decide the bucket.
    key = (key * 2 + value) & 0xFFFFFF;
  }
  // The result is 0 to 255, an index into the 256 buckets of FKeywords. For "abs" the key runs 2,
  // then 2*2+3 = 7, then 7*2+20 = 34.
  return int(key & 0xFF);
}

// Word (lower case) against the bytes, ASCII letters folded.
bool SameWord(const QByteArray& Word, const char* Bytes, qsizetype Length) {
  // Word must hold at least Length bytes; FindEntry compares the sizes before it calls this.
  for (qsizetype i = 0; i < Length; ++i) {
    char c = Bytes[i];
    if (c >= 'A' && c <= 'Z')
      c = char(c + ('a' - 'A'));
    if (Word.at(i) != c)
      return false;
  }
  return true;
}

// Exists between module start and module stop; the highlighters test it for null before using it.
std::unique_ptr<TFunctionList> GFunctionList;

} // namespace

// ---- TDroqSQLHighlighter --------------------------------------------------------------------------------

TDroqSQLHighlighter::TDroqSQLHighlighter(QObject* parent) : TDroqSyntaxHighlighter(parent) {
  using S = TFont::TFontStyles;
  const S none;
  const S bold(TFont::fsBold);
  const S italic(TFont::fsItalic);
  // The first name is fixed and the second translated, so a changed language alters what is shown
  // but not the name that attributes are matched by.
  FCommentAttri = AddAttribute(QStringLiteral("Comment"), tr("Comment"), italic);
  FConditionalCommentAttri = AddAttribute(QStringLiteral("ConditionalComment"), tr("Conditional Comment"), italic);
  FDataTypeAttri = AddAttribute(QStringLiteral("DataType"), tr("Data Type"), bold);
  FDefaultPackageAttri = AddAttribute(QStringLiteral("DefaultPackages"), tr("Default Packages"), bold);
  FDelimitedIdentifierAttri = AddAttribute(QStringLiteral("DelimitedIdentifier"), tr("Delimited Identifier"), none);
  FExceptionAttri = AddAttribute(QStringLiteral("Exception"), tr("Exception"), italic);
  FFunctionAttri = AddAttribute(QStringLiteral("Function"), tr("Function"), bold);
  FIdentifierAttri = AddAttribute(QStringLiteral("Identifier"), tr("Identifier"), none);
  FKeyAttri = AddAttribute(QStringLiteral("ReservedWord"), tr("Reserved Word"), bold);
  FNumberAttri = AddAttribute(QStringLiteral("Number"), tr("Number"), none);
  FPLSQLAttri = AddAttribute(QStringLiteral("PLSQL-ReservedWord"), tr("PL/SQL Reserved Word"), bold);
  FSpaceAttri = AddAttribute(QStringLiteral("Space"), tr("Space"), none);
  FSQLPlusAttri = AddAttribute(QStringLiteral("SQLPlus-Command"), tr("SQL*Plus Command"), bold);
  FStringAttri = AddAttribute(QStringLiteral("String"), tr("String"), none);
  FSymbolAttri = AddAttribute(QStringLiteral("Symbol"), tr("Symbol"), none);
  FTableNameAttri = AddAttribute(QStringLiteral("TableName"), tr("Table Name"), none);
  FVariableAttri = AddAttribute(QStringLiteral("Variable"), tr("Variable"), none);
  // WordsChanged is emitted here before anyone can have connected to it, so a listener has to do
  // its own first setup.
  BuildWordTable();
}

TDroqSQLHighlighter::~TDroqSQLHighlighter() = default;

void TDroqSQLHighlighter::Assign(const TDroqSyntaxHighlighter* Source) {
  TDroqSyntaxHighlighter::Assign(Source);
  // The cast gives null for a highlighter of another language, which then contributes its
  // attributes but no dialect. Table and function names are not taken over here.
  if (const auto* sql = qobject_cast<const TDroqSQLHighlighter*>(Source))
    SetSQLDialect(sql->FDialect);
}

void TDroqSQLHighlighter::SetSQLDialect(TSQLDialect Value) {
  // Setting the same dialect again costs no rebuild and no repaint.
  if (Value == FDialect)
    return;
  FDialect = Value;
  BuildWordTable();
}

void TDroqSQLHighlighter::SetTableNames(const QStringList& Value) {
  // There is no test for an unchanged list: each call rebuilds the whole table and emits
  // WordsChanged.
  FTableNames = Value;
  BuildWordTable();
}

void TDroqSQLHighlighter::SetFunctionNames(const QStringList& Value) {
  FFunctionNames = Value;
  BuildWordTable();
}

THighlighterAttributes* TDroqSQLHighlighter::KindAttribute(TtkTokenKind Kind) const {
  switch (Kind) {
  case tkComment:
    return FCommentAttri;
  case tkConditionalComment:
    return FConditionalCommentAttri;
  case tkDatatype:
    return FDataTypeAttri;
  case tkDefaultPackage:
    return FDefaultPackageAttri;
  case tkDelimitedIdentifier:
    return FDelimitedIdentifierAttri;
  case tkException:
    return FExceptionAttri;
  case tkFunction:
    return FFunctionAttri;
  case tkIdentifier:
  // An unknown character has no attribute of its own and is painted as an identifier.
  case tkUnknown:
    return FIdentifierAttri;
  case tkKey:
    return FKeyAttri;
  case tkNumber:
    return FNumberAttri;
  case tkPLSQL:
    return FPLSQLAttri;
  case tkSpace:
    return FSpaceAttri;
  case tkSQLPlus:
    return FSQLPlusAttri;
  case tkString:
    return FStringAttri;
  case tkSymbol:
    return FSymbolAttri;
  case tkTableName:
    return FTableNameAttri;
  case tkVariable:
    return FVariableAttri;
  case tkNull:
    break;
  }
  // Callers must expect null, since tkNull marks the end of a line or a zero byte and has no look
  // of its own.
  return nullptr;
}

THighlighterAttributes* TDroqSQLHighlighter::GetDefaultAttribute(int Index) const {
  switch (Index) {
  case 0:
    return FCommentAttri;
  case 1:
    return FIdentifierAttri;
  case 2:
    return FKeyAttri;
  case 3:
    return FStringAttri;
  case 4:
    return FSpaceAttri;
  case 5:
    return FSymbolAttri;
  default:
    return nullptr;
  }
}

bool TDroqSQLHighlighter::IsIdentChar(char C) const { return IsIdentByte(C); }

QString TDroqSQLHighlighter::GetKeyWords(TtkTokenKind Kind) const {
  // The words do not depend on FDialect. A kind without words yields an empty string, from which
  // BuildWordTable adds nothing.
  switch (Kind) {
  case tkDatatype:
    return QStringLiteral("integer,real,text,blob");
  case tkFunction:
    return SQLiteBuiltInFunctionNames();
  case tkKey:
    return SQLiteKeywords().CommaText().toLower();
  default:
    return QString();
  }
}

void TDroqSQLHighlighter::BuildWordTable() {
  for (std::vector<TEntry>& bucket : FKeywords)
    bucket.clear();
  // Kinds are added in enum order and AddWord keeps the first entry of a word, so a word listed
  // both as function and as key stays a function. Reordering TtkTokenKind would change such
  // colours.
  for (int kind = tkComment; kind <= tkConditionalComment; ++kind) {
    const QString words = GetKeyWords(TtkTokenKind(kind));
    qsizetype start = -1;
    // The extra step at i == size closes the last word. For "real,text" the comma at 4 adds "real"
    // and the end at 9 adds "text" from start 5.
    for (qsizetype i = 0; i <= words.size(); ++i) {
      // The limit of 128 comes before the cast because narrowing could turn a foreign letter into
      // an ASCII one: U+0161 would become 0x61, "a".
      const bool ident = i < words.size() && words.at(i).unicode() < 128 && IsIdentByte(char(words.at(i).unicode()));
      if (ident && start < 0)
        start = i;
      else if (!ident && start >= 0) {
        AddWord(words.mid(start, i - start), TtkTokenKind(kind));
        start = -1;
      }
    }
  }
  // Names come after the built-in words and cannot override them: a table called "count" is still
  // painted as a function. A name that is both table and extra function is painted as a table.
  for (const QString& name : FTableNames)
    AddWord(name, tkTableName);
  for (const QString& name : FFunctionNames)
    AddWord(name, tkFunction);
  emit WordsChanged();
}

void TDroqSQLHighlighter::AddWord(const QString& Word, TtkTokenKind Kind) {
  const QByteArray word = Word.toLower().toUtf8();
  // Empty words are refused, so a lookup of length 0 finds nothing; duplicates are dropped, so the
  // first kind given to a word stands.
  if (word.isEmpty() || FindEntry(word.constData(), word.size()))
    return;
  std::vector<TEntry>& bucket = FKeywords[size_t(HashKey(word.constData(), word.size()))];
  // Keeps the bucket sorted by length, which lets FindEntry stop at the first longer word.
  auto at = bucket.begin();
  while (at != bucket.end() && at->Word.size() <= word.size())
    ++at;
  bucket.insert(at, TEntry{word, Kind});
}

// The pointer leads into a bucket's vector and is good only until the table changes.
const TDroqSQLHighlighter::TEntry* TDroqSQLHighlighter::FindEntry(const char* Word, qsizetype Length) const {
  for (const TEntry& entry : FKeywords[size_t(HashKey(Word, Length))]) {
    if (entry.Word.size() > Length)
      break;
    if (entry.Word.size() == Length && SameWord(entry.Word, Word, Length))
      return &entry;
  }
  return nullptr;
}

TtkTokenKind TDroqSQLHighlighter::IdentKind(const char* Word, qsizetype Length) const {
  // The bytes need no lower-casing first, as hashing and comparing both fold ASCII letters.
  const TEntry* entry = FindEntry(Word, Length);
  return entry ? entry->Kind : tkIdentifier;
}

bool TDroqSQLHighlighter::IsKeyword(const QString& Word) const {
  const QByteArray word = Word.toUtf8();
  const TEntry* entry = FindEntry(word.constData(), word.size());
  if (!entry)
    return false;
  // Table names are in the table too but do not count as keywords, so being found is not enough.
  switch (entry->Kind) {
  case tkDatatype:
  case tkDefaultPackage:
  case tkException:
  case tkFunction:
  case tkKey:
  case tkPLSQL:
    return true;
  default:
    return false;
  }
}

// ---- Scanning --------------------------------------------------------------------------------------

void TDroqSQLHighlighter::SetLine(QByteArrayView Line) {
  // FRange is left as it is: the caller sets it with SetRange, or it carries over from the line
  // scanned before.
  FLine = Line;
  FRun = 0;
  FTokenPos = 0;
  FTokenID = tkNull;
}

bool TDroqSQLHighlighter::AtLineEnd(qsizetype Pos) const {
  // The line may include its own line break, which must stay outside strings, comments and
  // delimited identifiers so that Next can return it as a separate space token.
  return Pos >= FLine.size() || FLine[Pos] == '\n' || FLine[Pos] == '\r';
}

void TDroqSQLHighlighter::ScanBlockCommentTail() {
  // FRun must already be past the opening mark. Without a closing mark the scan stops at the line
  // end with FRange unchanged, and the next line goes on as a comment.
  while (!AtLineEnd(FRun)) {
    if (FLine[FRun] == '*' && FRun + 1 < FLine.size() && FLine[FRun + 1] == '/') {
      FRun += 2;
      FRange = rsUnknown;
      return;
    }
    ++FRun;
  }
}

void TDroqSQLHighlighter::ScanString() {
  FTokenID = tkString;
  // A continued string whose next line starts with the quote ends right there; without this case
  // that quote would be taken for an opening one.
  if (FRun == 0 && FRange == rsString && FLine[0] == '\'') {
    ++FRun;
    FRange = rsUnknown;
    return;
  }
  // Set before scanning, so a string still open at the line end carries over to the next line.
  FRange = rsString;
  // The opening quote is the token's first byte; a continuation line has none.
  if (FLine[FRun] == '\'')
    ++FRun;
  while (!AtLineEnd(FRun)) {
    // A doubled quote is not treated specially: 'it''s' gives two adjacent string tokens, 'it' and
    // 's', which look like one.
    if (FLine[FRun] == '\'') {
      ++FRun;
      FRange = rsUnknown;
      return;
    }
    ++FRun;
  }
}

void TDroqSQLHighlighter::ScanDelimited(char Close) {
  FTokenID = tkDelimitedIdentifier;
  ++FRun;
  // FRange is not touched, so an unclosed identifier ends with its line instead of colouring the
  // rest of the document.
  while (!AtLineEnd(FRun)) {
    if (FLine[FRun] == Close) {
      ++FRun;
      // A doubled closing mark belongs to the name: "a""b" is one token.
      if (FRun < FLine.size() && FLine[FRun] == Close) {
        ++FRun;
        continue;
      }
      return;
    }
    ++FRun;
  }
}

void TDroqSQLHighlighter::Next() {
  FTokenPos = FRun;
  const qsizetype size = FLine.size();
  // GetEol needs FRun beyond the size, so after the last real token one more call is due; it gives
  // an empty tkNull token. An empty line takes just that one call.
  if (FRun >= size) {
    FTokenID = tkNull;
    FRun = size + 1;
    return;
  }
  const char c = FLine[FRun];
  // Reads ahead from the current FRun and gives a zero byte past the end, so the tests below need
  // no bounds checks.
  const auto next = [this, size](qsizetype Offset) { return FRun + Offset < size ? FLine[FRun + Offset] : '\0'; };
  // Line breaks are spaces in every range; the range carries on to the next line.
  if (c == '\n' || c == '\r') {
    FTokenID = tkSpace;
    FRun += (c == '\r' && next(1) == '\n') ? 2 : 1;
    return;
  }
  if (c == '\0') {
    FTokenID = tkNull;
    ++FRun;
    return;
  }
  // Comes after the line-break test: at a line break the tail scan would not advance, and the
  // caller's loop would never finish.
  if (FRange == rsComment || FRange == rsConditionalComment) {
    FTokenID = tkComment;
    ScanBlockCommentTail();
    return;
  }
  if (FRange == rsString) {
    ScanString();
    return;
  }
  const auto symbol = [this](qsizetype Length) {
    FTokenID = tkSymbol;
    FRun += Length;
  };
  switch (c) {
  case '!':
  case '%':
  case '*':
  case '^':
    symbol(next(1) == '=' ? 2 : 1);
    return;
  case '&':
    symbol(next(1) == '&' || next(1) == '=' ? 2 : 1);
    return;
  case '+':
    symbol(next(1) == '+' || next(1) == '=' ? 2 : 1);
    return;
  case '|':
    symbol(next(1) == '|' || next(1) == '=' ? 2 : 1);
    return;
  case '=':
    symbol(next(1) == '=' || next(1) == '>' ? 2 : 1);
    return;
  case '>':
    symbol(next(1) == '=' || next(1) == '>' ? 2 : 1);
    return;
  case '<':
    if (next(1) == '=')
      symbol(2);
    else if (next(1) == '<')
      symbol(next(2) == '=' ? 3 : 2);
    else
      symbol(1);
    return;
  case '(':
  case ')':
  case ',':
  case '.':
  case ';':
  case '?':
  case ']':
  case '{':
  case '}':
  case '~':
  case ':':
    symbol(1);
    return;
  case '-':
    if (next(1) == '-') {
      FTokenID = tkComment;
      while (!AtLineEnd(FRun))
        ++FRun;
    } else {
      symbol(1);
    }
    return;
  case '/':
    if (next(1) == '*') {
      FTokenID = tkComment;
      FRange = rsComment;
      FRun += 2;
      ScanBlockCommentTail();
    } else {
      symbol(next(1) == '=' ? 2 : 1);
    }
    return;
  case '\'':
    ScanString();
    return;
  case '"':
    ScanDelimited('"');
    return;
  case '[':
    ScanDelimited(']');
    return;
  case '`':
    ScanDelimited('`');
    return;
  case '@':
    FTokenID = tkVariable;
    ++FRun;
    while (FRun < size && IsIdentByte(FLine[FRun]))
      ++FRun;
    return;
  default:
    break;
  }
  if (c >= '0' && c <= '9') {
    FTokenID = tkNumber;
    ++FRun;
    while (FRun < size) {
      const char d = FLine[FRun];
      // Two dots in a row end the number: "1..5" gives 1, two dot symbols and 5, while "1.5" stays
      // whole.
      if (d == '.' && next(1) == '.')
        break;
      if (!((d >= '0' && d <= '9') || d == '.' || d == '-'))
        break;
      ++FRun;
    }
    return;
  }
  if (IsIdentByte(c)) {
    while (FRun < size && IsIdentByte(FLine[FRun]))
      ++FRun;
    FTokenID = IdentKind(FLine.data() + FTokenPos, FRun - FTokenPos);
    if (FTokenID == tkComment)
      while (!AtLineEnd(FRun))
        ++FRun;
    return;
  }
  // Where char is signed, UTF-8 bytes above 127 are negative; the test against 0 keeps them out of
  // the white space.
  if (c > 0 && c <= ' ') {
    FTokenID = tkSpace;
    ++FRun;
    while (FRun < size && FLine[FRun] > 0 && FLine[FRun] <= ' ' && FLine[FRun] != '\n' && FLine[FRun] != '\r')
      ++FRun;
    return;
  }
  // Anything else is one character: outside ASCII, every byte of its UTF-8 form.
  FTokenID = tkUnknown;
  ++FRun;
  // A lead byte takes its continuation bytes along: "é", C3 A9, becomes one token of two bytes. A
  // stray continuation byte forms a token alone.
  if (static_cast<unsigned char>(c) >= 0xC0)
    while (FRun < size && (static_cast<unsigned char>(FLine[FRun]) & 0xC0) == 0x80)
      ++FRun;
}

// ---- TDroqSQLiteHighlighter, TFunctionList --------------------------------------------------------------

TDroqSQLiteHighlighter::TDroqSQLiteHighlighter(QObject* parent) : TDroqSQLHighlighter(parent) {
  // The base constructor has already filled the table for sqlStandard; this changes the dialect
  // and fills it again.
  SetSQLDialect(sqlSQLite);
  if (GFunctionList) {
    GFunctionList->Subscribe(this);
    SetFunctionNames(GFunctionList->Strings());
  }
}

TDroqSQLiteHighlighter::~TDroqSQLiteHighlighter() {
  // The list holds plain pointers, so a highlighter must leave it before it is gone. The list
  // itself may have been dropped earlier by module stop.
  if (GFunctionList)
    GFunctionList->Unsubscribe(this);
}

void TFunctionList::EndUpdate() {
  // Calls must pair with BeginUpdate. When updates are nested, only the outermost end notifies:
  // two begins bring the count to 2, the first end to 1, the second to 0.
  --FUpdateCount;
  if (FUpdateCount == 0)
    Changed();
}

void TFunctionList::Assign(const QStringList& Value) {
  BeginUpdate();
  FItems = Value;
  EndUpdate();
}

void TFunctionList::Add(const QString& Value) {
  // Outside an update each added name rebuilds the table of every subscriber, so wrap a series in
  // BeginUpdate and EndUpdate.
  FItems.append(Value);
  Changed();
}

void TFunctionList::Clear() {
  FItems.clear();
  Changed();
}

void TFunctionList::Subscribe(TDroqSQLiteHighlighter* Highlighter) {
  // Subscribing twice has no further effect, so a change is not handed to one highlighter twice.
  if (!FSubscribers.contains(Highlighter))
    FSubscribers.append(Highlighter);
}

void TFunctionList::Unsubscribe(TDroqSQLiteHighlighter* Highlighter) { FSubscribers.removeAll(Highlighter); }

void TFunctionList::Changed() {
  if (FUpdateCount > 0)
    return;
  // A subscriber may go while it repaints: walk a copy.
  const QList<TDroqSQLiteHighlighter*> subscribers = FSubscribers;
  // The copy can still name a highlighter that has unsubscribed since; looking it up in the live
  // list skips it without touching the object.
  for (TDroqSQLiteHighlighter* highlighter : subscribers)
    if (FSubscribers.contains(highlighter))
      highlighter->SetFunctionNames(FItems);
}

QString SQLiteBuiltInFunctionNames() { return QString::fromLatin1(cSQLiteFunctions); }

TFunctionList* SharedFunctionList() { return GFunctionList.get(); }

// Must run before the first SQLite highlighter is made: one made earlier finds no list and is
// never subscribed. A second call keeps the existing list and its subscribers.
void SQLHighlighterModuleStart() {
  RegisterClass<THighlighterAttributes>();
  RegisterClass<TDroqSQLHighlighter>();
  RegisterClass<TDroqSQLiteHighlighter>();
  if (!GFunctionList)
    GFunctionList = std::make_unique<TFunctionList>();
}

void SQLHighlighterModuleStop() { GFunctionList.reset(); }
