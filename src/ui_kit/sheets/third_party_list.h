#pragma once

#include "kit/models/w_option_item.h"

#include <QList>

// The export targets every note, podcast and short-video export sheet picks its tiles from, in
// one fixed order: "email", "reminders", "notes", "pdf", "audio", "video". Callers filter the
// list; they never reorder it.
class ThirdPartyList {
public:
    // Made on first use, its titles translated then, and kept for the process.
    static const ThirdPartyList& instance();

    const QList<WOptionItem>& list() const { return m_list; }
    // The targets of `ids` in catalogue order; unknown ids are left out.
    QList<WOptionItem> pick(const QStringList& ids) const;

private:
    ThirdPartyList();
    QList<WOptionItem> m_list;
};
