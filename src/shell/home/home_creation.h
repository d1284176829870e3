#pragma once

#include "data/models/notebook_model.h"
#include "data/models/source_model.h"
#include "shell/share_media_data.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <memory>
#include <optional>

struct HomeCreationState;
struct WOptionItem;
class QWidget;

// The roads to a new notebook from the home page: the New button and its feature sheet, the
// notebook with its first source (typed, uploaded, pasted, linked or recorded), notebooks from a
// web page, shared-in media and deep links, the page of a stopped recording's new notebook and the
// mini recording bar's controls. Sheets, dialogs and the recording page open over the page it serves.
class HomeCreation : public QObject {
    Q_OBJECT
public:
    // Serves `page` (also its parent) until destroyed.
    explicit HomeCreation(QWidget* page);
    ~HomeCreation() override;

    // The notebook of the latest creation flow, if any.
    const std::optional<NotebookModel>& lastCreatedNotebook() const { return m_lastCreatedNotebook; }

    // Listens for notebooks from a web page, shared-in media and deep links, until destroyed.
    void initEvents();

    // A tap on the New button ("add" asks the feature sheet which kind to create).
    QCoro::Task<void> handleTapFloatingBtn(QString id);
    // The feature sheet; the chosen feature id, or none when it was dismissed.
    QCoro::Task<std::optional<QString>> showFeatureSheet();
    // Pinned catalogue entries first (in pinned order, marked), then the rest in catalogue order.
    static QList<WOptionItem> featureSheetItems(const QStringList& pinned);
    // Starts the road of a feature id; the notebook creation runs on without being awaited.
    QCoro::Task<void> handleCreateSource(QString id, bool startRecord = false);
    struct CreateNotebookRequest {
        QString type;
        bool live = true;
        bool onDevice = false;
        std::optional<QString> content {};
        std::optional<QString> file {};
        QStringList files {};
        bool startRecord = false;
    };
    // A new notebook with its first source; completes when the flow has ended.
    QCoro::Task<void> handleCreateNotebook(CreateNotebookRequest request);
    // Opens the new notebook `notebook` as its own page (in place of the route on top when
    // `replace`), unless it is the notebook still recording; the mini bar steps aside meanwhile.
    QCoro::Task<void> openCreatedPage(NotebookModel notebook, bool replace);
    // The mini recording bar's controls.
    void handleTapRecorder();
    QCoro::Task<void> handleTapRecorderPause();
    QCoro::Task<void> handleTapRecorderResume();
    QCoro::Task<void> handleTapRecorderDone();
    // Cuts a new notebook's title to 220 UTF-16 units, never ending on half a surrogate pair.
    static QString cutTitle(const QString& title);
    static constexpr qsizetype kMaxTitleLength = 220;

signals:
    // A new flow starts: the search field and the search are to be emptied when either holds text.
    void clearSearchRequested();
    // The folder and the tags are to go, so that the new notebook shows.
    void clearFiltersRequested();
    // The new notebook is to open inside the page, in its creating state, on its first source.
    void openCreatedRequested(const NotebookModel& notebook, const std::optional<SourceModel>& source);
    // The mini recording bar is to show or hide.
    void recordBarShownRequested(bool shown);
    // The notebook of the latest creation flow changed (none while a flow starts).
    void lastCreatedNotebookChanged(const std::optional<NotebookModel>& notebook);

private:
    void setLastCreatedNotebook(std::optional<NotebookModel> notebook);
    // A notebook from a web page or from shared-in media (type, file, files, content).
    void createNotebookFromMedia(const ShareMediaData& media);
    // The steps of handleCreateNotebook that may fail; what they made stays in `state`.
    QCoro::Task<void> runCreationSteps(std::shared_ptr<HomeCreationState> state, CreateNotebookRequest request);
    void showRecordSheet(const SourceModel& source, bool startRecord);
    // Opens the recording page as the sub page "record"; the bar returns `barDelayMs` after it closes.
    QCoro::Task<void> openRecordPage(std::optional<SourceModel> source, bool startRecord, int barDelayMs);

    QWidget* m_page;
    std::optional<NotebookModel> m_lastCreatedNotebook;
};
