#include "System.Services.h"

#include "System.Abort.h"

#include <QtGlobal>
#include <unordered_map>
#include <vector>

namespace {

std::vector<std::unique_ptr<TServiceFactory>>& Factories() {
  static std::vector<std::unique_ptr<TServiceFactory>> factories;
  return factories;
}

std::unordered_map<std::type_index, ServicesDetail::TServing>& Servings() {
  static std::unordered_map<std::type_index, ServicesDetail::TServing> servings;
  return servings;
}

TExceptionHandler& ExceptionHandler() {
  static TExceptionHandler handler;
  return handler;
}

void ShowException(std::exception_ptr E) { qCritical("%s", qUtf8Printable(ExceptionMessage(E))); }

} // namespace

const ServicesDetail::TServing* ServicesDetail::Find(const std::type_index& Interface) {
  const auto found = Servings().find(Interface);
  return found == Servings().end() ? nullptr : &found->second;
}

void ServicesDetail::RaiseNotFound(const char* IID) {
  throw Exception(QStringLiteral("Service factory not found for ") + QString::fromLatin1(IID));
}

void RegisterServiceFactory(std::unique_ptr<TServiceFactory> Factory) {
  Assert(Factory != nullptr);
  for (const TServiceFactory::TServedInterface& served : Factory->ServedInterfaces())
    Servings().try_emplace(served.Type, ServicesDetail::TServing{Factory.get(), served.FromService});
  Factories().push_back(std::move(Factory));
}

void SetExceptionHandler(TExceptionHandler Handler) { ExceptionHandler() = std::move(Handler); }

void HandleException() {
  const std::exception_ptr current = std::current_exception();
  if (!current)
    return;
  try {
    std::rethrow_exception(current);
  } catch (const EAbort&) {
    return;
  } catch (...) {
  }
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

