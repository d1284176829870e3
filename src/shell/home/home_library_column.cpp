#include "shell/home/home_library_column.h"

#include "kit/theme/w_screen_util.h"
#include "kit/ui/w_layout_items.h"
#include "shell/layout/mac_desktop_content.h"
#include "shell/navigation/mac_desktop_sub_page_controller.h"
#include "shell/navigation/page_leave_keys.h"

#include <QApplication>
#include <QVBoxLayout>

#include <cmath>

namespace {

MacAllNotebooksTopBar* buildTopBar(const MacAllNotebooksTopBar::Params& params)
{
    auto* topBar = new MacAllNotebooksTopBar(params);
    topBar->setFixedHeight(int(std::lround(MacDesktopContent::navHeight())));
    return topBar;
}

} // namespace

HomeLibraryColumn::HomeLibraryColumn(QObject* parent)
    : QObject(parent)
    , m_host(new QWidget)
{
    m_hostLayout = new QVBoxLayout(m_host);
    m_hostLayout->setContentsMargins(0, 0, 0, 0);
    m_hostLayout->setSpacing(0);
    m_column = new QWidget;
    m_column->setObjectName(QStringLiteral("LibraryColumn"));
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(0, 0, 0, 0);
    m_columnLayout->setSpacing(0);
    m_hostLayout->addWidget(m_column);
}

void HomeLibraryColumn::showDetails(const std::function<QWidget*()>& build, const QString& key)
{
    closeDetails();
    // Only a stop the keyboard alone reaches (a card) takes the focus back: a view a mouse
    // click focused on its way to the card keeps no claim to it.
    QWidget* focused = QApplication::focusWidget();
    const bool keyboardStop = focused && !(focused->focusPolicy() & Qt::ClickFocus);
    m_focusBeforeDetails = keyboardStop && m_column->isAncestorOf(focused) ? focused : nullptr;
    // The library stays as it is, hidden: leaving the notebook shows it again where it was left.
    m_column->hide();
    QWidget* details = build();
    m_details = details;
    m_detailsKey = key;
    // Escape and the mouse's Back button leave the notebook as its back control does, unless a
    // sub page lies over it. Queued: leaving deletes the page that holds the key filter.
    QPointer<HomeLibraryColumn> self(this);
    new PageLeaveKeys(
        details, [] { return !MacDesktopSubPageController::instance().hasSubPage(); },
        [self] {
            QMetaObject::invokeMethod(
                self,
                [self] {
                    if (self)
                        emit self->detailsLeft();
                },
                Qt::QueuedConnection);
        });
    m_hostLayout->addWidget(details);
}

void HomeLibraryColumn::leaveDetails()
{
    const bool leavingNotebook = m_details != nullptr;
    closeDetails();
    m_column->show();
    if (leavingNotebook && m_focusBeforeDetails && m_focusBeforeDetails->isVisible())
        m_focusBeforeDetails->setFocus(Qt::OtherFocusReason);
    m_focusBeforeDetails = nullptr;
}

void HomeLibraryColumn::showLibrary(
    HPContent::Params params, const QString& key, const std::optional<MacAllNotebooksTopBar::Params>& bar)
{
    if (m_library && key == m_libraryKey) {
        // A renamed folder renames its heading too.
        if (m_topBar && bar
            && (m_topBar->params().selectionMode != bar->selectionMode || m_topBar->params().title != bar->title)) {
            MacAllNotebooksTopBar* rebuilt = buildTopBar(*bar);
            delete m_columnLayout->replaceWidget(m_topBar, rebuilt);
            m_topBar->hide();
            m_topBar->deleteLater();
            m_topBar = rebuilt;
        }
        m_library->setParams(std::move(params));
        return;
    }
    m_libraryKey = key;
    clearLibrary();
    if (bar) {
        m_topBar = buildTopBar(*bar);
        m_columnLayout->addWidget(m_topBar);
    }
    m_columnLayout->addSpacing(int(std::lround(WScreenUtil::instance().h(4))));
    m_library = new HPContent(std::move(params), m_column);
    emit libraryChanged(m_library);
    m_columnLayout->addWidget(m_library, 1);
}

void HomeLibraryColumn::rebuildLibrary()
{
    if (m_library)
        m_libraryKey.clear();
}

void HomeLibraryColumn::clearLibrary()
{
    m_library = nullptr;
    emit libraryChanged(nullptr);
    m_topBar = nullptr;
    // Hidden at once: a frame painted before their deletion shows only the new content.
    WLayoutItems::clear(m_columnLayout, { .hide = true });
}

void HomeLibraryColumn::closeDetails()
{
    m_detailsKey.clear();
    if (!m_details)
        return;
    QWidget* details = m_details;
    m_details = nullptr;
    m_hostLayout->removeWidget(details);
    // Hidden at once, as the library's views are; deleted later: its own handler may be closing it.
    details->hide();
    details->deleteLater();
}
