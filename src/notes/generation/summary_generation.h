#pragma once

#include "data/models/note_model.h"
#include "kit/ui/w_ui_clock.h"

#include <nlohmann/json_fwd.hpp>

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The generation of one text note over the websocket stream: sends the request, appends the
// streamed text to its own copy of the note, offers Stop, stops a stalled stream, saves the
// result once (a new note is added and announced, an existing one gets its content) and counts
// finished work for the review prompt.
// The note page owns it while open. A page closed mid-stream hands it over with `release`: the
// stream then runs to its end and its text is saved as if the page were still open, after which
// the controller deletes itself. It never holds the page.
class SummaryGeneration : public QObject {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;

    // The delays of a generation; tests shorten the watchdog.
    struct Timing {
        qint64 stopDelayMs = 1000; // until the Stop control shows
        qint64 stallMs = 8000; // without a piece after text: the stream is stopped
        qint64 reviewDelayMs = 1000;
        qint64 watchdogMs = 120000; // the stream's silence check
    };
    static Timing& timing();

    explicit SummaryGeneration(NoteModel note, QObject* parent = nullptr);
    ~SummaryGeneration() override;

    // The note shown and streamed into.
    const NoteModel& currentItem() const { return m_currentItem; }
    void setCurrentItem(NoteModel note);
    // The opening note as read back from its server form: template, rough notes, fallback
    // language and clip of every saved result.
    NoteModel& cacheItem();
    const QString& onceKey() const { return m_onceKey; }

    bool isStreaming() const { return m_isStreaming; }
    bool showStop() const { return m_showStop; }
    bool isRequesting() const { return m_isRequesting; }
    bool isStoppedByUser() const { return m_isStoppedByUser; }
    bool isReleased() const { return m_released; }

    // Starts one generation and returns at once; nothing while a request is in flight. "v"
    // always goes out as 3.
    void submit(Json request, bool isTranslate = false);
    // The Stop control: cancels the running stream.
    void stopByUser();
    // Lets the next submission save its own result.
    void releaseOnce();
    // The page is closing: the Stop timer goes; a running generation ends and saves by itself,
    // then the controller deletes itself (at once when nothing runs).
    void release();

signals:
    void changed();
    // One text piece was appended to the note's streamed text.
    void pieceAppended(const QString& piece);

private:

    void handleWsOnData(quint64 serial, const QString& text);
    void handleOnWsError(const WException& error);
    void handleOnWsDone();
    void handleOnWsClose();
    void handleStop();
    void clearTimer(bool showUpdate = true);
    QCoro::Task<void> recordWsResult(std::optional<QString> language, std::optional<QStringList> clip);
    void setupReview();
    void finishIfReleased();

    NoteModel m_currentItem;
    std::optional<NoteModel> m_cacheItem;
    NoteModel m_opening;
    QString m_onceKey;
    std::function<void()> m_canceller;
    WUiTimer m_timer;
    // Bumped per submission: callbacks of an earlier stream change nothing of a later one.
    quint64 m_serial = 0;
    int m_pendingSaves = 0;
    bool m_showStop = false;
    bool m_isStreaming = false;
    bool m_isStoppedByUser = false;
    bool m_isRequesting = false;
    bool m_released = false;
};
