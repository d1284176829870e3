#pragma once

#include "chat/agent/skill_loader.h"
#include "chat/agent/tool_registry.h"

#include <memory>

// The tools of one assistant request: "http", then "skill" when a shipped skill loads. Fails
// when the "workspace" folder cannot be made.
QCoro::Task<std::shared_ptr<ToolRegistry>> initTools();
std::shared_ptr<ToolRegistry> createRegistryWithBuiltins(const std::shared_ptr<SkillLoader>& loader);
// Makes sure "workspace" exists in the documents folder, then registers the HTTP tool.
void registerBuiltins(ToolRegistry& registry);
