/*
 * Switches the selection action bar in and out of an animated slot and carries the keyboard focus
 * between it and the library. Each showing builds a new bar, which notes the library entry the
 * focus came from; hiding uses that note to return the focus.
 */
#include "shell/home/home_action_bar.h"

#include "kit/ui/w_animation_switcher.h"
#include "kit/ui/w_ui_clock.h"
#include "shell/home/floating_btn.h"
#include "shell/home/hp_content.h"
#include "ui_kit/scroll/w_masonry_grid_view.h"

#include <QApplication>

#include <algorithm>

HomeActionBar::HomeActionBar(QObject* parent)
    : QObject(parent)
    , m_slot(new WAnimationSwitcher(nullptr, kSwitchMs, QStringLiteral("false")))
{
    m_slot->setObjectName(QStringLiteral("ActionBarSlot"));
    m_slot->hide();
}

void HomeActionBar::rebuild()
{
    if (!m_shown)
        return;
    // Cleared first, as setShown ignores a call that doesn't change the state.
    m_shown = false;
    setShown(true);
}

void HomeActionBar::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    QWidget* bar = nullptr;
    const QWidget* focused = QApplication::focusWidget();
    // Read before the bar is switched out, while the focus may still be inside it.
    const bool barHadFocus = focused && m_slot->isAncestorOf(focused);
    if (shown) {
        bar = new FloatingActionBtn([this](const QString& id) { emit actionTapped(id); });
        m_entryBeforeBar = -1;
        // The bar is the connection's context, so tracking ends with it. Moves within the bar keep
        // the noted entry, because the widget left is then no library entry.
        connect(qApp, &QApplication::focusChanged, bar, [this, bar](QWidget* old, QWidget* now) {
            if (m_library && m_library->grid() && now && bar->isAncestorOf(now))
                if (const int entry = m_library->grid()->indexOf(old); entry >= 0)
                    m_entryBeforeBar = entry;
        });
        m_slot->show();
    } else {
        // Once the bar has gone out, the empty slot hides.
        QPointer<HomeActionBar> self(this);
        // The state is checked again when the timer fires, since the bar may have been shown again
        // within the 200 ms.
        WUiClock::instance().singleShot(kSwitchMs, m_slot, [self] {
            if (self && !self->m_shown)
                self->m_slot->hide();
        });
    }
    m_slot->setChild(bar, shown ? QStringLiteral("true") : QStringLiteral("false"));
    // The bar going out with the keyboard's focus hands it back to the library, not on round the
    // window to the title bar.
    if (!shown && barHadFocus && m_library && m_library->grid())
        m_library->grid()->focusItem(std::max(0, m_entryBeforeBar));
}
