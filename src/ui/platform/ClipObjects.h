#pragma once
// The names of copied schema objects (tables, views, virtual tables) and the alias of their database,
// carried through the clipboard as component text under a private MIME type.
//
//   TClipObjects objects;
//   objects.SetDatabaseAlias(QStringLiteral("main"));
//   objects.SetItems({QStringLiteral("users"), QStringLiteral("orders")});
//   CopyClipObjectsToClipboard(objects);
//   ...
//   if (std::unique_ptr<TClipObjects> pasted = PasteClipObjectsFromClipboard()) { ... }
//
// The text form is the one of form files:
//
//   object TClipObjects
//     DatabaseAlias = 'main'
//     Items.Strings = (
//       'users'
//       'it''s'#13#10'x')
//   end
//
// Reading accepts only that class: text under the private type that names any other class, or that
// is not such a text, is refused with EReadError, never turned into an object of another class.

#include "SysUtils.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

// Component text that cannot be read.
class EReadError : public Exception {
public:
  using Exception::Exception;
};

class TClipObjects : public QObject {
  Q_OBJECT
  Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
  Q_PROPERTY(QString DatabaseAlias READ DatabaseAlias WRITE SetDatabaseAlias)

public:
  Q_INVOKABLE explicit TClipObjects(QObject* AOwner = nullptr) : QObject(AOwner) {}

  const QStringList& Items() const { return FItems; }
  void SetItems(const QStringList& Value) { FItems = Value; }
  QString DatabaseAlias() const { return FDatabaseAlias; }
  void SetDatabaseAlias(const QString& Value) { FDatabaseAlias = Value; }

private:
  QStringList FItems;
  QString FDatabaseAlias;
};

// The private format of copied schema objects and its MIME type; 0 and empty until the module has started.
uint ClipObjectsClipboardFormat();
QString ClipObjectsMimeType();
// Registers the format and the class; runs once however often it is called.
void ClipObjectsModuleStart();

// The component text of Objects, as UTF-8 bytes.
QByteArray ClipObjectsToTextBytes(const TClipObjects& Objects);
// A new object read from its component text; null for no bytes. Raises EReadError for text that is
// not the text of a TClipObjects.
std::unique_ptr<TClipObjects> TextBytesToClipObjects(const QByteArray& Bytes);

// Puts the component text on the clipboard under the private type, replacing its contents.
void CopyClipObjectsToClipboard(const TClipObjects& Objects);
// Whether the clipboard holds data under the private type.
bool ClipboardHasClipObjects();
// The object on the clipboard; null when the clipboard has nothing under the private type. Raises
// EReadError when what it has there is not a TClipObjects.
std::unique_ptr<TClipObjects> PasteClipObjectsFromClipboard();
