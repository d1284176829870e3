#pragma once

#include "data/models/folder_model.h"
#include "data/models/note_model.h"
#include "data/models/notebook_model.h"
#include "data/models/source_model.h"
#include "kit/models/w_stat.h"
#include "kit/ui/w_ui_clock.h"
#include "shell/home/home_filter.h"
#include "shell/home/home_nav.h"
#include "shell/home/hp_content.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

class FloatingBtn;
class HomeActionBar;
class HomeRecordBar;
class HomeCreation;
class HomeLibraryColumn;
class HomeRecordingWatch;
class HomeSearch;
class HomeSelection;
class HomeSidebarChrome;
class HomeStartup;
class MacHomeSidebar;
class QStackedLayout;
class QVBoxLayout;
class WScrollController;

// The signed-in user's first screen: the sidebar, the library (or the chat with all notebooks,
// or one notebook opened inside the page) and the New button. It loads the library once it is
// built, starts the background duties that keep it current (`HomeStartup`) after its first
// frame, and hands the roads to a new notebook to `HomeCreation`.
class HomePage : public QWidget {
    Q_OBJECT
public:
    explicit HomePage(bool isNewUser = false, QWidget* parent = nullptr);
    ~HomePage() override;

    // --- State, for the views and for tests.
    WStat loadStat() const;
    // Where the page stands: section, filters, search and the notebook opened inside it.
    const HomeNav& nav() const { return m_nav; }
    bool isEditMode() const;
    HomeViewState viewState() const;
    // Whether the New-button slot holds the button now.
    bool newButtonPresent() const;

    MacHomeSidebar* sidebar() const { return m_sidebar; }
    // Whether the sidebar shows, its width, the resizable layout and the title bar's toggle.
    HomeSidebarChrome* sidebarChrome() const { return m_sidebarChrome; }
    // The sidebar search's pause before a typed text applies.
    HomeSearch* search() const { return m_search; }
    // The notebooks area: the library column or the notebook opened inside the page.
    HomeLibraryColumn* column() const { return m_column; }
    HPContent* library() const;
    QWidget* ragPage() const { return m_rag; }
    QWidget* newButtonSlot() const { return m_newButtonSlot; }
    FloatingBtn* floatingBtn() const { return m_floatingBtn; }
    // Selection mode: the ticked notebooks and the bulk actions.
    HomeSelection* selection() const { return m_selection; }
    // The selection mode's action bar.
    HomeActionBar* actionBar() const { return m_actionBar; }
    // The mini recording bar's place at the bottom of the content area.
    HomeRecordBar* recordBar() const { return m_recordBar; }
    WScrollController* scrollController() const { return m_scrollController; }
    HomeCreation* creation() const { return m_creation; }

    // --- Handlers of the sidebar, the library and the bars.
    void handleTapAllNotebooks();
    void handleFolderChanged(std::optional<FolderModel> folder);
    void handleRag();
    void handleTapSetting();
    void handleTapTimeline();
    void handleTapNotebook(const NotebookModel& notebook);

protected:
    // Focusing the search field leaves selection mode.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildView();
    MacHomeSidebar* buildSidebar();
    // Builds the page's own views again in the theme and the language now in force.
    void applyLook();
    // Shows the state: sidebar selection, section, library or embedded notebook, New-button slot.
    void refresh();
    void refreshContent();
    void refreshNewButtonSlot();
    // Runs `then` once the sub page on top (if any) has gone as a user leaves it.
    void leaveSubPageThen(std::function<void()> then);
    void showAllNotebooks();
    void showAssistant();
    // The search text now in force; a text to look for first leaves the page on top for the library.
    void applySearch(const QString& text);
    // The library's Go back link: the whole library, unfiltered.
    void handleGoBack();
    // Opens `notebookId` inside the page, in the notebooks section.
    void showEmbedded(std::optional<qint64> notebookId, std::optional<NoteModel> note, bool isCreate,
        std::optional<SourceModel> source);

    // The first load and the page's own listeners, on the turn after it is built.
    void startOnceBuilt();
    void initEvents();
    void initListener();
    void removeEvents();

    QString m_subscriberId;
    HomeNav m_nav;
    double m_floatingBtnSpace = 0;
    bool m_started = false;
    QPointer<HomeRecordingWatch> m_recordingWatch;
    HomeStartup* m_startup = nullptr;
    HomeCreation* m_creation = nullptr;
    HomeSelection* m_selection = nullptr;

    WScrollController* m_scrollController = nullptr;
    HomeSearch* m_search = nullptr;
    HomeSidebarChrome* m_sidebarChrome = nullptr;
    MacHomeSidebar* m_sidebar = nullptr;
    QStackedLayout* m_contentStack = nullptr;
    QWidget* m_rag = nullptr;
    HomeLibraryColumn* m_column = nullptr;
    QWidget* m_newButtonSlot = nullptr;
    FloatingBtn* m_floatingBtn = nullptr;
    HomeActionBar* m_actionBar = nullptr;
    HomeRecordBar* m_recordBar = nullptr;
};
