#pragma once
// Components as the bytes of their text form (the form files' text, see ClipObjects.h). The only
// component the program carries is TClipObjects; reading names the class it expects, and text that
// names any other class is refused with EReadError, never turned into an object.

#include "ClipObjects.h"

#include <QByteArray>
#include <memory>

QByteArray ComponentToTextBytes(const TClipObjects& Component);
// Null for no bytes.
std::unique_ptr<TClipObjects> TextBytesToComponent(const QByteArray& Bytes);
// Reads the text into Instance (unchanged for no bytes).
void TextBytesToComponent(const QByteArray& Bytes, TClipObjects& Instance);
