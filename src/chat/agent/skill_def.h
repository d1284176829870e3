#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <string>

// One loaded skill.
struct SkillDef {
    QString id;
    QString name;
    QString description;
    QString body;
    std::optional<QString> emoji;
    bool defaultEnabled = true;
    std::optional<QString> permissionKey;

    bool operator==(const SkillDef&) const = default;
};

// A skill id asked for that was not loaded.
class DefNotFoundError : public std::exception {
public:
    DefNotFoundError(QString kind, QString id)
        : kind(std::move(kind))
        , id(std::move(id))
        , m_what(toString().toStdString())
    { }
    // "Skill not found: <id>" for the kind "skill".
    QString toString() const { return kind.left(1).toUpper() + kind.mid(1) + QStringLiteral(" not found: ") + id; }
    const char* what() const noexcept override { return m_what.c_str(); }

    QString kind;
    QString id;

private:
    std::string m_what;
};
