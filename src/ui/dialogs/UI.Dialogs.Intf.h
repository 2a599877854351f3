#pragma once
// The option dialog service: a question answered by one of several buttons.
//
//   const int choice = GetOptionDialog()->GetOption(QStringLiteral("Pending changes"),
//       QStringLiteral("Apply pending changes?"), {"Apply", "Do not apply", "Cancel"}, 0, 2);
//
// The answer is the index of the clicked option; Esc (while there is a cancel button) and the close
// box give CancelAction. An index outside the options makes no default or cancel button.

#include "System.Services.h"

#include <QString>
#include <QStringList>
#include <memory>

class IOptionDialog {
public:
  virtual ~IOptionDialog() = default;
  virtual int GetOption(const QString& Caption, const QString& Prompt, const QStringList& Options, int DefaultAction,
                        int CancelAction) = 0;
};
Q_DECLARE_INTERFACE(IOptionDialog, "{8FC01EC9-D644-45AF-8DAD-968E0E7DF81E}")

// The service from the registry; "Service factory not found for ..." when its module has not started.
inline std::shared_ptr<IOptionDialog> GetOptionDialog() { return GetService<IOptionDialog>(); }
