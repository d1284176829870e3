#pragma once

#include <QObject>
#include <QPointer>

class HPContent;
class WAnimationSwitcher;

// The selection mode's action bar at the bottom of the home page: it switches in and out with
// the mode, remembers the library entry the keyboard left for it, and reports the chosen action.
class HomeActionBar : public QObject {
    Q_OBJECT
public:
    static constexpr int kSwitchMs = 200;

    explicit HomeActionBar(QObject* parent);

    // Hidden while it holds nothing, so that it lies over nothing; the page places it.
    WAnimationSwitcher* slot() const { return m_slot; }
    // The library the keyboard leaves for the bar and comes back to.
    void setLibrary(HPContent* library) { m_library = library; }
    // Shows the bar while `shown`; a bar going out with the keyboard's focus hands it back to the
    // library.
    void setShown(bool shown);
    // Builds the bar again (in the look now in force) when it shows.
    void rebuild();

signals:
    // "folder", "delete", "merge" or "close".
    void actionTapped(const QString& id);

private:
    WAnimationSwitcher* m_slot;
    QPointer<HPContent> m_library;
    bool m_shown = false;
    // The library entry the keyboard left for the bar.
    int m_entryBeforeBar = -1;
};
