/*
 * Keeps one tool per name in a vector and builds the function schemas sent to the model from it. A
 * call comes back as a name and arguments; executeTool finds the tool by a linear search and
 * awaits its result. Registration order is the order of the schemas.
 */
#include "chat/agent/tool_registry.h"

#include "kit/w_exception.h"

// Asks the virtual getters anew on each call, so a tool may change its text or parameters between
// requests, as SkillTool does.
BaseTool::Json BaseTool::toolSchema() const
{
    Json function = Json::object();
    function["name"] = name().toStdString();
    function["description"] = description().toStdString();
    function["parameters"] = parameters();
    Json schema = Json::object();
    schema["type"] = "function";
    schema["function"] = std::move(function);
    return schema;
}

std::shared_ptr<BaseTool> ToolRegistry::registerTool(std::shared_ptr<BaseTool> tool)
{
    const QString name = tool->name();
    for (std::shared_ptr<BaseTool>& held : m_tools) {
        if (held->name() == name) {
            // Replaced in place: registering a new B over A, B, C keeps the order A, B, C.
            held = tool;
            return tool;
        }
    }
    m_tools.push_back(tool);
    return tool;
}

BaseTool::Json ToolRegistry::getToolSchemas() const
{
    BaseTool::Json list = BaseTool::Json::array();
    for (const std::shared_ptr<BaseTool>& tool : m_tools)
        list.push_back(tool->toolSchema());
    return list;
}

QStringList ToolRegistry::names() const
{
    QStringList list;
    for (const std::shared_ptr<BaseTool>& tool : m_tools)
        list.append(tool->name());
    return list;
}

std::shared_ptr<BaseTool> ToolRegistry::tool(const QString& name) const
{
    for (const std::shared_ptr<BaseTool>& held : m_tools) {
        if (held->name() == name)
            return held;
    }
    return nullptr;
}

QCoro::Task<QString> ToolRegistry::executeTool(QString name, BaseTool::Json args)
{
    // This shared pointer lives in the coroutine's frame and keeps the tool alive while it runs,
    // even if its name is registered anew meanwhile.
    const std::shared_ptr<BaseTool> found = tool(name);
    if (!found)
        throw WException(QStringLiteral("error"), QStringLiteral("Tool not found: ") + name);
    QCoro::Task<QString> running = found->execute(std::move(args));
    co_return co_await std::move(running);
}
