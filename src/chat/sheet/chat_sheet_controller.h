#pragma once

#include "chat/store/chat_provider.h"
#include "data/models/source_model.h"
#include "kit/ui/w_ui_clock.h"
#include "shell/services/chat_services.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class TtsUtils;
class TtsToggle;
class WCancelToken;

// The question path of the notebook chat sheet, without widgets: the checks, the request, the
// transport, the streamed pieces, stop, the timers and the repair of an answer left streaming.
// The view feeds it the field's text and follows its signals. A running stream outlives it: the
// stream's callbacks hold their own exchange object and only reach back through a QPointer.
class ChatSheetController : public QObject {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;
    using Params = ChatServices::ChatSheetParams;

    static constexpr qint64 kStopControlDelayMs = 1000;
    static constexpr qint64 kReviewDelayMs = 2000;

    struct Options {
        // The notebook's chat box; default `ChatProvider::getStoreByNotebook`.
        std::optional<ChatStore> store {};
        // Default: the process-wide speech entry.
        TtsUtils* tts = nullptr;
    };

    ChatSheetController(NotebookModel notebook, Params params, Options options, QObject* parent = nullptr);
    ChatSheetController(NotebookModel notebook, Params params)
        : ChatSheetController(std::move(notebook), std::move(params), Options {})
    { }
    ~ChatSheetController() override;

    // After the first frame: loads the chat, turns an answer left streaming into an answer and
    // sends the initial message when asked to.
    QCoro::Task<void> open();
    // The sheet goes: speech stops, the timer goes, pending box writes are written, and the box
    // is closed unless an answer is still running. A running stream is not stopped. Idempotent.
    void close();
    bool isOpen() const { return !m_closed; }

    // Sends the field's text as the next question.
    QCoro::Task<void> submit(QString text);
    // Ends the running stream or call and clears the loading flag.
    void stop();

    // The request for `question`, given the ids of the sources in use and the pinned notes.
    Json buildRequest(const QString& question, const QList<qint64>& sources, const QList<qint64>& notes) const;

    bool showStop() const { return m_showStop; }
    bool loading() const;
    ChatProvider* provider() const { return m_provider; }
    const ChatStore& store() const { return m_store; }
    const NotebookModel& notebook() const { return m_notebook; }
    const Params& params() const { return m_params; }
    // The open notebook's first source, taken when the sheet opens.
    const std::optional<SourceModel>& currentSource() const { return m_currentSource; }
    // The first source is audio or a video link.
    bool citationsPossible() const;
    bool opened() const { return m_opened; }
    TtsToggle& tts() { return *m_ttsToggle; }
    // Shared, so a reading still under way when the sheet closes ends on a live object.
    std::shared_ptr<TtsToggle> sharedTts() const { return m_ttsToggle; }
    TtsUtils& ttsUtils() { return *m_tts; }

    // --- Called by the running exchange while the sheet is open.
    void keepStopFunction(std::function<void()> stop) { m_stopFunction = std::move(stop); }
    void forgetStopFunction() { m_stopFunction = nullptr; }
    // A streamed piece: the pending timer goes (the stop control stays as it is) and the force
    // stop is armed again.
    void pieceArrived();
    // Cancels the pending timer; `hideStop` also hides the stop control.
    void clearTimer(bool hideStop = true);
    void requestScroll() { emit scrollToBottomRequested(); }

signals:
    void showStopChanged(bool show);
    // A question was taken: the field empties.
    void inputCleared();
    void scrollToBottomRequested();
    // After the chat was loaded (and repaired).
    void loaded();

private:
    QCoro::Task<void> submitRest(qint64 key, Json request, QString question);
    QCoro::Task<void> submitStream(qint64 key, Json request, QString question);
    void startStopControlTimer();
    void setShowStop(bool show);
    void repairNewest();

    NotebookModel m_notebook;
    Params m_params;
    ChatStore m_store;
    QPointer<ChatProvider> m_provider;
    TtsUtils* m_tts = nullptr;
    std::shared_ptr<TtsToggle> m_ttsToggle;
    std::optional<SourceModel> m_currentSource;
    WUiTimer m_timer;
    std::function<void()> m_stopFunction;
    std::shared_ptr<WCancelToken> m_cancelToken;
    bool m_showStop = false;
    bool m_closed = false;
    bool m_opened = false;
};
