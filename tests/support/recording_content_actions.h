/*
 * Turns each requested action into a line of text in `calls`, in the order of the requests, so a
 * test can compare the whole list at once; nothing is edited, copied or shared.
 */
#pragma once

#include "sources/actions/source_content_actions.h"

#include <QStringList>

namespace sourcestest {

// Records the source content actions a view asks for, one line each.
class RecordingContentActions : public SourceContentActions {
public:
    void editSourceContent(QWidget*, const SourceModel& source) override { calls << "edit " + id(source); }
    void copySourceContent(QWidget*, const SourceModel& source, bool withTimestamp, bool withWatermark) override
    {
        // The flags print as 1 or 0: source 7 with a timestamp and no watermark gives "copy 7 ts=1
        // wm=0".
        calls << QStringLiteral("copy %1 ts=%2 wm=%3").arg(id(source)).arg(withTimestamp).arg(withWatermark);
    }
    void shareSourceContent(QWidget*, const SourceModel& source, const NotebookModel& notebook, bool withTimestamp,
        bool withWatermark) override
    {
        calls << QStringLiteral("share %1 nb=%2 ts=%3 wm=%4")
                     .arg(id(source))
                     .arg(notebook.id.value_or(0))
                     .arg(withTimestamp)
                     .arg(withWatermark);
    }
    void shareSourceAudio(const SourceModel& source) override { calls << "audio " + id(source); }

    QStringList calls;

private:
    // A source without an id shows as 0.
    static QString id(const SourceModel& source) { return QString::number(source.id.value_or(0)); }
};

} // namespace sourcestest
