// Cost of a change carried by a property binding, beside the direct setter call that it replaces:
// 100,000 changes of a source property bound to a target property, and 100,000 direct calls of the
// target's setter with the same values. Best of five runs each.

#include "Binding.Converters.h"
#include "Binding.Properties.h"
#include "System.NotifyProperty.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

namespace {

class TBenchModel : public TNotifyPropertyChanged {
  Q_OBJECT
  Q_PROPERTY(int X READ X WRITE SetX)

public:
  int X() const { return FX; }
  void SetX(int Value) {
    if (FX == Value)
      return;
    FX = Value;
    NotifyPropertyChanged(QStringLiteral("X"));
  }

private:
  int FX = -1;
};

// What a view would write by hand without binding by name: an observer that copies the value.
class THandObserver : public QObject {
public:
  THandObserver(TBenchModel* ASource, TBenchModel* ATarget) : FSource(ASource), FTarget(ATarget) {
    FSource->AddObserver(TPropertyChangedEvent(this, &THandObserver::PropertyChanged));
  }
  void PropertyChanged(QObject* Sender, const QString& PropertyName) {
    Q_UNUSED(Sender);
    if (PropertyName == QLatin1String("X"))
      FTarget->SetX(FSource->X());
  }

private:
  TBenchModel* FSource;
  TBenchModel* FTarget;
};

constexpr int Changes = 100000;
constexpr int Runs = 5;

template <class F> double BestMs(F&& Run) {
  double best = 1e300;
  for (int r = 0; r < Runs; ++r) {
    QElapsedTimer timer;
    timer.start();
    Run(r);
    best = std::min(best, timer.nsecsElapsed() / 1e6);
  }
  return best;
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  PropertyConvertersModuleStart();
  PropertyBindingModuleStart();

  TBenchModel source, target, direct;
  TPropertyBinding::Instance()->Add(&source, QStringLiteral("X"), &target, QStringLiteral("X"));

  // Each run starts from another value, so that every call is a real change.
  const double boundMs = BestMs([&](int r) {
    for (int i = 0; i < Changes; ++i)
      source.SetX(r * Changes + i);
  });
  const double directMs = BestMs([&](int r) {
    for (int i = 0; i < Changes; ++i)
      direct.SetX(r * Changes + i);
  });
  TBenchModel observed, copy;
  THandObserver observer(&observed, &copy);
  const double observerMs = BestMs([&](int r) {
    for (int i = 0; i < Changes; ++i)
      observed.SetX(r * Changes + i);
  });
  if (target.X() != source.X() || copy.X() != observed.X()) {
    std::printf("bench_binding: the target did not follow the source\n");
    return 1;
  }

  PropertyBindingModuleStop();
  PropertyConvertersModuleStop();
  std::printf("bench_binding: %d changes: bound property pair %.2f ms (%.0f ns each); hand-written observer "
              "copying the value %.2f ms (%.0f ns each); direct setter calls %.2f ms (%.0f ns each); ratio to the "
              "observer %.1fx; ratio to direct setter calls %.1fx (goal: under 10x)\n",
              Changes, boundMs, boundMs * 1e6 / Changes, observerMs, observerMs * 1e6 / Changes, directMs,
              directMs * 1e6 / Changes, boundMs / observerMs, boundMs / directMs);
  return 0;
}

#include "bench_binding.moc"
