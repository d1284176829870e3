/*
 * Builds the fallback view for a failed build and decides when its way back is offered. guard()
 * runs a builder and turns an exception or a null result into a WErrorWidget. The button sits in
 * an area that starts hidden; show and resize events lead to updateGoBack(), which weighs the
 * current height and the navigator found from this widget.
 */
#include "ui_kit/app/w_error_widget.h"

#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_i18n.h"
#include "kit/w_logger.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_text.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace {

QString errorText()
{
    QString text = wTr(Msg::messagesErrorX);
    text.replace(QStringLiteral("{x}"), wTr(Msg::commonSomethingWentWrong));
    return text;
}

} // namespace

WErrorWidget::WErrorWidget(QWidget* parent)
    : QWidget(parent)
{
    const WThemeData& data = myTheme().themeData();
    m_message = new WText(errorText(), { .style = data.textTheme.bodyMedium, .textAlign = WTextAlign::center });

    // The tap handler holds a guarded pointer, so a tap that arrives after this view has gone does
    // nothing.
    QPointer<WErrorWidget> self(this);
    m_goBack = new WContainer({
        .child = new WText(wTr(Msg::commonGoBack),
            { .style = data.textTheme.labelLarge.copyWith({ .color = data.colorScheme.primary }), .maxLines = 1 }),
        .onTap =
            [self] {
                if (self)
                    WNavigatorUtils::safePop(self);
            },
        .height = 40,
        .radius = 20,
        .color = myColorTheme().neutral9,
        .boxShadow = WShadowList { { 0x33000000, QPointF(0, 1), 3, 0 } },
        .padding = QMarginsF(24, 0, 24, 0),
        .center = true,
    });

    // The gap travels with the button so that without it the text alone is centred.
    m_goBackArea = new QWidget;
    auto* area = new QVBoxLayout(m_goBackArea);
    area->setContentsMargins(0, int(std::lround(WScreenUtil::instance().h(8))), 0, 0);
    area->addWidget(m_goBack, 0, Qt::AlignHCenter);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Equal stretches above and below keep the message, with the button area when shown, centred
    // vertically.
    layout->addStretch(1);
    layout->addWidget(m_message, 0, Qt::AlignHCenter);
    layout->addWidget(m_goBackArea, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    // Hidden until the first show or resize, when the widget has a height and a place in the tree
    // to look for a navigator from.
    m_goBackArea->setVisible(false);
}

QWidget* WErrorWidget::guard(const std::function<QWidget*()>& build)
{
    try {
        if (QWidget* view = build())
            return view;
        // A null view is logged and falls through to the same fallback as an exception, so callers
        // need no null check. The fallback has no parent yet; the caller places it.
        WLogger(QStringLiteral("WApp")).error(QStringLiteral("a view builder returned no view"));
    } catch (...) {
        WLogger(QStringLiteral("WApp"))
            .error(QStringLiteral("view failed to build: ") + describeError(std::current_exception()));
    }
    return new WErrorWidget;
}

bool WErrorWidget::offersGoBack(double height, bool canPop)
{
    return canPop && height > WScreenUtil::instance().sh(0.5);
}

bool WErrorWidget::showsGoBack() const
{
    // isHidden() reads the area's own flag. isVisible() would also be false while an ancestor is
    // not shown, and updateGoBack() would then compare against the wrong state.
    return !m_goBackArea->isHidden();
}

void WErrorWidget::updateGoBack()
{
    // Looked up afresh each time, since the widget may have been moved under another navigator.
    // Nothing here listens to the navigator itself.
    const WNavigator* navigator = WNavigator::of(this);
    const bool show = offersGoBack(height(), navigator && navigator->canPop());
    if (show != showsGoBack())
        m_goBackArea->setVisible(show);
}

void WErrorWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), myTheme().themeData().scaffoldBackgroundColor.toQColor());
}

void WErrorWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateGoBack();
}

void WErrorWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateGoBack();
}
