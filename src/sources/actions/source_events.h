#pragma once

#include "data/models/source_model.h"

#include <QObject>

// What happens to sources that views showing them follow, as typed signals: a source's images
// saved, the notebook page's fetch of a transcript. One object for the process, so a listener
// connects once with itself as context and is let go when it is destroyed.
class SourceEvents : public QObject {
    Q_OBJECT
public:
    static SourceEvents& instance();

    // A source's images were added or removed and the source saved; `source` is the copy the
    // action changed.
    void announceImagesUpdated(const SourceModel& source) { emit imagesUpdated(source); }
    // The notebook page fetched the transcript of one of its audio or video sources.
    void announceTranscriptFetched(const SourceModel& source) { emit transcriptFetched(source); }

signals:
    void imagesUpdated(const SourceModel& source);
    void transcriptFetched(const SourceModel& source);

private:
    SourceEvents() = default;
};
