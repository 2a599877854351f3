#pragma once
// The connection component of the data-set framework: a connected state that changes through
// DoConnect/DoDisconnect, framed by the before/after events, and the clients (data sets and other
// users) that hear of every change.
//
// Order when connecting: BeforeConnect, DoConnect, clients, AfterConnect. When disconnecting:
// BeforeDisconnect, clients, DoDisconnect, AfterDisconnect.
//
// The connect events are observer lists called directly: a handler's failure returns to the caller
// of Open, so a BeforeConnect handler refuses the open by raising (nothing is opened), and a failing
// AfterConnect handler fails the open of a connection that stays open. A disconnect goes on whatever
// its handlers do: the disconnect events are signals, and their slots run inside RunFromSignal.

#include "System.Events.h"

#include <QObject>
#include <functional>
#include <vector>

class TDataSet;
class TCustomConnection;

// Told with Connecting true after the connection opened, false before it closes.
using TConnectChangeEvent = std::function<void(TCustomConnection* Sender, bool Connecting)>;

class TCustomConnection : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool Connected READ GetConnected WRITE SetConnected)
  Q_PROPERTY(bool LoginPrompt READ GetLoginPrompt WRITE SetLoginPrompt)

public:
  explicit TCustomConnection(QObject* owner = nullptr);
  ~TCustomConnection() override;

  virtual bool GetConnected() const;
  // Connects (BeforeConnect, DoConnect, AfterConnect) or disconnects (BeforeDisconnect, DoDisconnect,
  // AfterDisconnect); nothing happens when the state is already the one asked for.
  virtual void SetConnected(bool value);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }

  bool GetLoginPrompt() const { return FLoginPrompt; }
  void SetLoginPrompt(bool value) { FLoginPrompt = value; }

  // A client is known by its address; registering it again replaces its event. Data sets registered
  // through the TDataSet overload are also listed by GetDataSet.
  void RegisterClient(const void* Client, TConnectChangeEvent Event = {});
  void RegisterClient(TDataSet* DataSet, TConnectChangeEvent Event = {});
  void UnRegisterClient(const void* Client);
  int GetDataSetCount() const;
  // Index from 0 among the registered data sets.
  TDataSet* GetDataSet(int Index) const;

  // Each handler is called with the connection.
  TMethodList<QObject*>& BeforeConnect() { return FBeforeConnect; }
  TMethodList<QObject*>& AfterConnect() { return FAfterConnect; }

signals:
  void BeforeDisconnect(QObject* Sender);
  void AfterDisconnect(QObject* Sender);

protected:
  virtual void DoConnect() {}
  virtual void DoDisconnect() {}
  void SendConnectEvent(bool Connecting);

private:
  struct TClient {
    const void* Client;
    TDataSet* DataSet;
    TConnectChangeEvent Event;
  };
  void AddClient(const void* Client, TDataSet* DataSet, TConnectChangeEvent Event);

  bool FLoginPrompt = false;
  std::vector<TClient> FClients;
  TMethodList<QObject*> FBeforeConnect;
  TMethodList<QObject*> FAfterConnect;
};
