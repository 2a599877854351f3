#pragma once
// What the engine itself stores for a text under a declared type: the text goes in as a literal (a
// blob cast to text, so that any character, NUL too, is given exactly) into a column of that type in a
// database of its own, through a connection of its own, and comes back as "typeof:hex".

#include "TestSupport.h"

#include <QStringList>

class TEngineForms {
public:
  // The engine's forms of Texts in a column declared Type, in order.
  QStringList Texts(const QString& Type, const QStringList& Texts) const {
    QString sql = QStringLiteral("drop table if exists r; create table r(c %1);").arg(Type);
    for (const QString& text : Texts)
      sql += QStringLiteral("insert into r values (cast(x'%1' as text));")
                 .arg(QString::fromLatin1(Utf8(text).toHex()));
    sql += QStringLiteral("select typeof(c) || ':' || hex(c) from r order by rowid;");
    return FDatabase.Column(sql);
  }
  QString Text(const QString& Type, const QString& Text) const { return Texts(Type, {Text}).value(0); }

  // The UTF-8 of a text, a lone surrogate (which has none) as U+FFFD.
  static QByteArray Utf8(const QString& Text) {
    QString text = Text;
    for (qsizetype i = 0; i < text.size(); ++i) {
      if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        ++i;
      else if (text[i].isSurrogate())
        text[i] = QChar(0xFFFD);
    }
    return text.toUtf8();
  }

private:
  TTempDatabase FDatabase{QStringLiteral("engine.db")};
};
