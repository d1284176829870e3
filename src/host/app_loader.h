#pragma once

#include "engine/host_context.h"

#include <QLibrary>
#include <QString>

#include <memory>

// Loads the application library at run time and calls its one entry point.
class AppLoader {
public:
    // The library path: the option, else OSTREL_APP_LIBRARY, else libApp.so beside the executable.
    static QString resolvePath(const QString& option);

    // On failure returns false and a message a person can act on.
    bool load(const QString& path, QString* error);
    // An entry linked into the caller instead of a loaded library's (tests).
    void use(OstrelAppEntry entry) { m_entry = entry; }
    // Calls the entry; returns its status (kOstrelEntryOk on success).
    int start(const OstrelHostContext& context, QString* error);

private:
    std::unique_ptr<QLibrary> m_library;
    OstrelAppEntry m_entry = nullptr;
};
