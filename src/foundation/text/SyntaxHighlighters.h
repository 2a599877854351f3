#pragma once
// The colour schemes of the code editors' highlighters as the settings keep them. A scheme is a whole
// highlighter object (a descendant of TDroqSyntaxHighlighter, registered by name): its attributes give
// each token kind a foreground, a background and a font style. The editor supplies the scheme classes
// and the default set; the settings store, copy and compare the list.
//
// A scheme's key is its language name and its darkness (the background of its space attribute), so a
// light and a dark variant of one language live side by side: "SQL" and "SQL Dark".

#include "Graphics.h"
#include "System.Collections.h"
#include "System.Events.h"
#include "System.JSON.Serializer.h"

#include <QList>
#include <QObject>
#include <functional>

// A colour that is not set: the painter takes the editor's own.
inline constexpr TColor cHighlighterNoColor = 0x1FFFFFFF;

// How one kind of token is painted. Colours are stored numbers (0x00BBGGRR, or a system colour that
// is resolved when painted).
class THighlighterAttributes : public QObject {
  Q_OBJECT
  Q_CLASSINFO("StoredClassName", "TSynHighlighterAttributes")
  Q_PROPERTY(int Background READ Background WRITE SetBackground)
  Q_PROPERTY(int Foreground READ Foreground WRITE SetForeground)
  Q_PROPERTY(TFont::TFontStyles Style READ Style WRITE SetStyle)

public:
  Q_INVOKABLE explicit THighlighterAttributes(QObject* parent = nullptr) : QObject(parent) {}
  THighlighterAttributes(const QString& Name, const QString& FriendlyName, QObject* parent = nullptr)
      : QObject(parent), FName(Name), FFriendlyName(FriendlyName) {}

  // The storage name: attributes of two highlighters are matched by it.
  QString Name() const { return FName; }
  QString FriendlyName() const { return FFriendlyName; }
  TColor Background() const { return FBackground; }
  void SetBackground(TColor Value) { FBackground = Value; }
  TColor Foreground() const { return FForeground; }
  void SetForeground(TColor Value) { FForeground = Value; }
  TFont::TFontStyles Style() const { return FStyle; }
  void SetStyle(TFont::TFontStyles Value) { FStyle = Value; }
  void Assign(const THighlighterAttributes* Source);

private:
  QString FName;
  QString FFriendlyName;
  TColor FBackground = cHighlighterNoColor;
  TColor FForeground = cHighlighterNoColor;
  TFont::TFontStyles FStyle;
};

// Base of the editor's highlighters: the attributes, in the order they were made.
class TDroqSyntaxHighlighter : public QObject {
  Q_OBJECT

public:
  Q_INVOKABLE explicit TDroqSyntaxHighlighter(QObject* parent = nullptr) : QObject(parent) {}

  const QList<THighlighterAttributes*>& Attributes() const { return FAttributes; }
  // Empty for a highlighter of no language.
  virtual QString GetLanguageName() const { return QString(); }
  // 0 comment, 1 identifier, 2 reserved word, 3 string, 4 space (the background), 5 symbol; none else.
  virtual THighlighterAttributes* GetDefaultAttribute(int Index) const;
  // Colours and styles of Source's attributes, matched by storage name.
  virtual void Assign(const TDroqSyntaxHighlighter* Source);

signals:
  // Colours or styles changed through the routines below: editors take them.
  void AttributesChanged();

protected:
  THighlighterAttributes* AddAttribute(const QString& Name, const QString& FriendlyName, TFont::TFontStyles Style);

private:
  QList<THighlighterAttributes*> FAttributes;
};

class TDroqSyntaxHighlighterList : public TDroqObjectList<TDroqSyntaxHighlighter>, public IJSONObjectSerializer {
  Q_OBJECT
  Q_INTERFACES(IJSONObjectSerializer)

public:
  Q_INVOKABLE TDroqSyntaxHighlighterList() = default;

  // Replaces the items by deep copies of Source's, then fires OnChange.
  void Assign(const TDroqSyntaxHighlighterList* Source);
  // Assign from a list source; then OnChange (a list source fires it twice).
  void CopyProperties(const QObject* Source) override;
  // The first scheme of the language (letter case aside) and darkness; none otherwise.
  TDroqSyntaxHighlighter* Find(const QString& LanguageName, bool Dark) const;
  // The first scheme of that display name ("SQL", "SQL Dark"), letter case aside.
  TDroqSyntaxHighlighter* Find(const QString& SchemeName) const;
  // Empties the list and adds the editor's default schemes; no OnChange.
  void SetDefaultHighlighters();

  // {"Type": class name, "Items": [object form of each scheme]}.
  TJSONObject ToJSON() const override;
  // "Type" must name this class (letter case aside), else nothing changes. A scheme of a class this
  // build has no highlighter for is skipped and logged; the others are read. Then OnChange fires.
  void FromJSON(const TJSONObject& Value) override;

signals:
  // The schemes were replaced: editors showing them paint again (views bind it by name).
  void OnChange(QObject* Sender);
};

// Every attribute's background becomes Color, its foreground white on a dark colour, else black.
void SetHighlighterColors(TDroqSyntaxHighlighter* Highlighter, TColor Color);
// Every attribute's background becomes Color.
void SetHighlighterBackground(TDroqSyntaxHighlighter* Highlighter, TColor Color);
bool IsDarkScheme(const TDroqSyntaxHighlighter* Highlighter);
// The language name, with " Dark" for a dark scheme.
QString GetSchemeName(const TDroqSyntaxHighlighter* Highlighter);
// Target (of Source's class or a descendant, else "Cannot copy X to Y") takes Source's published
// properties; objects they refer to are copied member by member, never shared.
void CopyHighlighterProperties(const TDroqSyntaxHighlighter* Source, TDroqSyntaxHighlighter* Target);
// Colours of Color, then the shared scheme of that darkness with Color under every token.
void ApplyBackgroundToHighlighter(TDroqSyntaxHighlighter* Highlighter, TColor Color);

// The editor installs how the default schemes are made.
void SetDefaultHighlightersProc(std::function<void(TDroqSyntaxHighlighterList&)> Proc);

// The editors' one shared list of schemes (made on first use).
TDroqSyntaxHighlighterList* SharedHighlighters();
