#pragma once
// The connection component of the data-set framework: a connected state that changes through
// DoConnect/DoDisconnect, framed by the before/after events.

#include <QObject>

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

signals:
  void BeforeConnect(QObject* Sender);
  void AfterConnect(QObject* Sender);
  void BeforeDisconnect(QObject* Sender);
  void AfterDisconnect(QObject* Sender);

protected:
  virtual void DoConnect() {}
  virtual void DoDisconnect() {}

private:
  bool FLoginPrompt = false;
};
