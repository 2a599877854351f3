#include "System.Services.h"
#include "System.ServicesMark.h"

#include "System.Abort.h"
#include "System.HeldReports.h"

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

// An interface keeps the factory that served it first.
void Serve(const TServiceFactory& Factory) {
  for (const TServiceFactory::TServedInterface& served : Factory.ServedInterfaces())
    Servings().try_emplace(served.Type, ServicesDetail::TServing{&Factory, served.FromService});
}

TExceptionHandler& ExceptionHandler() {
  static TExceptionHandler handler;
  return handler;
}

void ShowException(std::exception_ptr E) { qCritical("%s", qUtf8Printable(ExceptionMessage(E))); }

// The innermost hold of this thread that still holds.
thread_local THeldExceptionReports* GHold = nullptr;

void Report(const std::exception_ptr& Error) {
  const TExceptionHandler handler = ExceptionHandler();
  if (!handler) {
    ShowException(Error);
    return;
  }
  try {
    handler(Error);
  } catch (...) {
    // The handler itself failed: show both rather than let either escape a destructor.
    ShowException(Error);
    ShowException(std::current_exception());
  }
}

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
  Serve(*Factory);
  Factories().push_back(std::move(Factory));
}

TServiceFactoryMark ServiceFactoryMark() { return Factories().size(); }

void RollBackServiceFactories(TServiceFactoryMark Mark) {
  if (Mark >= Factories().size())
    return;
  Factories().erase(Factories().begin() + static_cast<std::ptrdiff_t>(Mark), Factories().end());
  // The first factory still registered for an interface serves it again.
  Servings().clear();
  for (const std::unique_ptr<TServiceFactory>& factory : Factories())
    Serve(*factory);
}

bool ServiceFactoryRegistered(const std::type_info& FactoryClass) {
  for (const std::unique_ptr<TServiceFactory>& factory : Factories())
    if (typeid(*factory) == FactoryClass)
      return true;
  return false;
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
  if (GHold) {
    GHold->Keep(current);
    return;
  }
  Report(current);
}

THeldExceptionReports::THeldExceptionReports() : FOuter(GHold) { GHold = this; }

THeldExceptionReports::~THeldExceptionReports() { Release(); }

void THeldExceptionReports::Release() {
  if (!FHolding)
    return;
  FHolding = false;
  // Holds end in the reverse order of their making; one that ends early leaves the others holding.
  THeldExceptionReports** link = &GHold;
  while (*link && *link != this)
    link = &(*link)->FOuter;
  if (*link)
    *link = FOuter;
  // A report may show a dialog whose events report again: those go past this hold.
  const std::vector<std::exception_ptr> held = std::move(FHeld);
  FHeld.clear();
  for (const std::exception_ptr& error : held)
    Report(error);
}

