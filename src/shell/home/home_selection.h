#pragma once

#include "data/models/notebook_model.h"
#include "data/models/source_model.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <qcorotask.h>

#include <memory>

class QWidget;
class WUiAnimation;

// The home library's selection mode: which notebooks are ticked, the edit-mode animation that
// slides the cards' check boxes in, and the bulk actions of the action bar (move to a folder,
// delete, merge into one new notebook).
class HomeSelection : public QObject {
    Q_OBJECT
public:
    static constexpr int kEditModeMs = 300;
    // Sources a merge may hold in all.
    static constexpr int kMergeSourceLimit = 5;

    // `page` hosts the sheets, dialogs and toasts.
    explicit HomeSelection(QWidget* page);

    bool isEditMode() const { return m_isEditMode; }
    // Whether the cards show their check boxes: in the mode, and after it while they slide out.
    bool cardsInSelectionLook() const;
    const QSet<qint64>& selectedIds() const { return m_selectedNotebookIds; }
    WUiAnimation* editModeController() const { return m_editModeController; }
    // Ease in and out over the controller: how far the cards have taken their selection look.
    double editModeValue() const;
    // The check boxes' horizontal offset in their own widths: -1 (outside, to the left) to 0.
    double checkboxSlide() const;
    // The ticked notebooks, in the library's order.
    QList<NotebookModel> selectedNotebooks() const;

    void handleEnterSelectedMode(const NotebookModel& notebook);
    void handleMacEnterSelectMode();
    // In selection mode: ticks or unticks the notebook.
    void handleTapNotebook(const NotebookModel& notebook);
    void handleCancelSelected(const NotebookModel& notebook);
    void leave();
    // "folder", "delete", "merge" or "close".
    QCoro::Task<void> handleTapFloatingActionBtn(QString id);

    // The merged notebook's request: the first notebook's request form without its id and
    // suggestions, titled with the time and ", Merged".
    static nlohmann::ordered_json mergeNotebookRequest(const NotebookModel& first, const QDateTime& time);
    // A source's copy for the merged notebook: no sid or nid, titled after its notebook, image
    // sources as an album whose local images are copied to new files.
    static SourceModel mergeSourceCopy(const SourceModel& source, const NotebookModel& notebook, const QDateTime& time);
    // `file` copied beside itself under a new name (the time in ms, a random part and its
    // extension); the new file's name, or none when it could not be copied.
    static std::optional<QString> copyBeside(const QString& file);

signals:
    // The mode or the selection changed: the page shows it once.
    void changed();
    // Entering the mode drops the notebook opened inside the page (before `changed`).
    void embeddedDropRequested();

private:
    void setMode(bool on);
    QCoro::Task<void> moveToFolder();
    QCoro::Task<void> deleteSelected();
    QCoro::Task<void> merge();

    QPointer<QWidget> m_page;
    bool m_isEditMode = false;
    QSet<qint64> m_selectedNotebookIds;
    WUiAnimation* m_editModeController = nullptr;
};
