/*
 * Stores provided services by name and in the order they were provided, and deletes them newest
 * first on destruction.
 */
#include "engine/service_registry.h"

#include <QStringList>

namespace engine {

ServiceRegistry::~ServiceRegistry() {
    for (auto it = m_order.rbegin(); it != m_order.rend(); ++it) {
        // Deleted entries read null here, and deleting null does nothing.
        delete it->data();
    }
}

void ServiceRegistry::provideNamed(const QString& name, QObject* service) {
    if (!service) return;
    if (auto old = m_services.value(name)) {
        if (old == service) return;
        // A replaced service is deleted at once; its m_order entry then reads null, so it is never
        // deleted twice.
        delete old.data();
    }
    m_services.insert(name, service);
    m_order.emplace_back(service);
}

QObject* ServiceRegistry::getNamed(const QString& name) const {
    return m_services.value(name).data();
}

QStringList ServiceRegistry::names() const {
    QStringList out;
    for (const auto& s : m_order) {
        if (!s) continue;
        for (auto it = m_services.cbegin(); it != m_services.cend(); ++it) {
            if (it.value() == s) out << it.key();
        }
    }
    return out;
}

}  // namespace engine
