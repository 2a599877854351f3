/*
 * Frames each change of the connected state with before and after events; the base always reports
 * disconnected, so a subclass overrides GetConnected and the Do methods.
 */
#include "CustomConnection.h"

TCustomConnection::TCustomConnection(QObject* owner) : QObject(owner) {}

TCustomConnection::~TCustomConnection() = default;

bool TCustomConnection::GetConnected() const { return false; }

void TCustomConnection::SetConnected(bool value) {
  if (value == GetConnected())
    return;
  if (value) {
    emit BeforeConnect(this);
    DoConnect();
    emit AfterConnect(this);
  } else {
    emit BeforeDisconnect(this);
    DoDisconnect();
    emit AfterDisconnect(this);
  }
}
