#pragma once

#include "data/cache/cancel_token_utils.h"
#include "data/models/notebook_model.h"
#include "data/models/source_model.h"

// Cancel tokens of sources under "<notebook id>_<source id>" ("null" for a missing id), so that
// every key of one notebook's sources begins with that notebook's id and "_".
class SourceModelCancelTokenUtils : public CancelTokenUtils<SourceModel> {
public:
    QString getKey(const SourceModel& source) const override
    {
        const auto text = [](const std::optional<qint64>& id) {
            return id ? QString::number(*id) : QStringLiteral("null");
        };
        return text(source.nid) + QLatin1Char('_') + text(source.id);
    }

    // Forgets, without cancelling, the tokens of the notebook's sources.
    void removeByNotebook(const NotebookModel& notebook)
    {
        const QString prefix
            = (notebook.id ? QString::number(*notebook.id) : QStringLiteral("null")) + QLatin1Char('_');
        for (auto it = m_tokens.begin(); it != m_tokens.end();) {
            if (it.key().startsWith(prefix))
                it = m_tokens.erase(it);
            else
                ++it;
        }
    }

    bool contains(const SourceModel& source) const { return m_tokens.contains(getKey(source)); }
    qsizetype size() const { return m_tokens.size(); }
};
