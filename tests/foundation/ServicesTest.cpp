/*
 * Checks the registry that hands out services by interface, its marks and roll-backs, and the
 * central exception handler. A request goes to a registered factory, which makes a new object or
 * returns an existing singleton. The registry is shared by the whole process: the common factories
 * are registered once, and a test that adds more must take a mark first and roll back to it, or
 * its factories would answer in later tests. The exception handler is shared in the same way and
 * is reset at the end of its test.
 */
#include "System.Services.h"
#include "System.ServicesMark.h"

#include <QObject>
#include <gtest/gtest.h>

// Interfaces of these tests only, so that no other test's factories answer them.
class ITestGreeter {
public:
  virtual ~ITestGreeter() = default;
  virtual QString Greet() const = 0;
};
// The macro specializes Qt templates, so the interfaces are declared at global scope and not in
// the unnamed namespace.
Q_DECLARE_INTERFACE(ITestGreeter, "{5A4A43E2-3C56-4B8C-9E43-0D2A6A7A1E01}")

class ITestBase {
public:
  virtual ~ITestBase() = default;
  virtual int Level() const = 0;
};
Q_DECLARE_INTERFACE(ITestBase, "{5A4A43E2-3C56-4B8C-9E43-0D2A6A7A1E02}")

class ITestUnserved {
public:
  virtual ~ITestUnserved() = default;
};
// The error for a failed request contains this identifier, so the text expected in the test below
// has to change along with it.
Q_DECLARE_INTERFACE(ITestUnserved, "{5A4A43E2-3C56-4B8C-9E43-0D2A6A7A1E03}")

class ITestLater {
public:
  virtual ~ITestLater() = default;
};
Q_DECLARE_INTERFACE(ITestLater, "{5A4A43E2-3C56-4B8C-9E43-0D2A6A7A1E04}")

namespace {

class TBaseService : public ITestBase {
public:
  int Level() const override { return 1; }
};

// Implements ITestBase only through its ancestor; the interface is not its first base, so the
// pointer handed out must be adjusted.
class TGreeterService : public QObject, public ITestGreeter, public TBaseService {
public:
  explicit TGreeterService(QString text) : FText(std::move(text)) {}
  QString Greet() const override { return FText; }

private:
  QString FText;
};

class TFirstGreeterFactory : public TServiceFactoryOf<TGreeterService, ITestGreeter, ITestBase> {
public:
  std::shared_ptr<TGreeterService> CreateService() const override {
    return std::make_shared<TGreeterService>(QStringLiteral("first"));
  }
};

// Offers the same class and interfaces as the first factory. Only the text differs, so Greet tells
// which factory answered.
class TSecondGreeterFactory : public TServiceFactoryOf<TGreeterService, ITestGreeter, ITestBase> {
public:
  std::shared_ptr<TGreeterService> CreateService() const override {
    return std::make_shared<TGreeterService>(QStringLiteral("second"));
  }
};

// A singleton that does not exist yet, registered before a factory that could serve the interface.
class TLaterService : public ITestLater {};
// Null means that the singleton does not exist. A test points it at a stack object for a moment,
// so the shared pointer handed out must not delete what it points to.
TLaterService* GLater = nullptr;
class TLaterFactory : public TServiceFactoryOf<TLaterService, ITestLater> {
public:
  std::shared_ptr<TLaterService> CreateService() const override { return Singleton(GLater); }
};
class TOtherLaterFactory : public TServiceFactoryOf<TLaterService, ITestLater> {
public:
  // It makes an object on every call, so a null answer for ITestLater proves that the singleton's
  // factory was asked instead.
  std::shared_ptr<TLaterService> CreateService() const override { return std::make_shared<TLaterService>(); }
};

class TLaterUnserved : public ITestUnserved {};

// The order matters: the singleton's factory comes before the one that could replace it, and the
// "first" greeter before the "second". Nothing here serves ITestUnserved, which other tests rely
// on.
void RegisterTestFactories() {
  static bool registered = false;
  if (registered)
    return;
  registered = true;
  RegisterServiceFactory<TLaterFactory>();
  RegisterServiceFactory<TOtherLaterFactory>();
  RegisterServiceFactory<TFirstGreeterFactory>();
  RegisterServiceFactory<TSecondGreeterFactory>();
}

TEST(ServicesTest, TheFirstFactoryWhoseClassImplementsTheInterfaceServesIt) {
  RegisterTestFactories();
  const auto greeter = GetService<ITestGreeter>();
  EXPECT_EQ(greeter->Greet(), QStringLiteral("first"));
  // Served through the ancestor; each request makes a new object.
  const auto base = GetService<ITestBase>();
  EXPECT_EQ(base->Level(), 1);
  EXPECT_EQ(dynamic_cast<const TGreeterService*>(base.get())->Greet(), QStringLiteral("first"));
  // Casting to void pointer yields the address of the complete object. Pointers to two different
  // base classes could differ even within one object and would prove nothing.
  EXPECT_NE(dynamic_cast<const void*>(base.get()), dynamic_cast<const void*>(greeter.get()));
}

TEST(ServicesTest, AnUnservedInterfaceGivesNothingOrTheError) {
  RegisterTestFactories();
  EXPECT_EQ(TryGetService<ITestUnserved>(), nullptr);
  const QString expected = QStringLiteral("Service factory not found for {5A4A43E2-3C56-4B8C-9E43-0D2A6A7A1E03}");
  try {
    GetService<ITestUnserved>();
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), expected);
  }

  // The first factory answers for its singleton even while it does not exist.
  EXPECT_EQ(TryGetService<ITestLater>(), nullptr);
  // GetService turns the missing singleton into an error, where TryGetService returns null.
  EXPECT_THROW(GetService<ITestLater>(), Exception);
  TLaterService later;
  GLater = &later;
  EXPECT_EQ(GetService<ITestLater>().get(), &later);
  // Reset while the object still exists. Otherwise the pointer would dangle, and the roll-back
  // test, which expects no singleton, would fail.
  GLater = nullptr;
}

TEST(ServicesTest, RollingBackToAMarkServesEachInterfaceAsAtTheMark) {
  RegisterTestFactories();
  const TServiceFactoryMark before = ServiceFactoryMark();
  // Over an interface already served and onto one nobody served.
  RegisterServiceFactory<TOtherLaterFactory>();
  class TUnservedFactory : public TServiceFactoryOf<TLaterUnserved, ITestUnserved> {
  public:
    std::shared_ptr<TLaterUnserved> CreateService() const override { return std::make_shared<TLaterUnserved>(); }
  };
  RegisterServiceFactory<TUnservedFactory>();
  EXPECT_NE(TryGetService<ITestUnserved>(), nullptr);
  const TServiceFactoryMark inner = ServiceFactoryMark();
  RegisterServiceFactory<TSecondGreeterFactory>();

  RollBackServiceFactories(inner);
  // Only the greeter registered after the inner mark is gone; the factory added between the two
  // marks still answers.
  EXPECT_NE(TryGetService<ITestUnserved>(), nullptr);
  RollBackServiceFactories(before);
  EXPECT_EQ(TryGetService<ITestUnserved>(), nullptr);
  EXPECT_EQ(TryGetService<ITestLater>(), nullptr); // the singleton's factory serves again
  EXPECT_EQ(GetService<ITestGreeter>()->Greet(), QStringLiteral("first"));
  EXPECT_EQ(ServiceFactoryMark(), before);
  // A mark beyond the present end changes nothing, so rolling back can never add factories.
  RollBackServiceFactories(before + 5);
  EXPECT_EQ(ServiceFactoryMark(), before);
}

TEST(ServicesTest, AFactoryRegisteredOnceIsNotCopiedAndComesBackAfterARollBack) {
  // The unserved interface is nobody else's, so its factory is the only one that can answer it.
  class TOnceFactory : public TServiceFactoryOf<TLaterUnserved, ITestUnserved> {
  public:
    std::shared_ptr<TLaterUnserved> CreateService() const override { return std::make_shared<TLaterUnserved>(); }
  };
  const TServiceFactoryMark before = ServiceFactoryMark();
  RegisterServiceFactoryOnce<TOnceFactory>();
  const TServiceFactoryMark once = ServiceFactoryMark();
  // Each registration moves the mark on by one, which makes it usable as a count here.
  EXPECT_EQ(once, before + 1);
  RegisterServiceFactoryOnce<TOnceFactory>();
  EXPECT_EQ(ServiceFactoryMark(), once);
  EXPECT_TRUE(ServiceFactoryRegistered(typeid(TOnceFactory)));

  RollBackServiceFactories(before);
  // The roll-back also forgets that the factory was registered, so the next call registers it
  // again instead of skipping it.
  EXPECT_FALSE(ServiceFactoryRegistered(typeid(TOnceFactory)));
  EXPECT_EQ(TryGetService<ITestUnserved>(), nullptr);
  RegisterServiceFactoryOnce<TOnceFactory>();
  EXPECT_NE(TryGetService<ITestUnserved>(), nullptr);
  // Leaves the interface unserved again for the other tests, whatever order they run in.
  RollBackServiceFactories(before);
}

TEST(ServicesTest, HandleExceptionReportsWithoutPropagating) {
  QStringList seen;
  SetExceptionHandler([&](std::exception_ptr e) { seen.append(ExceptionMessage(e)); });
  try {
    throw EInvalidOperation(QStringLiteral("not now"));
  } catch (...) {
    // The handler takes no argument and picks up the exception being handled, so it has to be
    // called from inside a catch block.
    HandleException();
  }
  try {
    throw std::runtime_error("plain");
  } catch (...) {
    HandleException();
  }
  // An Exception gives its own message and a standard exception its what() text, in the order they
  // were reported.
  EXPECT_EQ(seen, (QStringList{QStringLiteral("not now"), QStringLiteral("plain")}));

  // A failing handler, and no handler at all: reported on the error output, nothing escapes.
  SetExceptionHandler([](std::exception_ptr) { throw Exception(QStringLiteral("handler failed")); });
  EXPECT_NO_THROW({
    try {
      throw Exception(QStringLiteral("first"));
    } catch (...) {
      HandleException();
    }
  });
  // Removes the failing handler for the case below and leaves none installed for later tests. This
  // also ends the use of the local list that the first handler captured.
  SetExceptionHandler(nullptr);
  EXPECT_NO_THROW({
    try {
      throw Exception(QStringLiteral("unhandled"));
    } catch (...) {
      HandleException();
    }
  });
  HandleException(); // outside a handler: nothing to report
}

} // namespace
