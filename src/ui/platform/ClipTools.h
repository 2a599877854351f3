#pragma once
// The program's clipboard formats and the bytes under them. A format is a number registered by name;
// on the clipboard it travels as a private MIME type made from the name
// ("CSV BINARY" -> application/x-quenlor-plurn-csv-binary), so every process of the program agrees.
// cfText is the desktop's plain text (text/plain, UTF-8, no terminator).
//
// Several formats of one copy go on the clipboard together, once, at the end:
//
//   TClipboardSession session;                // collects instead of placing
//   SetClipboardBytes(cfText, tsv);
//   SetClipboardBytes(CSVClipboardFormat(), csv);
//   session.Commit();                         // without this (an error on the way) the clipboard is unchanged
//
// Outside a session SetClipboardBytes replaces the clipboard's contents with that one format.

#include "ClipObjects.h"

#include <QByteArray>
#include <QString>
#include <memory>

class QMimeData;

inline constexpr uint cfText = 1;

// A private format by name: the same name answers the same number; 0 never. Two names that would
// make the same MIME type (they differ only in case or punctuation) are refused with EArgumentException.
uint RegisterClipboardFormat(const QString& Name);
// The MIME type that carries the format on the clipboard; empty for an unknown number.
QString ClipboardFormatMimeType(uint Format);
bool ClipboardHasFormat(uint Format);

// The formats of copied rows, registered by ClipToolsModuleStart.
uint CSVClipboardFormat();
uint CSVBinaryClipboardFormat();
uint CSVBinaryQuotedClipboardFormat();
uint JSONDataSetClipboardFormat();
// Registers the four row formats; runs once however often it is called.
void ClipToolsModuleStart();

// Collects what SetClipboardBytes places while it lives; Commit puts it all on the clipboard at once.
// One session at a time; main thread only.
class TClipboardSession {
public:
  TClipboardSession();
  ~TClipboardSession();
  TClipboardSession(const TClipboardSession&) = delete;
  TClipboardSession& operator=(const TClipboardSession&) = delete;
  void Commit();

private:
  std::unique_ptr<QMimeData> FData;
  friend void SetClipboardBytes(uint Format, const QByteArray& Bytes);
};

void SetClipboardBytes(uint Format, const QByteArray& Bytes);
// False (and Bytes empty) when the clipboard lacks the format.
bool GetClipboardBytes(uint Format, QByteArray& Bytes);

// The component's text form under Format.
void CopyComponentToClipboard(uint Format, const TClipObjects& Component);
// False when the clipboard lacks the format, Component untouched; else true with the object read
// from its text (null for no bytes). Raises EReadError for text that is not a TClipObjects.
bool PasteComponentFromClipboard(uint Format, std::unique_ptr<TClipObjects>& Component);
