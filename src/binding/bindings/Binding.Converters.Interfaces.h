#pragma once
// Interface properties. An interface property is a Q_PROPERTY whose type is a pointer to an interface
// declared with Q_DECLARE_INTERFACE; the interface is registered once when its module starts, which
// also lets an object be written into such a property (the object's interface is taken with
// qobject_cast, none when it does not offer it).
//
//   Q_PROPERTY(IMyService* Service READ Service WRITE SetService)
//   RegisterBindingInterface<IMyService>();

#include "Binding.Converters.h"

#include <QMetaType>

class TPropertyConverterInterface : public TPropertyConverter {
public:
  bool Handles(const QMetaProperty& SourceProperty, const QMetaProperty& TargetProperty) const override;
  void UpdateProperty(QObject* Source, const QMetaProperty& SourceProperty, QObject* Target,
                      const QMetaProperty& TargetProperty) const override;
};

void RegisterInterfaceType(QMetaType Type);
bool IsInterfaceType(QMetaType Type);

template <class I> void RegisterBindingInterface() {
  if (!QMetaType::hasRegisteredConverterFunction<QObject*, I*>())
    QMetaType::registerConverter<QObject*, I*>([](QObject* Obj) -> I* { return qobject_cast<I*>(Obj); });
  RegisterInterfaceType(QMetaType::fromType<I*>());
}

void RegisterInterfaceConverters();
