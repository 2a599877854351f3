#pragma once
// The process-wide list of SQL keywords of the engine in use. It holds the built-in words until an
// engine library that publishes its own keyword list is loaded, and gets them back when that library
// is released.

#include <QString>
#include <QStringList>

// A sorted list of words, compared without regard to letter case; adding a word that is already
// present does nothing.
class TKeywordList {
public:
  void Clear() { FItems.clear(); }
  void Add(const QString& word);
  // Bisects the list; Index receives the word's position, or where it would go.
  bool Find(const QString& word, int* index = nullptr) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  const QString& operator[](int index) const { return FItems.at(index); }
  const QStringList& Strings() const { return FItems; }
  // The words joined by commas, in list order.
  QString CommaText() const;
  // Replaces the contents by the comma-separated words of Text.
  void SetCommaText(const QString& text);

private:
  QStringList FItems;
};

// The built-in keywords: upper case, alphabetical, comma-separated, no blanks.
extern const char DefaultSQLiteKeywords[];

// The shared list (created and filled with the built-in words on first use or at module start).
TKeywordList& SQLiteKeywords();

// Puts the built-in words back into the shared list.
void ResetKeywords();

// Whether Word is an entry of the shared list, letter case aside.
bool IsKeyword(const QString& word);

void SQLiteKeywordsModuleStart();
void SQLiteKeywordsModuleStop();
