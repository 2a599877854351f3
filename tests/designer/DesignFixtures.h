#pragma once
// The Design tab's view models over a real file, without the window: a database made from a script
// and opened as the program opens it, the design view model with its three designers on its schema,
// and an edited copy of a stored object handed to the designer that shows it, as the design view
// hands it. The services a test registers in SetUp go with its scope.

#include "DesignViewModel.h"
#include "SQLite3.Metadata.Items.h"
#include "SchemaFileFixture.h"
#include "ServiceScope.h"
#include "System.Rtti.h"

#include <QObject>
#include <memory>
#include <type_traits>

// A column added to an edited table as the column form adds it.
inline TSQLiteFieldInfo* AddField(TSQLiteTableInfo* Table, const QString& Name, const QString& Default = {}) {
  auto field = std::make_unique<TSQLiteFieldInfo>();
  field->SetFieldName(Name);
  field->SetDefaultValue(Default);
  TSQLiteFieldInfo* result = field.get();
  Table->Fields()->Add(field.release());
  return result;
}

class DesignTest : public SchemaFileTest {
protected:
  void Reopen(const QString& FileName) override {
    SchemaFileTest::Reopen(FileName);
    Design = std::make_unique<TQuenlorDesignViewModel>();
    for (TQuenlorObjectDesignViewModel* designer :
         {static_cast<TQuenlorObjectDesignViewModel*>(Design->TableDesignViewModel()),
          static_cast<TQuenlorObjectDesignViewModel*>(Design->ViewDesignViewModel()),
          static_cast<TQuenlorObjectDesignViewModel*>(Design->VirtualTableDesignViewModel())})
      designer->SetCurrentMetadata(Model.get());
  }

  void Close() override {
    Design.reset();
    Target.reset();
    SchemaFileTest::Close();
  }

  // The design view's part: the selected item, then an edited copy handed to the visible designer.
  template <class T> T* Edit(const QString& Name) {
    TMetadataBaseItem* item = Item(Name);
    EXPECT_NE(item, nullptr) << qPrintable(Name);
    Design->SetSourceObject(item);
    Target.reset(CloneObject(item).release());
    T* copy = qobject_cast<T*>(Target.get());
    if constexpr (std::is_same_v<T, TSQLiteTableInfo>)
      Design->TableDesignViewModel()->SetTarget(copy);
    else if constexpr (std::is_same_v<T, TSQLiteViewInfo>)
      Design->ViewDesignViewModel()->SetTarget(copy);
    else
      Design->VirtualTableDesignViewModel()->SetTarget(copy);
    return copy;
  }

  TServiceScope Services;
  std::unique_ptr<TQuenlorDesignViewModel> Design;
  std::unique_ptr<QObject> Target;
};
