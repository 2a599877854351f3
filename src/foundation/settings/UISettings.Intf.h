/*
 * Abstract access to the saved state of the main window, its tree and the wizard, kept apart from
 * the look of grids and editors. Callers fetch the shared object with GetAppUISettings and use
 * getter and setter pairs.
 */
#pragma once
// The settings of the main window, the schema tree and the data transfer wizard.

#include "System.Services.h"

#include <QStringList>
#include <memory>

class IQuenlorUISettings {
public:
  virtual ~IQuenlorUISettings() = default;
  // The list comes back by value, as do the other lists here: editing it changes nothing in the
  // settings until it is handed to the setter.
  virtual QStringList ExpandedNodes() const = 0;
  virtual void SetExpandedNodes(const QStringList& Value) = 0;
  virtual QString LookAndFeel() const = 0;
  virtual void SetLookAndFeel(const QString& Value) = 0;
  virtual bool ShowObjectDetails() const = 0;
  virtual void SetShowObjectDetails(bool Value) = 0;
  virtual bool ShowRecordCounts() const = 0;
  virtual void SetShowRecordCounts(bool Value) = 0;
  virtual bool GroupObjectsByType() const = 0;
  virtual void SetGroupObjectsByType(bool Value) = 0;
  virtual bool ShowSystemTables() const = 0;
  virtual void SetShowSystemTables(bool Value) = 0;
  virtual bool ShowShadowTables() const = 0;
  virtual void SetShowShadowTables(bool Value) = 0;
  virtual bool ShowConstraintNames() const = 0;
  virtual void SetShowConstraintNames(bool Value) = 0;
  virtual QStringList DataTransferWizardState() const = 0;
  virtual void SetDataTransferWizardState(const QStringList& Value) = 0;
  virtual QStringList HiddenToolbars() const = 0;
  virtual void SetHiddenToolbars(const QStringList& Value) = 0;
};
// The identifier differs from that of IUISettings, so one QObject can implement both and
// qobject_cast still tells them apart.
Q_DECLARE_INTERFACE(IQuenlorUISettings, "{71552478-CD31-4497-BDF7-A3CABB18F61B}")

inline std::shared_ptr<IQuenlorUISettings> GetAppUISettings() { return GetService<IQuenlorUISettings>(); }
