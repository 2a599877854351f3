#pragma once
// Overwriting secrets (keys, statements that carry them) before their memory is let go. Qt's
// containers share buffers on copy: a buffer is overwritten only when the container alone holds it,
// since a shared one belongs to the other holders too; either way the container ends empty.

#include <QByteArray>
#include <QString>

#include <cstring>

inline void WipeBytes(QByteArray& bytes) {
  if (!bytes.isEmpty() && bytes.isDetached())
    explicit_bzero(bytes.data(), static_cast<size_t>(bytes.size()));
  bytes = QByteArray();
}

inline void WipeText(QString& text) {
  if (!text.isEmpty() && text.isDetached())
    explicit_bzero(text.data(), static_cast<size_t>(text.size()) * sizeof(QChar));
  text = QString();
}
