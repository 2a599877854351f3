/*
 * Checks how texts are translated: language files in a temporary folder and direct calls of
 * RegisterText both fill one dictionary, and Localize looks a text up there for the language set
 * last. The fixture starts the localization module before a test and stops it afterwards, so the
 * tests take the localizer from Localizer() and register what they need. Errors take two routes:
 * RegisterText throws, while LoadLanguages reports a warning and goes on. Two tests catch those
 * warnings by swapping Qt's message handler, which collects them in a list shared by the whole
 * file.
 */
#include "Localization.h"
#include "System.ScopeGuard.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QStringEncoder>

namespace {

// Global because a Qt message handler is a plain function pointer and cannot capture. It outlives
// a test, so a test clears it before installing the handler.
QStringList GWarnings;

// While this handler is installed, messages of other types are dropped, not passed on to the
// previous handler.
void CollectWarnings(QtMsgType Type, const QMessageLogContext&, const QString& Message) {
  if (Type == QtWarningMsg)
    GWarnings.append(Message);
}

class LocalizationTest : public TempDataFolderTest {
protected:
  void SetUp() override { LocalizationModuleStart(); }
  void TearDown() override { LocalizationModuleStop(); }

  // Mark is written as raw bytes ahead of the encoded text, since QStringEncoder adds no byte
  // order mark by default. Left empty, the file starts directly with the text.
  void WriteLng(const QString& Name, const QString& Text, const QByteArray& Mark = QByteArray(),
                QStringConverter::Encoding Encoding = QStringConverter::Utf8) {
    QStringEncoder encoder(Encoding);
    Folders.WriteFile(QStringLiteral("bin/") + Name, Mark + QByteArray(encoder(Text)));
  }
};

} // namespace

TEST_F(LocalizationTest, ReadsLanguageFiles) {
  // One file packs many cases: mixed line ends, a second Language line, quotes that are paired,
  // alone or unclosed, an empty text, and blanks around keys and values.
  WriteLng(QStringLiteral("de.lng"), QStringLiteral("Language=Deutsch\r\n"
                                                    "Language=Klingonisch\r\n"
                                                    "TextID=\"Open database\"\r\n"
                                                    "Text=\"Datenbank \"öffnen\"\"\r\n"
                                                    "TextID=Quote\n"
                                                    "Text=\"\n"
                                                    "TextID=Start\n"
                                                    "Text=\"Anfang\n"
                                                    "textid=Ignored\n"
                                                    " TextID=Indented\n"
                                                    "Text=verloren\n"
                                                    "TextID=Empty\n"
                                                    "Text=\n"
                                                    "TextID=  \t Trimmed \t\n"
                                                    "Text =   Getrimmt  \n"));
  TLocalizer* localizer = Localizer();
  localizer->LoadLanguages();
  localizer->SetLanguage(QStringLiteral("Deutsch"));

  // The second Language line adds no language, and English is listed although no file names it.
  EXPECT_EQ(localizer->Languages(), QStringList({QStringLiteral("Deutsch"), QStringLiteral("English")}));
  // The identity is found whatever its case. Just the outer pair of quotes is removed from the
  // text, so the inner pair around öffnen stays.
  EXPECT_EQ(Localize(QStringLiteral("open DATABASE")), QStringLiteral("Datenbank \"öffnen\""));
  // A single quote is both the first and the last character but not a pair, so it must survive; so
  // must the unclosed one before Anfang.
  EXPECT_EQ(Localize(QStringLiteral("Quote")), QStringLiteral("\""));
  EXPECT_EQ(Localize(QStringLiteral("Start")), QStringLiteral("\"Anfang"));
  EXPECT_EQ(Localize(QStringLiteral("Trimmed")), QStringLiteral("Getrimmt"));
  // A lower-case key and an indented line do not count; "Text=verloren" follows no identity.
  EXPECT_EQ(Localize(QStringLiteral("Ignored")), QStringLiteral("###IGNORED###"));
  EXPECT_EQ(Localize(QStringLiteral("Indented")), QStringLiteral("###INDENTED###"));
  // An empty text is not stored as a translation. The lookup fails and gives the marked identity
  // instead of a blank caption.
  EXPECT_EQ(Localize(QStringLiteral("Empty")), QStringLiteral("###EMPTY###"));
  // The four are Open database, Quote, Start and Trimmed.
  EXPECT_EQ(localizer->Dictionary().size(), 4u);
}

TEST_F(LocalizationTest, FallsBackToEnglishInCapitalsOrMarks) {
  TLocalizer* localizer = Localizer();
  localizer->RegisterText(QStringLiteral("English"), QStringLiteral("Save"), QStringLiteral("Save it"));
  localizer->RegisterText(QStringLiteral("Deutsch"), QStringLiteral("Close"), QStringLiteral("Schließen"));

  // English current: registered English text as it is, anything else unchanged.
  EXPECT_EQ(Localize(QStringLiteral("Save")), QStringLiteral("Save it"));
  EXPECT_EQ(Localize(QStringLiteral("Unknown text")), QStringLiteral("Unknown text"));
  // Only German has a text for Close, and it must not leak into English.
  EXPECT_EQ(Localize(QStringLiteral("Close")), QStringLiteral("Close"));

  localizer->SetLanguage(QStringLiteral("Deutsch"));
  EXPECT_EQ(Localize(QStringLiteral("Close")), QStringLiteral("Schließen"));
  // With another language current, the order is its own text, then the English text in capitals,
  // then the identity in capitals between marks. Save has just an English text, so "Save it"
  // becomes "SAVE IT".
  EXPECT_EQ(Localize(QStringLiteral("Save")), QStringLiteral("SAVE IT"));
  EXPECT_EQ(Localize(QStringLiteral("Unknown text")), QStringLiteral("###UNKNOWN TEXT###"));

  try {
    // Neither language nor identity is compared by case, so this clashes with Close in Deutsch.
    // The message quotes both as they were passed.
    localizer->RegisterText(QStringLiteral("deutsch"), QStringLiteral("CLOSE"), QStringLiteral("Zu"));
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Text already exists in dictionary: CLOSE deutsch"));
  }
}

// The same clash that makes RegisterText throw is a warning when it comes from a file, and the
// entries after it are still read: Open follows the duplicate in b.lng.
TEST_F(LocalizationTest, DuplicateTranslationIsReportedAndTheFirstKept) {
  WriteLng(QStringLiteral("a.lng"), QStringLiteral("Language=Deutsch\nTextID=Close\nText=Schließen\n"));
  // UTF-16 with its mark.
  WriteLng(QStringLiteral("b.lng"), QStringLiteral("Language=Deutsch\nTextID=Close\nText=Zu\nTextID=Open\nText=Auf\n"),
           QByteArray("\xFF\xFE", 2), QStringConverter::Utf16LE);
  GWarnings.clear();
  const QtMessageHandler previous = qInstallMessageHandler(CollectWarnings);
  // Runs on every way out, also when an ASSERT returns early, so later tests do not keep the
  // collecting handler.
  auto restore = ScopeExit([&] { qInstallMessageHandler(previous); });
  Localizer()->LoadLanguages();
  Localizer()->SetLanguage(QStringLiteral("Deutsch"));

  EXPECT_EQ(Localize(QStringLiteral("Close")), QStringLiteral("Schließen"));
  EXPECT_EQ(Localize(QStringLiteral("Open")), QStringLiteral("Auf"));
  // ASSERT, because the next check reads element 0 and must not run on an empty list.
  ASSERT_EQ(GWarnings.size(), 1);
  EXPECT_TRUE(GWarnings[0].startsWith(QStringLiteral("Text already exists in dictionary: Close Deutsch")))
      << GWarnings[0].toStdString();
}

TEST_F(LocalizationTest, ArgumentsFillPositionalMarkers) {
  TLocalizer* localizer = Localizer();
  // Arguments go by marker number, not by place in the text: with 3 and 10, %2 at the front takes
  // 10 and %1 takes 3.
  localizer->RegisterText(QStringLiteral("Deutsch"), QStringLiteral("%1 rows affected, %2 total"),
                          QStringLiteral("%2 insgesamt, %1 geändert"));
  localizer->RegisterText(QStringLiteral("Deutsch"), QStringLiteral("File %1"), QStringLiteral("Datei"));
  localizer->RegisterText(QStringLiteral("Deutsch"), QStringLiteral("Name %1"), QStringLiteral("%1 und %2"));
  localizer->SetLanguage(QStringLiteral("Deutsch"));

  EXPECT_EQ(Localize(QStringLiteral("%1 rows affected, %2 total"), 3, 10), QStringLiteral("10 insgesamt, 3 geändert"));
  // A marker missing from the translation drops its argument; an extra marker stays as it is.
  EXPECT_EQ(Localize(QStringLiteral("File %1"), QStringLiteral("a.db")), QStringLiteral("Datei"));
  EXPECT_EQ(Localize(QStringLiteral("Name %1"), "x"), QStringLiteral("x und %2"));
  // An argument's own markers are not filled again.
  EXPECT_EQ(Localize(QStringLiteral("%1 rows affected, %2 total"), QStringLiteral("%2"), QStringLiteral("b")),
            QStringLiteral("b insgesamt, %2 geändert"));
}

TEST_F(LocalizationTest, MarkersPerTextAreCapped) {
  const auto markers = [](int count) {
    QString text;
    for (int i = 0; i < count; ++i)
      text += QStringLiteral("%1");
    return text;
  };
  TLocalizer* localizer = Localizer();
  // Exactly the cap is still accepted; one marker more is refused below.
  localizer->RegisterText(QStringLiteral("Deutsch"), QStringLiteral("At the cap"), markers(TLocalizer::MaxTextMarkers));
  // %L1 counts as a marker, as the refused text below shows. With the cap less two plain ones it
  // makes one below the cap, so %% and %x cannot both count, or the sum would be one over.
  localizer->RegisterText(QStringLiteral("Deutsch"), QStringLiteral("Escapes"),
                          QStringLiteral("100%% %L1 %x") + markers(TLocalizer::MaxTextMarkers - 2));
  try {
    localizer->RegisterText(QStringLiteral("Deutsch"), QStringLiteral("Over the cap"),
                            QStringLiteral("%L1") + markers(TLocalizer::MaxTextMarkers));
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Too many markers in text: Over the cap Deutsch"));
  }
  // The refused text leaves no entry behind.
  EXPECT_EQ(localizer->Dictionary().size(), 2u);

  // A language file line of half a million markers is reported and skipped; loading goes on.
  WriteLng(QStringLiteral("de.lng"), QStringLiteral("Language=Deutsch\nTextID=Name %1\nText=") + markers(500000) +
                                         QStringLiteral("\nTextID=Open\nText=Auf\n"));
  GWarnings.clear();
  const QtMessageHandler previous = qInstallMessageHandler(CollectWarnings);
  auto restore = ScopeExit([&] { qInstallMessageHandler(previous); });
  localizer->LoadLanguages();
  localizer->SetLanguage(QStringLiteral("Deutsch"));
  // The identity is put in capitals before its markers are filled, so the argument abc keeps its
  // case.
  EXPECT_EQ(Localize(QStringLiteral("Name %1"), QStringLiteral("abc")), QStringLiteral("###NAME abc###"));
  EXPECT_EQ(Localize(QStringLiteral("Open")), QStringLiteral("Auf"));
  ASSERT_EQ(GWarnings.size(), 1);
  // On failure the output is cut to 200 characters, as the text concerned is a million characters
  // long.
  EXPECT_TRUE(GWarnings[0].startsWith(QStringLiteral("Too many markers in text: Name %1 Deutsch")))
      << GWarnings[0].left(200).toStdString();
}

TEST_F(LocalizationTest, QtTranslatesThroughTheLocalizerButKeepsItsOwnTexts) {
  Localizer()->RegisterText(QStringLiteral("Deutsch"), QStringLiteral("Main Menu"), QStringLiteral("Hauptmenü"));
  // Registered on purpose: without the exception for Qt's own contexts, shortcuts would read
  // Strg+S.
  Localizer()->RegisterText(QStringLiteral("Deutsch"), QStringLiteral("Ctrl"), QStringLiteral("Strg"));
  Localizer()->SetLanguage(QStringLiteral("Deutsch"));

  EXPECT_EQ(QCoreApplication::translate("TMainView", "Main Menu"), QStringLiteral("Hauptmenü"));
  EXPECT_EQ(QCoreApplication::translate("TMainView", "Nowhere"), QStringLiteral("###NOWHERE###"));
  // Qt looks up modifier names under the context QShortcut. That context bypasses the dictionary,
  // while TMainView goes through it.
  EXPECT_EQ(QCoreApplication::translate("QShortcut", "Ctrl"), QStringLiteral("Ctrl"));
  EXPECT_EQ(QKeySequence(Qt::CTRL | Qt::Key_S).toString(QKeySequence::NativeText), QStringLiteral("Ctrl+S"));

  // Once the module is stopped, Localize and Qt's translate both give the text back unchanged,
  // without marks, although Deutsch was current.
  LocalizationModuleStop();
  EXPECT_EQ(Localize(QStringLiteral("Main Menu")), QStringLiteral("Main Menu"));
  EXPECT_EQ(QCoreApplication::translate("TMainView", "Main Menu"), QStringLiteral("Main Menu"));
  // Started again so that TearDown finds a running module to stop.
  LocalizationModuleStart();
}
