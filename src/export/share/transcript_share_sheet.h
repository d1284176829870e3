#pragma once

#include "data/models/notebook_model.h"
#include "data/models/source_model.h"
#include "export/share/notebook_share_tiles.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class WSwitch;
class WText;

// "share_text" titled "common.copy": copies the source's text and HTML (no timestamps,
// watermark on) and leaves its sheet open; its options step copies with the chosen options, or,
// dismissed, brings the transcript sheet back.
class NotebookTextCopyTile : public TShareTile {
    Q_OBJECT
public:
    NotebookTextCopyTile(SourceModel source, NotebookModel notebook, int kind = 0);
    void tap();
    void more();

private:
    SourceModel m_source;
    NotebookModel m_notebook;
};

// The notebook's transcript sheet: share the text, copy, PDF, print.
class TranscriptShareSheet : public QWidget {
    Q_OBJECT
public:
    TranscriptShareSheet(NotebookModel notebook, SourceModel source, QWidget* parent = nullptr);
    QString title() const { return m_title; }
    const QList<TShareTile*>& tiles() const { return m_tiles; }

private:
    QString m_title;
    QList<TShareTile*> m_tiles;
};

// Shares a live transcript by its web link: the switch makes the link readable by anyone, the tag
// copies the link. The sharing choice lives in the source's payload and is saved through the
// source store, whose copy the recording flow publishes from.
class LiveTranscriptShareSheet : public QWidget {
    Q_OBJECT
public:
    explicit LiveTranscriptShareSheet(SourceModel source, QWidget* parent = nullptr);

    const SourceModel& source() const { return m_source; }
    bool shared() const;
    QString link() const;
    TShareTile* tile() const { return m_tile; }
    QWidget* copyTag() const { return m_copy; }
    WSwitch* sharingSwitch() const;
    QString description() const;

    // Flips sharing; switching off with `updatePublic` first publishes an empty, final copy.
    QCoro::Task<void> handleToggle(bool updatePublic);

private:
    void redraw();

    SourceModel m_source;
    TShareTile* m_tile = nullptr;
    QWidget* m_copy = nullptr;
    QWidget* m_switchHolder = nullptr;
    QPointer<QWidget> m_switch;
    WText* m_description = nullptr;
    bool m_toggling = false;
};
