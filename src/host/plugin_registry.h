#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace engine {
class BinaryMessenger;
}

// Host plug-ins, registered once each and in order, before the recorder.
class PluginRegistry {
public:
    using Registrar = std::function<void(engine::BinaryMessenger& messenger)>;

    explicit PluginRegistry(engine::BinaryMessenger& messenger) : m_messenger(messenger) {}

    // Returns false (and registers nothing) when a plug-in of that name is already registered.
    bool add(const QString& name, const Registrar& registrar);
    QStringList names() const { return m_names; }

private:
    engine::BinaryMessenger& m_messenger;
    QStringList m_names;
};
