/*
 * Forwards component reading and writing to the clip-object text functions; the in-place reader
 * copies alias and items only when a component was read.
 */
#include "ObjectPersist.h"

QByteArray ComponentToTextBytes(const TClipObjects& Component) { return ClipObjectsToTextBytes(Component); }

std::unique_ptr<TClipObjects> TextBytesToComponent(const QByteArray& Bytes) { return TextBytesToClipObjects(Bytes); }

void TextBytesToComponent(const QByteArray& Bytes, TClipObjects& Instance) {
  if (const std::unique_ptr<TClipObjects> read = TextBytesToClipObjects(Bytes)) {
    Instance.SetDatabaseAlias(read->DatabaseAlias());
    Instance.SetItems(read->Items());
  }
}
