#pragma once
// What data-aware controls need of a data set: a data source that names the data set (and whether an
// edit puts it into edit state by itself), and a field link that tells a control when to show its
// field's value again and writes what the control holds, the one write path of every data-aware
// control.

#include "DataSet.h"
#include "System.Events.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QFocusEvent;
class QWidget;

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

  // Writes what the control holds into the field: Write is given the field and stores the value.
  // The data set is put into edit state first; that shows the stored value again, so no DataChange
  // reaches the control while the link writes, and the control keeps what the user did on screen.
  // When the field takes no value now (read-only, AutoEdit off), or anything but a conversion fails,
  // DataChange tells the control to show the stored value again (the error goes on). A value the
  // field does not take yet (EConvertError: a lone "-" on the way to a number, a date half typed)
  // stays in the control unwritten and pending: Write runs again when the control is left (Left)
  // and before the record is posted, where its error stops the post. Answers whether it was written.
  using TWriter = std::function<void(TField*)>;
  bool WriteValue(TWriter Write);
  // The control holds a value its field has not taken yet.
  bool Pending() const { return static_cast<bool>(FPending); }
  // Writes a pending value now; the field's error is raised.
  void WritePending();
  // Called by a control that lost the focus. Left for another field by the user, its pending value
  // must be a value now: a refusal is shown and the focus goes back to the control. A button (OK,
  // Cancel, the navigator) decides itself: a post writes it, a cancel drops it.
  void Left(QWidget* Control, QFocusEvent* Event);
  // Called before the record is posted, after a pending value was written. Called directly: its error
  // stops the post.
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

  void ShowStored();

  QPointer<TDataSource> FDataSource;
  QString FFieldName;
  bool FWriting = false;
  TWriter FPending;
};

// What a data-aware control of one field offers its owner (the data source, the field's name, the
// link), all held by its field link. A control derives from its widget class first and from this.
class TFieldLinkedControl {
public:
  TDataSource* DataSource() const { return FLink.DataSource(); }
  void SetDataSource(TDataSource* Value) { FLink.SetDataSource(Value); }
  QString DataField() const { return FLink.FieldName(); }
  void SetDataField(const QString& Value) { FLink.SetFieldName(Value); }
  TFieldDataLink* DataBinding() { return &FLink; }

protected:
  TFieldDataLink FLink;
};
