#pragma once
// The field-mapping service: before rows are pasted into a grid, the user decides which pasted field
// goes into which field of the destination.

#include "System.Services.h"

#include <QStringList>

class TDataSet;

class IMapFields {
public:
  virtual ~IMapFields() = default;
  // Shows the pairing of the two data sets with Prompt as its description. On OK fills the lists as
  // parallel lists (the i-th source field goes into the i-th destination field) and answers true; on
  // Cancel empties both and answers false. The lists' contents on entry are not read.
  virtual bool DataMapFields(TDataSet* SourceDataSet, TDataSet* DestDataSet, QStringList& SourceFields,
                             QStringList& DestFields, const QString& Prompt) = 0;
};
Q_DECLARE_INTERFACE(IMapFields, "{93EE93E7-4874-41FA-9D6C-2FC0BF14BE38}")

// The registered service; raises the registry's error when no factory serves it.
inline std::shared_ptr<IMapFields> GetMapFieldsService() { return GetService<IMapFields>(); }
