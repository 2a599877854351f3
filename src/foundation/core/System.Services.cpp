#include "System.Services.h"

#include <QtGlobal>
#include <vector>

namespace {

std::vector<std::unique_ptr<TServiceFactory>>& Factories() {
  static std::vector<std::unique_ptr<TServiceFactory>> factories;
  return factories;
}

TExceptionHandler& ExceptionHandler() {
  static TExceptionHandler handler;
  return handler;
}

void ShowException(std::exception_ptr E) { qCritical("%s", qUtf8Printable(ExceptionMessage(E))); }

} // namespace

qsizetype ServicesDetail::FactoryCount() { return static_cast<qsizetype>(Factories().size()); }

const TServiceFactory& ServicesDetail::Factory(qsizetype Index) { return *Factories()[static_cast<size_t>(Index)]; }

void ServicesDetail::RaiseNotFound(const char* IID) {
  throw Exception(QStringLiteral("Service factory not found for ") + QString::fromLatin1(IID));
}

void RegisterServiceFactory(std::unique_ptr<TServiceFactory> Factory) {
  Assert(Factory != nullptr);
  Factories().push_back(std::move(Factory));
}

void SetExceptionHandler(TExceptionHandler Handler) { ExceptionHandler() = std::move(Handler); }

void HandleException() {
  const std::exception_ptr current = std::current_exception();
  if (!current)
    return;
  const TExceptionHandler handler = ExceptionHandler();
  if (!handler) {
    ShowException(current);
    return;
  }
  try {
    handler(current);
  } catch (...) {
    // The handler itself failed: show both rather than let either escape a destructor.
    ShowException(current);
    ShowException(std::current_exception());
  }
}

