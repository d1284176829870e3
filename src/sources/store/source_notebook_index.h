#pragma once

#include "data/models/source_model.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// The source store's lookups by notebook: where each notebook's sources stand in the list, and the
// source a change last touched in each notebook.
class SourceNotebookIndex {
public:
    // Where the notebook's sources stand in `list`, in list order. One pass over the list serves
    // every notebook (the library asks for each of them in turn) until `listChanged`.
    const QList<qsizetype>& positionsOf(const QList<SourceModel>& list, const std::optional<qint64>& notebookId)
    {
        if (!m_positions) {
            Positions& positions = m_positions.emplace();
            positions.byId.reserve(list.size());
            for (qsizetype i = 0; i < list.size(); ++i) {
                const std::optional<qint64>& nid = list.at(i).nid;
                (nid ? positions.byId[*nid] : positions.withoutId).append(i);
            }
        }
        if (!notebookId)
            return m_positions->withoutId;
        static const QList<qsizetype> none;
        const auto found = m_positions->byId.constFind(*notebookId);
        return found == m_positions->byId.constEnd() ? none : *found;
    }
    void listChanged() { m_positions.reset(); }

    std::optional<SourceModel> touched(const std::optional<qint64>& notebookId) const
    {
        const auto found = m_touched.constFind(keyOf(notebookId));
        return found == m_touched.constEnd() ? std::nullopt : std::optional(*found);
    }
    void touch(const SourceModel& source) { m_touched.insert(keyOf(source.nid), source); }
    void forget(const std::optional<qint64>& notebookId) { m_touched.remove(keyOf(notebookId)); }

private:
    struct Positions {
        QHash<qint64, QList<qsizetype>> byId;
        QList<qsizetype> withoutId;
    };

    static QString keyOf(const std::optional<qint64>& notebookId)
    {
        return notebookId ? QString::number(*notebookId) : QStringLiteral("null");
    }

    std::optional<Positions> m_positions;
    QHash<QString, SourceModel> m_touched;
};
