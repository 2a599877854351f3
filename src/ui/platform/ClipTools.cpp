/*
 * Keeps the table of clipboard formats and moves bytes between the program and the desktop
 * clipboard. A format number is translated to its MIME type on each read or write, so a format has
 * to be registered before bytes can be stored under it. Writes go either straight to the clipboard
 * or, while an uncommitted TClipboardSession is open, into the session's data, which GSession
 * makes reachable. The component functions add only the conversion between object and text.
 */
#include "ClipTools.h"

#include "ObjectPersist.h"
#include "SysUtils.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHash>
#include <QMimeData>

namespace {

struct TFormats {
  QHash<QString, uint> ByName;
  QHash<uint, QString> MimeTypes;
  // The reverse table exists to detect two names that lead to the same MIME type;
  // RegisterClipboardFormat fills all three tables together.
  QHash<QString, QString> NameOfMimeType;
};

// A local static is built on the first call, so the tables are ready however early a format is
// registered.
TFormats& Formats() {
  static TFormats formats;
  return formats;
}

// Lower-case letters and digits, every run of anything else one hyphen.
QString MimeTypeOf(const QString& Name) {
  // Non-ASCII letters count as separators too, so two names written wholly in such letters both
  // give "-" and clash on registration.
  QString slug;
  for (const QChar c : Name) {
    if (c.unicode() < 0x80 && c.isLetterOrNumber())
      slug += c.toLower();
    else if (!slug.endsWith(u'-'))
      slug += u'-';
  }
  return QStringLiteral("application/x-quenlor-plurn-") + slug;
}

uint GCSV = 0;
uint GCSVBinary = 0;
uint GCSVBinaryQuoted = 0;
uint GJSONDataSet = 0;

TClipboardSession* GSession = nullptr;

} // namespace

uint RegisterClipboardFormat(const QString& Name) {
  TFormats& formats = Formats();
  // Known names must be answered before the clash test, which would otherwise find the name's own
  // MIME type and refuse it.
  if (auto it = formats.ByName.find(Name); it != formats.ByName.end())
    return it.value();
  const QString mime = MimeTypeOf(Name);
  if (formats.NameOfMimeType.contains(mime))
    throw EArgumentException(
        QStringLiteral("Clipboard format \"%1\" clashes with \"%2\"").arg(Name, formats.NameOfMimeType.value(mime)));
  // Entries are not removed, so the count gives a fresh number each time: 0xC000 for the first
  // name, 0xC001 for the second. The base keeps them clear of 0 and cfText.
  const uint id = 0xC000u + uint(formats.ByName.size());
  formats.ByName.insert(Name, id);
  formats.MimeTypes.insert(id, mime);
  formats.NameOfMimeType.insert(mime, Name);
  return id;
}

QString ClipboardFormatMimeType(uint Format) {
  if (Format == cfText)
    return QStringLiteral("text/plain");
  return Formats().MimeTypes.value(Format);
}

bool ClipboardHasFormat(uint Format) {
  const QString mime = ClipboardFormatMimeType(Format);
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  return !mime.isEmpty() && data && data->hasFormat(mime);
}

uint CSVClipboardFormat() { return GCSV; }
uint CSVBinaryClipboardFormat() { return GCSVBinary; }
uint CSVBinaryQuotedClipboardFormat() { return GCSVBinaryQuoted; }
uint JSONDataSetClipboardFormat() { return GJSONDataSet; }

void ClipToolsModuleStart() {
  if (GCSV != 0)
    return;
  GCSV = RegisterClipboardFormat(QStringLiteral("CSV"));
  GCSVBinary = RegisterClipboardFormat(QStringLiteral("CSV BINARY"));
  GCSVBinaryQuoted = RegisterClipboardFormat(QStringLiteral("CSV BINARY QUOTED"));
  GJSONDataSet = RegisterClipboardFormat(QStringLiteral("JSON DATASET"));
}

TClipboardSession::TClipboardSession() : FData(std::make_unique<QMimeData>()) {
  Assert(GSession == nullptr, QStringLiteral("Clipboard session already open"));
  GSession = this;
}

TClipboardSession::~TClipboardSession() { GSession = nullptr; }

void TClipboardSession::Commit() {
  Assert(FData != nullptr, QStringLiteral("Clipboard session already committed"));
  // The clipboard takes ownership of the data, hence release. FData is null from here on, which
  // marks the session as committed.
  QGuiApplication::clipboard()->setMimeData(FData.release());
}

void SetClipboardBytes(uint Format, const QByteArray& Bytes) {
  const QString mime = ClipboardFormatMimeType(Format);
  Assert(!mime.isEmpty(), QStringLiteral("Clipboard format %1 not registered").arg(Format));
  // After Commit the session may still be alive but has no data, so a further call places its
  // bytes directly and replaces what was committed.
  if (GSession && GSession->FData) {
    GSession->FData->setData(mime, Bytes);
    return;
  }
  auto data = std::make_unique<QMimeData>();
  data->setData(mime, Bytes);
  QGuiApplication::clipboard()->setMimeData(data.release());
}

bool GetClipboardBytes(uint Format, QByteArray& Bytes) {
  Bytes.clear();
  if (!ClipboardHasFormat(Format))
    return false;
  Bytes = QGuiApplication::clipboard()->mimeData()->data(ClipboardFormatMimeType(Format));
  return true;
}

void CopyComponentToClipboard(uint Format, const TClipObjects& Component) {
  SetClipboardBytes(Format, ComponentToTextBytes(Component));
}

bool PasteComponentFromClipboard(uint Format, std::unique_ptr<TClipObjects>& Component) {
  QByteArray bytes;
  if (!GetClipboardBytes(Format, bytes))
    return false;
  // Reading comes before the assignment, so Component keeps its old object if the text raises an
  // error.
  Component = TextBytesToComponent(bytes);
  return true;
}
