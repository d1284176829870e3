#pragma once

#include "chat/agent/base_tool.h"

#include <memory>
#include <vector>

// The tools of one assistant request, in registration order, run by name.
class ToolRegistry {
public:
    // Stores the tool under its name, replacing one of the same name in its place.
    std::shared_ptr<BaseTool> registerTool(std::shared_ptr<BaseTool> tool);
    BaseTool::Json getToolSchemas() const;
    QStringList names() const;
    std::shared_ptr<BaseTool> tool(const QString& name) const;
    // The named tool's result; an unknown name raises "Tool not found: <name>".
    QCoro::Task<QString> executeTool(QString name, BaseTool::Json args);

private:
    std::vector<std::shared_ptr<BaseTool>> m_tools;
};
