/*
 * Declares the start-up keys as a Qt interface, so that a reader can fetch and change them through
 * the service registry without knowing the settings class behind them.
 */
#pragma once
// The settings the main view model reads when the program starts.

#include "System.Services.h"

#include <QStringList>
#include <memory>

class IQuenlorStartupSettings {
public:
  virtual ~IQuenlorStartupSettings() = default;
  virtual bool SingleInstance() const = 0;
  virtual void SetSingleInstance(bool Value) = 0;
  virtual void SetSQLFiles(const QStringList& Value) = 0;
  virtual QStringList SQLFiles() const = 0;
  virtual QString ScriptLanguage() const = 0;
  virtual void SetScriptLanguage(const QString& Value) = 0;
  virtual QString ScriptFile() const = 0;
  virtual void SetScriptFile(const QString& Value) = 0;
};
// Gives the interface the identity by which qobject_cast finds it on a QObject.
Q_DECLARE_INTERFACE(IQuenlorStartupSettings, "{17D3A984-AAD1-4060-BF5E-6CFC7C501BBD}")

inline std::shared_ptr<IQuenlorStartupSettings> GetStartupSettings() { return GetService<IQuenlorStartupSettings>(); }
