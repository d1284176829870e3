/*
 * Runs a plug-in's registrar at once, unless its name is already taken.
 */
#include "host/plugin_registry.h"

bool PluginRegistry::add(const QString& name, const Registrar& registrar)
{
    if (m_names.contains(name))
        return false;
    m_names.append(name);
    if (registrar)
        registrar(m_messenger);
    return true;
}
