#pragma once
// Addresses in text values. They come from cell data, so only the web and mail schemes open without
// asking: any other scheme could start a program.

#include <QString>

class QPlainTextEdit;
class QTextEdit;

// The address that contains the character at Position of Line, empty when none; an address is a
// scheme, ":" and what follows up to a space, an angle bracket or a quote (closing punctuation dropped).
QString LinkAt(const QString& Line, int Position);
// Whether an address of this scheme opens without asking: http, https and mailto.
bool IsTrustedLinkScheme(const QString& Url);
// Opens the address, after the user confirmed it when its scheme is not a trusted one.
void OpenValueLink(const QString& Url);
// A left click (not a drag) on an address in the text control opens it as OpenValueLink does.
void OpenLinksOnClick(QTextEdit* Edit);
void OpenLinksOnClick(QPlainTextEdit* Edit);
