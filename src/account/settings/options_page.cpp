#include "account/settings/options_page.h"

#include "kit/theme/w_screen_util.h"
#include "kit/ui/w_look_changes.h"
#include "shell/layout/page_layout.h"
#include "ui_kit/controls/t_inputs.h"
#include "ui_kit/widgets/w_safe_area.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

double OptionsPage::initialOffset(const QList<WOptionItem>& options, const QString& selectedId, double windowHeight)
{
    const double row = WScreenUtil::instance().h(kRowHeight);
    const auto fitting = qsizetype(std::floor(windowHeight * kVisibleShare / row));
    if (fitting >= options.size())
        return 0;
    qsizetype index = -1;
    for (qsizetype i = 0; i < options.size(); ++i) {
        if (options[i].id == selectedId) {
            index = i;
            break;
        }
    }
    return double(std::max<qsizetype>(index - 3, 0)) * row;
}

OptionsPage::OptionsPage(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
    , m_selected(m_params.selectedId)
    , m_offset(initialOffset(m_params.options, m_params.selectedId, WScreenUtil::instance().screenHeight()))
{
    setObjectName(QStringLiteral("OptionsPage"));
    const int side = int(std::lround(WScreenUtil::instance().w(kSideMargin)));
    m_listHost = new QWidget;
    m_listHost->setObjectName(QStringLiteral("OptionsPageList"));
    auto* hostLayout = new QVBoxLayout(m_listHost);
    hostLayout->setContentsMargins(side, 0, side, 0);
    hostLayout->setSpacing(0);
    hostLayout->addStretch(1);

    // The page's own scroll area holds every row, so the start offset is reachable at once.
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("OptionsPageScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(m_listHost);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_listHost->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Goes to the start offset once the rows are laid out (the list ends earlier when the offset
    // lies past its end); the user's scrolling after that is left alone.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
        if (m_offsetApplied || max <= 0)
            return;
        m_offsetApplied = true;
        m_scroll->verticalScrollBar()->setValue(std::min(int(std::lround(m_offset)), max));
    });
    m_offsetApplied = m_offset <= 0;

    QWidget* body = m_scroll;
    if (m_params.safeArea)
        body = WSafeArea::minimum(body);
    m_frame = new PageLayout({ .title = m_params.title, .body = body });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    // A choice here may be the theme: the rows are built again in the one now in force.
    wFollowLookChanges(this, &OptionsPage::rebuildList);
    rebuildList();
}

void OptionsPage::select(const QString& id)
{
    m_selected = id;
    rebuildList();
    if (m_params.onChanged)
        m_params.onChanged(id);
}

void OptionsPage::rebuildList()
{
    auto* layout = static_cast<QVBoxLayout*>(m_listHost->layout());
    // The focus stays on the page: left on the old rows, it would pass on to a view behind the
    // settings window when they go, and Escape would no longer reach the window.
    const QWidget* focused = QApplication::focusWidget();
    const bool hadFocus = m_list && focused && (focused == m_list || m_list->isAncestorOf(focused));
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
    if (m_list) {
        // The old list may be running the click that got us here.
        m_list->hide();
        layout->removeWidget(m_list);
        m_list->deleteLater();
    }
    const QPointer<OptionsPage> self(this);
    m_list = new TOptionList({
        .selectedId = m_selected,
        .items = m_params.options,
        .onSelect =
            [self](const WOptionItem& item) {
                if (self)
                    self->select(item.id);
            },
        .shrinkWrap = true,
    });
    m_list->setObjectName(QStringLiteral("OptionsPageOptions"));
    // As tall as its rows: the page scrolls, not the list.
    m_list->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->insertWidget(0, m_list);
}
