#pragma once

#include <QString>

#include <qcorotask.h>

#include <functional>
#include <optional>

struct WPackageInfo {
    QString appName;
    QString packageName;
    QString version;
    QString buildNumber;
};

class WPackageUtils {
public:
    using Reader = std::function<QCoro::Task<WPackageInfo>()>;

    // Absent until init has read it (or when reading failed).
    static const std::optional<WPackageInfo>& packageInfo();
    // Reads the package information once; a failure is logged and yields nothing.
    static QCoro::Task<std::optional<WPackageInfo>> init();

    // By default: the application name and version of QCoreApplication, the organization
    // domain as package name, and the build number from the deployment settings ("build_number").
    static void setReader(Reader reader);
    static void resetForTests(Reader reader = {});
};
