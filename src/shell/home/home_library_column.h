#pragma once

#include "shell/home/hp_content.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QVBoxLayout;

// The home page's notebooks area: the library column (its bar and grid) or, in its place, the
// notebook opened inside the page. The library stays built while a notebook shows, so leaving
// the notebook finds it where it was, with the keyboard's focus back on the card it left.
class HomeLibraryColumn : public QObject {
    Q_OBJECT
public:
    explicit HomeLibraryColumn(QObject* parent);

    // What the page's content stack shows for the notebooks section.
    QWidget* host() const { return m_host; }
    HPContent* library() const { return m_library; }
    MacAllNotebooksTopBar* topBar() const { return m_topBar; }
    QWidget* details() const { return m_details; }

    // Whether the notebook opened under `key` shows now.
    bool showsDetails(const QString& key) const { return m_details && key == m_detailsKey; }
    // Puts the notebook `build` makes (opened under `key`) in place of the library, which stays
    // hidden as it is.
    void showDetails(const std::function<QWidget*()>& build, const QString& key);
    // Takes the notebook away, when one shows, and brings the library back.
    void leaveDetails();
    // The library under `key` (the bar and the folder shown): the same key shows `params` in
    // place, keeping the scroll position and the cards that did not change; a new one builds
    // the column again, with a bar when `bar` is given.
    void showLibrary(HPContent::Params params, const QString& key, const std::optional<MacAllNotebooksTopBar::Params>& bar);
    // The next showLibrary builds the library anew (a new look or language).
    void rebuildLibrary();

signals:
    void libraryChanged(HPContent* library);
    // Escape or the mouse's Back button left the notebook (on the turn after the key).
    void detailsLeft();

private:
    void closeDetails();
    void clearLibrary();

    QPointer<QWidget> m_host;
    QVBoxLayout* m_hostLayout = nullptr;
    QWidget* m_column = nullptr;
    QVBoxLayout* m_columnLayout = nullptr;
    QPointer<HPContent> m_library;
    QPointer<MacAllNotebooksTopBar> m_topBar;
    QString m_libraryKey;
    QPointer<QWidget> m_details;
    QString m_detailsKey;
    // What held the keyboard's focus in the library when a notebook opened: it takes it back when
    // the notebook closes.
    QPointer<QWidget> m_focusBeforeDetails;
};
