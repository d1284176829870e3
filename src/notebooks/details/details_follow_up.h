#pragma once

#include "data/models/source_model.h"

#include <QObject>

#include <qcorotask.h>

struct DetailsState;

// The notebook page's follow-up after a transcription: the rough notes typed while recording
// become a note the server works up, and a young notebook without tags or snippet asks for a
// title, which the page's working copy takes.
class DetailsFollowUp : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kTitleMaxAgeMs = 12LL * 3600 * 1000;

    DetailsFollowUp(DetailsState& state, QObject* parent);

    bool roughNotesSettled() const { return m_roughNotesSettled; }

    // The notebook's first source finished its transcription.
    void handleFinishTranscribe(const SourceModel& source);
    QCoro::Task<void> initRoughNotes();
    QCoro::Task<void> updateTitle();
    // Whether a rough-notes run of the notebook is under way anywhere in the process.
    static bool roughNotesRunning(qint64 notebookId);
    // Tests: forgets the process-wide title answers and rough-notes runs.
    static void resetForTests();

signals:
    // The working copy took the answered title.
    void changed();

private:
    QCoro::Task<void> runRoughNotes();

    DetailsState& m_state;
    bool m_roughNotesSettled = false;
};
