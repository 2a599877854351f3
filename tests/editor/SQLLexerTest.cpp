#include "SQLLexer.h"

#include <Qsci/qsciscintilla.h>

#include <gtest/gtest.h>
#include <memory>

namespace {

using B = QsciScintillaBase;

class SQLLexerTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { SQLHighlighterModuleStart(); }

  void SetUp() override {
    Editor = std::make_unique<QsciScintilla>();
    Editor->setUtf8(true);
    Lexer = new TDroqSQLLexer(Editor.get());
    Editor->setLexer(Lexer);
  }

  // What a paint asks for: styles from where they end to the end of the text.
  static void StyleNeeded(QsciScintilla& Editor) {
    Editor.SendScintilla(B::SCI_COLOURISE, Editor.SendScintilla(B::SCI_GETENDSTYLED), -1L);
  }
  void StyleNeeded() { StyleNeeded(*Editor); }

  // The token kind painted at the byte position.
  TtkTokenKind KindAt(long Pos) const {
    return TtkTokenKind(Editor->SendScintilla(B::SCI_GETSTYLEAT, static_cast<unsigned long>(Pos)) - 1);
  }
  TtkTokenKind KindAtLine(int Line, int Index = 0) const {
    return KindAt(Editor->SendScintilla(B::SCI_POSITIONFROMLINE, static_cast<unsigned long>(Line)) + Index);
  }
  void Insert(long Pos, const char* Text) { Editor->SendScintilla(B::SCI_INSERTTEXT, static_cast<unsigned long>(Pos), Text); }
  void Delete(long Pos, long Length) {
    Editor->SendScintilla(B::SCI_DELETERANGE, static_cast<unsigned long>(Pos), Length);
  }

  std::unique_ptr<QsciScintilla> Editor;
  TDroqSQLLexer* Lexer = nullptr;
};

TEST_F(SQLLexerTest, CommentsAndStringsRunOverLines) {
  Editor->setText(QStringLiteral("a /*/\n\n x\n*/ b\n'one\n\ntwo' c\ncaf\u00e9 d"));
  StyleNeeded();
  EXPECT_EQ(KindAtLine(0, 0), tkIdentifier);
  EXPECT_EQ(KindAtLine(0, 2), tkComment);
  EXPECT_EQ(KindAtLine(2, 1), tkComment);
  EXPECT_EQ(KindAtLine(3, 0), tkComment);
  EXPECT_EQ(KindAtLine(3, 3), tkIdentifier);
  EXPECT_EQ(KindAtLine(4, 1), tkString);
  EXPECT_EQ(KindAtLine(6, 0), tkString);
  EXPECT_EQ(KindAtLine(6, 5), tkIdentifier);
  // é is two bytes, both of the one unknown token; the word after it is found where it is.
  EXPECT_EQ(KindAtLine(7, 2), tkIdentifier);
  EXPECT_EQ(KindAtLine(7, 3), tkUnknown);
  EXPECT_EQ(KindAtLine(7, 4), tkUnknown);
  EXPECT_EQ(KindAtLine(7, 5), tkSpace);
  EXPECT_EQ(KindAtLine(7, 6), tkIdentifier);
}

TEST_F(SQLLexerTest, TypingRestylesOnlyWhatChanges) {
  QString text;
  for (int i = 0; i < 200; ++i)
    text += QStringLiteral("select x from t;\n");
  Editor->setText(text);
  StyleNeeded();
  // A character in a plain line: that line alone.
  Lexer->ResetLinesStyled();
  Insert(Editor->SendScintilla(B::SCI_POSITIONFROMLINE, 100UL) + 3, "e");
  StyleNeeded();
  EXPECT_EQ(Lexer->LinesStyled(), 1);
  EXPECT_EQ(KindAtLine(150, 0), tkKey);
  // "/*" on the first line turns every later line to comment; deleting it restores them.
  Insert(0, "/*");
  StyleNeeded();
  EXPECT_EQ(KindAtLine(199, 0), tkComment);
  Delete(0, 2);
  StyleNeeded();
  EXPECT_EQ(KindAtLine(199, 0), tkKey);
  EXPECT_EQ(KindAtLine(0, 0), tkKey);
  // A new line inside an open comment, and the comment closed on the next line.
  Insert(0, "/* a\n");
  Insert(Editor->SendScintilla(B::SCI_POSITIONFROMLINE, 1UL), "*/\n");
  StyleNeeded();
  EXPECT_EQ(KindAtLine(1, 0), tkComment);
  EXPECT_EQ(KindAtLine(2, 0), tkKey);
  EXPECT_EQ(KindAtLine(201, 0), tkKey);
  // Joining the closing line to the one before keeps the comment closed.
  Lexer->ResetLinesStyled();
  Delete(Editor->SendScintilla(B::SCI_POSITIONFROMLINE, 1UL) - 1, 1);
  StyleNeeded();
  EXPECT_EQ(KindAtLine(1, 0), tkKey);
  EXPECT_EQ(KindAtLine(150, 0), tkKey);
  EXPECT_EQ(Lexer->LinesStyled(), 1);
}

// Each style write makes the editor walk every line it keeps laid out (with word wrap, every line of
// the document): a styling pass writes its styles in batches, not a line at a time, and a comment
// open across a batch's end goes on in the next one.
TEST_F(SQLLexerTest, StylesReachTheEditorInBatches) {
  QString text;
  for (int i = 0; i < 6000; ++i)
    text += i == 3000 ? QStringLiteral("/* comment\n") : i == 5998 ? QStringLiteral("*/ x;\n")
                                                                : QStringLiteral("select abc from t;\n");
  Editor->setText(text);
  int writes = 0;
  QObject::connect(Editor.get(), &QsciScintillaBase::SCN_MODIFIED,
                   [&writes](int, int type, const char*, int, int, int, int, int, int, int) {
                     if (type & 0x4) // a change of styles
                       ++writes;
                   });
  StyleNeeded();
  // 114,000 bytes: two batches.
  EXPECT_LE(writes, 2);
  for (int line : {0, 2999, 3400, 3449, 3450, 5997})
    EXPECT_EQ(KindAtLine(line, 0), line < 3000 ? tkKey : tkComment) << line;
  EXPECT_EQ(KindAtLine(5998, 3), tkIdentifier);
  EXPECT_EQ(KindAtLine(5999, 0), tkKey);
}

TEST_F(SQLLexerTest, SharedFunctionNamesRepaintEveryEditor) {
  QsciScintilla second;
  second.setUtf8(true);
  auto* secondLexer = new TDroqSQLLexer(&second);
  second.setLexer(secondLexer);
  for (QsciScintilla* editor : {Editor.get(), &second}) {
    editor->setText(QStringLiteral("select MY_FUNC(x)"));
    StyleNeeded(*editor);
  }
  EXPECT_EQ(KindAt(7), tkIdentifier);
  SharedFunctionList()->Add(QStringLiteral("my_func"));
  for (QsciScintilla* editor : {Editor.get(), &second}) {
    StyleNeeded(*editor);
    EXPECT_EQ(editor->SendScintilla(B::SCI_GETSTYLEAT, 7UL), TDroqSQLLexer::StyleOf(tkFunction));
  }
  SharedFunctionList()->Clear();
  StyleNeeded();
  EXPECT_EQ(KindAt(7), tkIdentifier);
}

TEST_F(SQLLexerTest, StylesFollowTheAttributes) {
  TDroqSQLiteHighlighter* highlighter = Lexer->Highlighter();
  highlighter->KeyAttri()->SetForeground(0x800000);
  highlighter->KeyAttri()->SetBackground(0xFFFFFF);
  Lexer->UpdateStyles();
  const int key = TDroqSQLLexer::StyleOf(tkKey);
  EXPECT_EQ(Lexer->color(key), QColor(0, 0, 0x80));
  EXPECT_EQ(Lexer->paper(key), QColor(Qt::white));
  EXPECT_TRUE(Lexer->font(key).bold());
  EXPECT_TRUE(Lexer->font(TDroqSQLLexer::StyleOf(tkComment)).italic());
  EXPECT_FALSE(Lexer->font(TDroqSQLLexer::StyleOf(tkString)).bold());
  QFont base(QStringLiteral("Courier New"), 13);
  Lexer->setFont(base);
  EXPECT_TRUE(Lexer->font(key).bold());
  EXPECT_EQ(Lexer->font(key).pointSize(), 13);
}

} // namespace
