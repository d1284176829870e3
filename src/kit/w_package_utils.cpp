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

PackageState& state()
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
    return state().info;
}

void WPackageUtils::setReader(Reader reader)
{
    state().reader = std::move(reader);
}

void WPackageUtils::resetForTests(Reader reader)
{
    state() = PackageState {};
    state().reader = std::move(reader);
}

QCoro::Task<std::optional<WPackageInfo>> WPackageUtils::init()
{
    if (state().info)
        co_return std::optional<WPackageInfo>(state().info);
    try {
        // Named first: GCC 12 destroys a conditional temporary inside co_await twice.
        QCoro::Task<WPackageInfo> read = state().reader ? state().reader() : readFromApplication();
        state().info = co_await read;
    } catch (...) {
        WLogger::dev(QStringLiteral("PackageUtils init error: ") + describeError(std::current_exception()));
    }
    // A copy: QCoro's co_return moves from an lvalue it is given.
    co_return std::optional<WPackageInfo>(state().info);
}
