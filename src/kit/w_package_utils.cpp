#include "kit/w_package_utils.h"

#include "kit/async/spawn.h"
#include "kit/w_deployment_settings.h"
#include "kit/w_logger.h"

#include <QCoreApplication>

namespace {

struct PackageState {
    std::optional<WPackageInfo> info;
    WPackageUtils::Reader reader;
};

PackageState& packageState()
{
    static PackageState value;
    return value;
}

QCoro::Task<WPackageInfo> readFromApplication()
{
    WPackageInfo info;
    info.appName = QCoreApplication::applicationName();
    info.packageName = QCoreApplication::organizationDomain();
    info.version = QCoreApplication::applicationVersion();
    info.buildNumber = WDeploymentSettings::load().text("build_number");
    co_return info;
}

} // namespace

const std::optional<WPackageInfo>& WPackageUtils::packageInfo()
{
    return packageState().info;
}

void WPackageUtils::setReader(Reader reader)
{
    packageState().reader = std::move(reader);
}

void WPackageUtils::resetForTests(Reader reader)
{
    packageState() = PackageState {};
    packageState().reader = std::move(reader);
}

QCoro::Task<std::optional<WPackageInfo>> WPackageUtils::init()
{
    if (packageState().info)
        co_return std::optional<WPackageInfo>(packageState().info);
    try {
        // Named first: GCC 12 destroys a conditional temporary inside co_await twice.
        QCoro::Task<WPackageInfo> read = packageState().reader ? packageState().reader() : readFromApplication();
        packageState().info = co_await read;
    } catch (...) {
        WLogger::dev(QStringLiteral("PackageUtils init error: ") + describeError(std::current_exception()));
    }
    // A copy: QCoro's co_return moves from an lvalue it is given.
    co_return std::optional<WPackageInfo>(packageState().info);
}
