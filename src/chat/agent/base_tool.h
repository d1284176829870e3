#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <qcorotask.h>

// One tool the assistant's model may call on the device. Problems with the arguments or with the
// work come back as a result text beginning "Error: "; a tool never fails its caller.
class BaseTool {
public:
    using Json = nlohmann::ordered_json;

    virtual ~BaseTool() = default;
    virtual QString name() const = 0;
    virtual QString description() const = 0;
    // An "OBJECT" schema with "properties" and "required", type names in upper case.
    virtual Json parameters() const = 0;
    // `args` holds the call's arguments as decoded from JSON.
    virtual QCoro::Task<QString> execute(Json args) = 0;

    // {"type": "function", "function": {"name", "description", "parameters"}}.
    Json toolSchema() const;
    Json toJson() const { return toolSchema(); }
};
