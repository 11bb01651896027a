#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <vector>

#include "engine/export.h"

namespace engine {

// The table of platform services that plugins register and the app module
// reads, by interface. An interface is an abstract QObject subclass that
// declares `static constexpr const char* kServiceName`.
//
// The registry owns what is provided to it and deletes it, newest first,
// when it goes away.
class REELVANE_EXPORT ServiceRegistry {
public:
    ServiceRegistry() = default;
    ~ServiceRegistry();
    ServiceRegistry(const ServiceRegistry&) = delete;
    ServiceRegistry& operator=(const ServiceRegistry&) = delete;

    template <class Interface>
    void provide(Interface* service) {
        provideNamed(QString::fromLatin1(Interface::kServiceName), service);
    }

    template <class Interface>
    Interface* get() const {
        return qobject_cast<Interface*>(getNamed(QString::fromLatin1(Interface::kServiceName)));
    }

    void provideNamed(const QString& name, QObject* service);
    QObject* getNamed(const QString& name) const;
    QStringList names() const;

private:
    QHash<QString, QPointer<QObject>> m_services;
    std::vector<QPointer<QObject>> m_order;
};

}  // namespace engine
