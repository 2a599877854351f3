/*
 * Checks which factory serves a view model class, how a new view is bound and which view becomes
 * the application's main form. The test factories put the arguments of their latest binding into
 * one shared record, which the tests read after creating a view. Around each fixture test the
 * factory module is started with three factories, then stopped, and the forms are freed. One
 * further test needs no factory: it clicks a button whose event is bound to a view model method.
 */
#include "Binding.Action.h"
#include "Button.h"
#include "SysUtils.h"
#include "UI.Application.h"
#include "UI.Bootstrap.h"
#include "WidgetViewFactory.h"
#include "ViewForm.h"

#include <gtest/gtest.h>

class TBaseTestViewModel : public TViewModel {
  Q_OBJECT
public:
  // Q_INVOKABLE lets QMetaObject::newInstance reach the constructor, so an instance can be made
  // from the meta-object alone, which is all that CreateServiceClasses is given.
  Q_INVOKABLE explicit TBaseTestViewModel(QObject* parent = nullptr) : TViewModel(parent) {}
};

// Has its own Q_OBJECT and so its own staticMetaObject. Without it the class would share that of
// its base, and the exact-class checks would compare a class with itself.
class TDerivedTestViewModel : public TBaseTestViewModel {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TDerivedTestViewModel(QObject* parent = nullptr) : TBaseTestViewModel(parent) {}
};

// A view model with a published method that a button's click runs through the action binding.
class TClickTestViewModel : public TViewModel {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TClickTestViewModel(QObject* parent = nullptr) : TViewModel(parent) {}
  // Bound by its name as a string, so a rename here has to be repeated in the binding.
  Q_INVOKABLE void Refresh(QObject* Sender) {
    ++Clicks;
    LastSender = Sender;
  }
  int Clicks = 0;
  QObject* LastSender = nullptr;
};

// Answering true keeps its form from becoming the main form, even when it is the first one
// created.
class TSplashTestViewModel : public TViewModel {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TSplashTestViewModel(QObject* parent = nullptr) : TViewModel(parent) {}
  bool IsSplashScreen() const override { return true; }
};

class TMainTestViewModel : public TViewModel {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TMainTestViewModel(QObject* parent = nullptr) : TViewModel(parent) {}
  bool IsMainViewModel() const override { return true; }
};

namespace {

// Holds bare pointers and owns nothing. They may outlive their objects, so a test reads the record
// only after a binding of its own.
struct TBinding {
  TViewModel* ViewModel = nullptr;
  TViewModel* Main = nullptr;
  QObject* View = nullptr;
  // Taken during the binding itself, to show that the container is already set when the factory's
  // bind method runs.
  QObject* ViewContainerAtBinding = nullptr;
};
TBinding GLastBinding;

// VM must carry Q_OBJECT, because its own meta-object is the key under which the factory is found.
template <class VM> class TTestFactory : public TWidgetViewFactory {
public:
  const QMetaObject* ViewModelClass() const override { return &VM::staticMetaObject; }
  void BindViewModelToView(TViewModel* ViewModel, TViewModel* Main, QObject* View) const override {
    GLastBinding = {ViewModel, Main, View, ViewModel->ViewContainer()};
  }
};

class ViewFactoryTest : public ::testing::Test {
protected:
  void SetUp() override {
    ViewFactoryModuleStart();
    // TDerivedTestViewModel is left out: one test first needs its lookup to fail, then registers
    // it.
    TViewFactory::RegisterViewFactoryClass<TTestFactory<TBaseTestViewModel>>();
    TViewFactory::RegisterViewFactoryClass<TTestFactory<TSplashTestViewModel>>();
    TViewFactory::RegisterViewFactoryClass<TTestFactory<TMainTestViewModel>>();
  }
  void TearDown() override {
    // A second registration of a class throws, so the registrations of one test must be gone when
    // the next SetUp repeats them.
    ViewFactoryModuleStop();
    FreeApplicationForms();
  }
};

} // namespace

TEST_F(ViewFactoryTest, OneFactoryPerExactClass) {
  try {
    // SetUp has registered this class already. FAIL() is reached only if nothing is thrown.
    TViewFactory::RegisterViewFactoryClass<TTestFactory<TBaseTestViewModel>>();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("View factory already registered for TBaseTestViewModel"));
  }
  // A subclass is not served by its base's factory.
  TDerivedTestViewModel derived;
  QObject* view = nullptr;
  try {
    TViewFactory::CreateView(&derived, view);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("View factory class not found for TDerivedTestViewModel"));
  }
  // And a subclass's factory never serves the base.
  TViewFactory::RegisterViewFactoryClass<TTestFactory<TDerivedTestViewModel>>();
  const TViewFactory* baseFactory = TViewFactory::GetViewFactoryClass(&TBaseTestViewModel::staticMetaObject);
  ASSERT_NE(baseFactory, nullptr);
  EXPECT_EQ(baseFactory->ViewModelClass(), &TBaseTestViewModel::staticMetaObject);
  EXPECT_NE(TViewFactory::GetViewFactoryClass(&TDerivedTestViewModel::staticMetaObject), baseFactory);
  // A served class is found by its name, exactly as written.
  EXPECT_EQ(TViewFactory::FindViewModelClass(QStringLiteral("TDerivedTestViewModel")),
            &TDerivedTestViewModel::staticMetaObject);
  EXPECT_EQ(TViewFactory::FindViewModelClass(QStringLiteral("tderivedtestviewmodel")), nullptr);
  // An ancestor of the served classes, but without a factory of its own, so its name finds
  // nothing.
  EXPECT_EQ(TViewFactory::FindViewModelClass(QStringLiteral("TViewModel")), nullptr);
}

TEST_F(ViewFactoryTest, SplashNeverBecomesTheMainForm) {
  // Declared before the form's owner, so at the end the form is destroyed first and the view model
  // bound to it afterwards.
  std::unique_ptr<TViewModel> splash;
  QObject* splashView = nullptr;
  CreateServiceClasses(&TSplashTestViewModel::staticMetaObject, splash, splashView);
  std::unique_ptr<QObject> splashForm(splashView); // a splash form belongs to its caller
  ASSERT_NE(qobject_cast<TViewForm*>(splashView), nullptr);
  EXPECT_EQ(ApplicationMainForm(), nullptr);
  // No main view model exists yet, so the splash is bound with none.
  EXPECT_EQ(GLastBinding.Main, nullptr);

  std::unique_ptr<TViewModel> main;
  QObject* mainView = nullptr;
  CreateServiceClasses(&TMainTestViewModel::staticMetaObject, main, mainView);
  EXPECT_EQ(ApplicationMainForm(), mainView);
  EXPECT_EQ(mainView->objectName(), QStringLiteral("TMainTestViewModel"));
  EXPECT_TRUE(static_cast<TViewForm*>(mainView)->PersistPlacement());
  EXPECT_EQ(GLastBinding.ViewContainerAtBinding, mainView);
  // The main view model is bound with itself as Main, so it is already known as such when the
  // binding runs.
  EXPECT_EQ(GLastBinding.Main, main.get());
  EXPECT_EQ(TViewFactory::MainViewModel(), main.get());

  // Later views are bound with the main view model; their forms lack a minimise button.
  TBaseTestViewModel other;
  QObject* otherView = nullptr;
  // CreateView takes a view model that exists already, where CreateServiceClasses makes both.
  TViewFactory::CreateView(&other, otherView);
  EXPECT_EQ(GLastBinding.Main, main.get());
  EXPECT_EQ(other.ViewContainer(), otherView);
  EXPECT_FALSE(static_cast<QWidget*>(otherView)->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_EQ(ApplicationMainForm(), mainView);
}

TEST_F(ViewFactoryTest, CreateServiceClassesNeedsAViewModelClass) {
  std::unique_ptr<TViewModel> viewModel;
  QObject* view = nullptr;
  // A meta-object that is not a view model's is refused before the caller's pointer is filled.
  EXPECT_THROW(CreateServiceClasses(&TNotifyPropertyChanged::staticMetaObject, viewModel, view), Exception);
  EXPECT_EQ(viewModel, nullptr);
}

TEST(ActionBindingOfWrappersTest, ButtonClickRunsAViewModelMethod) {
  TClickTestViewModel viewModel;
  TDroqButton button;
  // Event and method are both given as strings, so the compiler can't notice a renamed one; this
  // test does.
  TActionBinding::Instance()->Add(&button, QStringLiteral("OnClick"), &viewModel, QStringLiteral("Refresh"));
  button.click();
  EXPECT_EQ(viewModel.Clicks, 1);
  EXPECT_EQ(viewModel.LastSender, &button);
}

#include "ViewFactoryTest.moc"
