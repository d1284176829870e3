#pragma once

#include "data/models/note_model.h"
#include "data/models/notebook_model.h"
#include "data/models/source_model.h"
#include "notebooks/details/details_quick_actions.h"
#include "notebooks/details/details_state.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class DetailsEventWatch;
class DetailsFollowUp;
class DetailsRecordBar;
class DetailsSourceWork;
class RecordingServices;

// What the notebook chat sheet opens with.
struct DetailsChatRequest {
    QString initialMessage {};
    QList<qint64> sourceIds {};
    bool stt = false;
    bool submitWhenInit = false;
};

// The notebook page's behaviour without its widgets: the working copy of the notebook, the
// page's flags, what it does when it opens and closes and the actions its bars ask for. Its
// parts do the rest over the same state: the events it follows (DetailsEventWatch), the
// background work it resumes for the notebook's sources (DetailsSourceWork) and the follow-up
// after a transcription (DetailsFollowUp) and the quick-action sheet (DetailsQuickActions). The
// page's widgets are built
// over it and redrawn on `changed`. Work that waits checks afterwards that the controller
// still exists.
class DetailsController : public QObject {
    Q_OBJECT
public:
    struct Params {
        NotebookModel notebook;
        bool isCreate = false;
        std::optional<SourceModel> source {};
        std::optional<NoteModel> note {};
        bool macEmbedded = false;
        std::function<void()> onClose {};
    };
    using ChatRequest = DetailsChatRequest;

    // `context`: the widget dialogs and sheets open over (the page).
    DetailsController(Params params, QWidget* context, QObject* parent = nullptr);
    ~DetailsController() override;

    // Closing: timers, the recorder subscription, the open notebook's stores and the event
    // subscriptions. The page calls it before it goes; the destructor makes sure of it.
    void close();

    // Opening: the working copy, the source store's current notebook, the review prompt of a new
    // notebook, the templates; after the first frame the start-up steps.
    void open();

    // The recording session is this notebook's and not stopped: its id, split at "_", has at least
    // two parts and the first is the notebook's id.
    static bool isActiveRecording(const NotebookModel& notebook, const RecordingServices& recording);

    void setContext(QWidget* context) { m_context = context; }
    QWidget* context() const { return m_context; }
    const Params& params() const { return m_params; }
    const NotebookModel& item() const { return m_state.item; }
    const std::optional<SourceModel>& firstSource() const { return m_state.firstSource; }
    QList<SourceModel> sources() const;
    bool isRecording() const { return m_state.isRecording; }
    bool roughNotesSettled() const;
    bool syncingSource() const;
    // The recording bar shows: allowed, this notebook recording, the session not stopped.
    bool recordBarVisible() const;

    // --- Lifecycle and background work.
    QCoro::Task<void> initSource();
    void handleNotesLoaded(const QList<NoteModel>& notes);
    // The recording bar's tap: the recording page over the page, the bar hidden meanwhile.
    QCoro::Task<void> showRecordSheet();

    // --- Follow-up after a transcription (its part's work).
    QCoro::Task<void> initRoughNotes();
    QCoro::Task<void> updateTitle();
    // Tests: forgets the process-wide title answers and rough-notes runs.
    static void resetForTests();

    // --- Actions of the bars and the content.
    void handleOnAction(const QString& id);
    QCoro::Task<void> handleSubmit(ChatRequest request = {});
    void handleTapSuggestion(const QString& text);
    // The gate before chat and note creation.
    QCoro::Task<bool> beforeChat();
    // The quick-action sheet and what its rows do.
    DetailsQuickActions& quickActions() const { return *m_quickActions; }

signals:
    void changed();

protected:
    // The notebook chat sheet, wired to the chat subsystem's services at merge; completes when
    // the sheet has closed.
    virtual QCoro::Task<void> openChatSheet(ChatRequest request);
    // The chat store of the open notebook stops with the page (without notifying).
    virtual void stopChatStore();

private:
    // Takes the store's copy of the notebook when it changed.
    void followStoredNotebook();
    void refreshLoadingMedia();
    QCoro::Task<void> afterInitSource();
    // The notebook a notebook action answers becomes the working copy.
    QCoro::Task<void> takeNotebook(QCoro::Task<NotebookModel> action);
    QCoro::Task<void> handleDelete();
    QCoro::Task<void> handleEdit();
    void handleSourceAction(const QString& id);
    void redraw() { emit changed(); }

    Params m_params;
    QPointer<QWidget> m_context;
    DetailsState m_state;
    DetailsSourceWork* m_work;
    DetailsFollowUp* m_followUp;
    DetailsEventWatch* m_events;
    DetailsRecordBar* m_recordBar;
    DetailsQuickActions* m_quickActions;
    bool m_opened = false;
    bool m_closed = false;
};
