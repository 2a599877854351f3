#pragma once
// What data-aware controls need of a data set: a data source that names the data set (and whether an
// edit puts it into edit state by itself), and a field link that tells a control when to show its
// field's value again and lets it write one.

#include "DataSet.h"
#include "System.Events.h"

#include <QObject>
#include <QPointer>
#include <memory>

class TDataSource : public QObject {
  Q_OBJECT

public:
  explicit TDataSource(QObject* Parent = nullptr);
  ~TDataSource() override;

  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* Value);
  // An edit in a control puts a browsing data set into edit state (true by default).
  bool AutoEdit() const { return FAutoEdit; }
  void SetAutoEdit(bool Value) { FAutoEdit = Value; }

signals:
  void DataSetChanged();
  // The data set's state changed (opened, closed, edit, insert, browse), or the source got another
  // data set.
  void StateChange();

private:
  class TStateLink;
  TDataSet* FDataSet = nullptr;
  bool FAutoEdit = true;
  std::unique_ptr<TStateLink> FStateLink;
};

class TFieldDataLink : public QObject, public TDataLink {
  Q_OBJECT

public:
  explicit TFieldDataLink(QObject* Parent = nullptr) : QObject(Parent) {}
  ~TFieldDataLink() override;

  TDataSource* DataSource() const { return FDataSource.data(); }
  void SetDataSource(TDataSource* Value);
  QString FieldName() const { return FFieldName; }
  void SetFieldName(const QString& Value);
  // The field of the open data set, or null.
  TField* Field() const;
  bool Active() const;
  // Whether the field takes a value now or can after Edit.
  bool CanModify() const;
  // Puts the data set into edit state when it browses and the source allows it; answers whether the
  // field can take a value now.
  bool Edit();
  // Called before the record is posted, to write what the control holds but has not written yet (a
  // partial number is kept in the box until then). Called directly: its error stops the post.
  TNotifyEvent OnUpdateData;

signals:
  // The value to show may have changed (another record, another value, opened or closed).
  void DataChange();
  // The data set's state changed.
  void StateChange();

protected:
  void DataEvent(TDataEvent Event, qintptr Info) override;
  void DataSetDestroyed() override;

private:
  void Relink();

  QPointer<TDataSource> FDataSource;
  QString FFieldName;
};
