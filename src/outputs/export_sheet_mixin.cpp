/*
 * Remembers which notes had their export banner closed, and draws and fades out that banner. The
 * remembered state lives in memory, keyed by note id, and is read when a sheet is constructed.
 * Closing has two separate parts: handleClose() records the choice, while the banner's dismiss()
 * plays the fade and removes the widget.
 */
#include "outputs/export_sheet_mixin.h"

#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_ui_animation.h"
#include "kit/w_string_utils.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/widgets/w_tap_handler.h"
#include "ui_kit/widgets/w_text.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace {

QHash<QString, bool>& exportSheetBannerCache()
{
    // Shared by every sheet in the process and lost when it ends.
    static QHash<QString, bool> cache;
    return cache;
}

} // namespace

// A note without an id gets a random key of its own, so closing its banner isn't remembered for
// the next sheet.
ExportSheetMixin::ExportSheetMixin(const NoteModel& note)
    : m_id(note.id ? QString::number(*note.id) : WStringUtils::randomString(12))
{
    const auto it = exportSheetBannerCache().constFind(m_id);
    // A note with no entry counts as visible; handleClose() stores just false.
    m_visible = it == exportSheetBannerCache().constEnd() ? true : *it;
}

void ExportSheetMixin::handleClose()
{
    m_visible = false;
    exportSheetBannerCache().insert(m_id, false);
}

void ExportSheetMixin::clearCacheForTests()
{
    exportSheetBannerCache().clear();
}

ExportSheetBanner::ExportSheetBanner(
    const QString& title, const QString& description, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    setObjectName(QStringLiteral("banner"));
    auto* column = new QVBoxLayout(this);
    const int pad = int(std::lround(screen.w(16)));
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(int(std::lround(screen.h(8))));
    auto* head = new QHBoxLayout;
    head->setSpacing(int(std::lround(screen.w(8))));
    head->addWidget(new WText(title,
                        { .style = myTextTheme().mainbodyMediumMedium().copyWith({ .color = myColorTheme().text }) }),
        1);
    m_close = new WIcon(QStringLiteral("xmark"), screen.w(14), myColorTheme().text.withOpacity(0.2));
    m_close->setObjectName(QStringLiteral("closeBanner"));
    m_close->setCursor(Qt::PointingHandCursor);
    // A tap only runs the callback passed in; the banner doesn't fade by itself here.
    WTapTracker::attachButton(m_close, std::move(onClose), QStringLiteral("ExportSheetBanner.close"));
    head->addWidget(m_close, 0, Qt::AlignTop);
    column->addLayout(head);
    column->addWidget(new WText(description,
        { .style = myTextTheme().mainbodySmall.copyWith({ .color = myColorTheme().text.withOpacity(0.6) }) }));
}

void ExportSheetBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const double radius = WScreenUtil::instance().r(12);
    path.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(path, theming(myColorTheme().neutral9, myColorTheme().neutral7).toQColor());
}

void ExportSheetBanner::dismiss()
{
    // The animation doubles as the flag for a fade under way, so a second call neither restarts it
    // nor schedules another deletion.
    if (m_fade)
        return;
    auto* opacity = new QGraphicsOpacityEffect(this);
    opacity->setOpacity(1);
    setGraphicsEffect(opacity);
    m_fade = new WUiAnimation(kFadeMs, this);
    // Opacity runs opposite to the animation's value: a tick of 0.25 sets 0.75.
    connect(m_fade, &WUiAnimation::ticked, this, [opacity](double value) { opacity->setOpacity(1 - value); });
    // The deletion is deferred because this handler runs inside a signal of the animation, which
    // the banner owns. Hiding first frees the banner's place in the layout at once.
    connect(m_fade, &WUiAnimation::completed, this, [this](bool) {
        hide();
        deleteLater();
    });
    m_fade->forward();
}
