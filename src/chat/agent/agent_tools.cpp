/*
 * Assembles the tools the assistant's model can call. initTools() looks up the bundled skill ids
 * and wraps them in a loader; the registry is then filled with the HTTP tool first and the skill
 * tool after it, if eligible. An exception from any step reaches whoever awaits initTools().
 */
#include "chat/agent/agent_tools.h"

#include "chat/agent/http_request_tool.h"
#include "chat/agent/skill_tool.h"
#include "kit/w_exception.h"
#include "kit/w_path_utils.h"

#include <QDir>

QCoro::Task<std::shared_ptr<ToolRegistry>> initTools()
{
    const QStringList ids = skills::discoverBundledSkillIds(skills::bundledAssetPaths());
    auto loader = std::make_shared<SkillLoader>(ids, skills::readBundledSkillMd);
    co_return createRegistryWithBuiltins(loader);
}

std::shared_ptr<ToolRegistry> createRegistryWithBuiltins(const std::shared_ptr<SkillLoader>& loader)
{
    auto registry = std::make_shared<ToolRegistry>();
    registerBuiltins(*registry);
    registerSkillToolIfEligible(loader, *registry);
    return registry;
}

void registerBuiltins(ToolRegistry& registry)
{
    const QString folder = QDir(WPathUtils::instance().applicationDirectoryPath()).filePath(QStringLiteral("workspace"));
    // mkpath() also succeeds when the folder already exists, so this can run again for each new
    // registry.
    if (!QDir().mkpath(folder))
        throw WException(QStringLiteral("error"), QStringLiteral("Cannot create the folder ") + folder);
    registry.registerTool(std::make_shared<HTTPRequestTool>());
}
