#pragma once

#include "data/models/note_model.h"
#include "kit/w_timer.h"
#include "shell/services/output_services.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

// The server jobs of the outputs that are still running. One poller per kind follows the newest
// note a road started: on each tick it asks the server for the note while the store still holds
// it loading, and stores the finished note, so the notebook page redraws from the store. Made on
// first use; a poller stops after its last tick or once the store no longer holds its note (the
// notebook was closed).
class OutputJobs : public QObject {
    Q_OBJECT
public:
    // A poller refreshes on ticks 1 to 29 and is cleared on its 30th.
    static constexpr int kPollerLastTick = 30;

    static OutputJobs& instance();

    // Follows `note` with the poller of `kind`, in place of the note it followed before.
    void follow(OutputKind kind, const NoteModel& note);
    bool polling(OutputKind kind) const;
    // The note key the poller of `kind` follows (empty when none).
    QString pollKey(OutputKind kind) const;
    // Stops every poller.
    void stopAll();
    // Tests: the poller's interval instead of the configured one (none: the configured one).
    void setIntervalForTests(OutputKind kind, std::optional<qint64> intervalMs);

    // Fetches the job's note with `fetch` and, once `stillLoading` says it is made, replaces the
    // stored note with it (only while the asking view is `mounted`). One refresh per note at a
    // time in `running`: a second start while one runs returns at once. Failures show a toast
    // only with `showLoading`.
    static QCoro::Task<void> refreshOnce(QSet<qint64>& running, bool mounted, NoteModel note, bool showLoading,
        std::function<QCoro::Task<NoteModel>()> fetch, std::function<bool(NoteModel&)> stillLoading);

private:
    struct Poller {
        WTimer timer;
        QString key;
        std::optional<qint64> intervalMs;
    };
    Poller* poller(OutputKind kind);
    const Poller* poller(OutputKind kind) const;
    void tick(OutputKind kind, WPeriodicTimer& running);

    Poller m_podcast;
    Poller m_brainrot;
};
