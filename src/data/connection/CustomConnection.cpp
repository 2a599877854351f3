/*
 * Switches a connection between open and closed and tells its clients. SetConnected frames the
 * virtual DoConnect and DoDisconnect with events, while SendConnectEvent walks the one list that
 * both RegisterClient overloads fill through AddClient. Data sets are told apart in it by a
 * non-null DataSet.
 */
#include "CustomConnection.h"

#include "SysUtils.h"

#include <algorithm>

TCustomConnection::TCustomConnection(QObject* owner) : QObject(owner) {}

TCustomConnection::~TCustomConnection() = default;

// A derived class has to override this: with a constant false, SetConnected(false) would do
// nothing and SetConnected(true) would connect again each time.
bool TCustomConnection::GetConnected() const { return false; }

void TCustomConnection::SetConnected(bool value) {
  if (value == GetConnected())
    return;
  if (value) {
    FBeforeConnect.Call(this);
    DoConnect();
    SendConnectEvent(true);
    FAfterConnect.Call(this);
  } else {
    emit BeforeDisconnect(this);
    SendConnectEvent(false);
    DoDisconnect();
    emit AfterDisconnect(this);
  }
}

void TCustomConnection::AddClient(const void* Client, TDataSet* DataSet, TConnectChangeEvent Event) {
  for (TClient& client : FClients)
    if (client.Client == Client) {
      // Updating in place keeps the client's position, and so its turn in SendConnectEvent.
      client.DataSet = DataSet;
      client.Event = std::move(Event);
      return;
    }
  FClients.push_back({Client, DataSet, std::move(Event)});
}

void TCustomConnection::RegisterClient(const void* Client, TConnectChangeEvent Event) {
  AddClient(Client, nullptr, std::move(Event));
}

void TCustomConnection::RegisterClient(TDataSet* DataSet, TConnectChangeEvent Event) {
  AddClient(DataSet, DataSet, std::move(Event));
}

void TCustomConnection::UnRegisterClient(const void* Client) {
  std::erase_if(FClients, [Client](const TClient& client) { return client.Client == Client; });
}

int TCustomConnection::GetDataSetCount() const {
  return static_cast<int>(std::count_if(FClients.begin(), FClients.end(), [](const TClient& c) { return c.DataSet; }));
}

TDataSet* TCustomConnection::GetDataSet(int Index) const {
  // Counts data sets only: after a plain client and data sets A and B, Index 1 gives B.
  int at = 0;
  for (const TClient& client : FClients)
    if (client.DataSet && at++ == Index)
      return client.DataSet;
  throw ERangeError(QStringLiteral("List index out of bounds (%1)").arg(Index));
}

void TCustomConnection::SendConnectEvent(bool Connecting) {
  // A client may unregister itself (or another) while it is told.
  const std::vector<TClient> clients = FClients;
  for (const TClient& client : clients) {
    // Checked again before each call, since an earlier handler may have removed this client from
    // the live list.
    const bool stillThere =
        std::any_of(FClients.begin(), FClients.end(), [&](const TClient& c) { return c.Client == client.Client; });
    if (stillThere && client.Event)
      client.Event(this, Connecting);
  }
}
