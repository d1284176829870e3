#pragma once

#include "data/models/notebook_model.h"
#include "data/models/source_model.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class QVBoxLayout;
class TShareTile;
class WSwitch;

// The notebook's share sheet: its web link (share, copy, open access), publishing, the exports
// that fit its source and, for an image source, adding images. It redraws from the notebook
// store. Opened for a notebook whose sharing was never chosen, it opens the web link to anyone.
class NotebookShareSheet : public QWidget {
    Q_OBJECT
public:
    // One section as shown: its heading (empty for none) and its rows' ids and titles.
    struct Section {
        QString name; // "web", "publish", "export", "add"
        QString heading;
        QStringList ids;
        QStringList titles;
    };

    NotebookShareSheet(NotebookModel notebook, std::optional<SourceModel> source, QWidget* parent = nullptr);

    const QList<Section>& sections() const { return m_sections; }
    // The row of `id` in the sections shown now (the first, for an id two sections share).
    TShareTile* tile(const QString& id, const QString& section = {}) const;
    WSwitch* accessSwitch() const;
    QWidget* copyLinkButton() const { return m_copy; }
    const NotebookModel& notebook() const { return m_latest; }

private:
    void rebuild();
    void tapExport(const QString& id);

    NotebookModel m_notebook;
    NotebookModel m_latest;
    SourceModel m_source;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_scroll = nullptr;
    QList<Section> m_sections;
    QList<QPair<QString, QPointer<TShareTile>>> m_tiles;
    QPointer<QWidget> m_switch;
    QPointer<QWidget> m_copy;
};

// The compact full-notebook sheet: share as text, export as PDF, print.
class NotebookShareSheet2 : public QWidget {
    Q_OBJECT
public:
    NotebookShareSheet2(NotebookModel notebook, SourceModel source, QWidget* parent = nullptr);
    const QList<TShareTile*>& tiles() const { return m_tiles; }

private:
    QList<TShareTile*> m_tiles;
};
