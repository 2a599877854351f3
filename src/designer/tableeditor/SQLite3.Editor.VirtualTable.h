#pragma once
// The virtual-table editor: compares the stored virtual table (the source) with the copy the
// designer edits (the destination). Any change moves the old table aside under a free name, creates
// the new one and drops the old one; the script comes in two halves, and between them the apply
// copies the old rows into the new table through the positional ColumnMapping.
// See docs/change-scripts.md.

#include "SQLite3.Editor.Base.h"
#include "SQLite3.SQLGen.h"

#include <memory>

class TSQLiteVirtualTableEditor : public TSQLiteBaseEditor {
  Q_OBJECT
  Q_PROPERTY(TSQLiteVirtualTableInfo* DestTableInfo READ DestTableInfo WRITE SetDestTableInfo)
  Q_PROPERTY(TSQLiteVirtualTableInfo* SourceTableInfo READ SourceTableInfo WRITE SetSourceTableInfo)

public:
  Q_INVOKABLE explicit TSQLiteVirtualTableEditor(QObject* parent = nullptr);
  ~TSQLiteVirtualTableEditor() override;

  // One entry per source column: its name and the name of the destination column at the same
  // position (empty when the destination has fewer columns).
  TColumnMappingList* ColumnMapping() const { return FColumnMapping.get(); }

  TSQLiteVirtualTableInfo* DestTableInfo() const { return FDestTableInfo; }
  void SetDestTableInfo(TSQLiteVirtualTableInfo* Value);
  // Null while a new virtual table is designed.
  TSQLiteVirtualTableInfo* SourceTableInfo() const { return FSourceTableInfo; }
  void SetSourceTableInfo(TSQLiteVirtualTableInfo* Value);

  // The name, module or arguments differ (or there is no source).
  bool IsChanged() const;
  // The two halves as steps (the first ends with the CopyRows mark when there is an old table) and
  // the old table's temporary name, quoted and qualified (empty when there is none).
  void GetSplitScript(std::vector<TChangeStep>& First, std::vector<TChangeStep>& Second, QString& OldTableName);
  // The two halves as text entries.
  void GetSplitSQL(QStringList& First, QStringList& Second, QString& OldTableName);
  void GetSQL(QStringList& List) override;
  void UpdateChangeScript() override;
  void UpdateColumnMapping();

  // The comment line that stands for the copy in the script.
  static QString CopyRowsComment();

protected:
  void ForgetItem(QObject* Sender) override {
    ForgetIf(Sender, FSourceTableInfo);
    ForgetIf(Sender, FDestTableInfo);
  }

private:
  // DROP and CREATE of each trigger of Schema whose text names OldName, the CREATE naming NewName.
  std::vector<std::pair<QString, QString>> TriggersNaming(const QString& Schema, const QString& OldName,
                                                          const QString& NewName) const;

  std::unique_ptr<TColumnMappingList> FColumnMapping;
  TSQLiteVirtualTableInfo* FDestTableInfo = nullptr;
  TSQLiteVirtualTableInfo* FSourceTableInfo = nullptr;
};
