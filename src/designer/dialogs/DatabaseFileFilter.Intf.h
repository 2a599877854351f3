#pragma once
// What the file dialogs of database files offer: the extension a new file gets and the filter of
// database files. The application shell serves it (it knows the program's file-type registration);
// dialogs of this layer and below reach it through the service registry.
//
//   const auto files = GetService<IDatabaseFileFilter>();
//   dialog->SetDefaultExt(files->GetDefaultDatabaseExtension());
//   dialog->SetFilter(files->BuildDatabaseFileFilter());

#include <QObject>
#include <QString>

class IDatabaseFileFilter {
public:
  virtual ~IDatabaseFileFilter() = default;
  // With its leading dot: ".db3".
  virtual QString GetDefaultDatabaseExtension() = 0;
  // In the file dialog service's form (UI.OpenDialog.Intf.h).
  virtual QString BuildDatabaseFileFilter() = 0;
};
Q_DECLARE_INTERFACE(IDatabaseFileFilter, "{6B1F0A52-3C47-4E0B-9D2A-8F4C1E7B5A90}")
