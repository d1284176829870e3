#pragma once

#include "kit/models/w_option_item.h"
#include "notes/catalog/action_item.h"

#include <QHash>
#include <QList>

#include <optional>

// The roles a user can give when setting up the account.
class RoleData {
public:
    static RoleData& instance();
    // "student", "business", "marketing", "researcher", "other".
    const QList<WOptionItem>& list() const { return m_list; }

private:
    RoleData();
    QList<WOptionItem> m_list;
};

// The quick actions of the notebook page, chosen by the user's role.
class ActionList {
public:
    static ActionList& instance();

    // The current role's list without hidden entries.
    QList<ActionItem> list() const;
    // The list of a role (exact id match; anything else gives the default list).
    QList<ActionItem> listForRole(const std::optional<QString>& role) const;
    // The signed-in user's role, else the role stored before sign-in; none without a mounted
    // user holder.
    static std::optional<QString> currentRole();

private:
    ActionList();

    QHash<QString, ActionItem> m_items;
};
