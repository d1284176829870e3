/*
 * Draws one selectable voice row with two tap areas: the title plays or pauses the sample, the
 * rest of the row calls onSelect. Playback state lives in the Title, a player that is also the
 * widget holding the icons; its changed signal leads to refresh(), which shows one icon out of
 * three. Selection is separate state in the outer widget, shown by switching between two
 * ready-made circles. A tap does not change the selection here: the owner has to answer onSelect
 * with setSelected().
 */
#include "outputs/podcast/t_audio_option.h"

#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_loading.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/media/base_player.h"
#include "ui_kit/widgets/w_tap_handler.h"
#include "ui_kit/widgets/w_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Rounds to the nearest pixel, halves away from zero: 7.5 gives 8, where a plain cast would give
// 7.
int audioOptionPx(double value)
{
    return int(std::lround(value));
}

} // namespace

// The play control and the name, drawn over the sample's player.
class TAudioOption::Title : public BasePlayer {
public:
    Title(QString previewUrl, const QString& name, const WTextStyle& style)
        : BasePlayer({ .source = std::move(previewUrl) })
    {
        const WScreenUtil& screen = WScreenUtil::instance();
        setObjectName(QStringLiteral("titleRow"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(audioOptionPx(screen.w(6)));
        const WColor control = myColorTheme().text.withOpacity(0.4);
        m_loading = new WLoading(screen.w(6), control.toQColor());
        m_play = new WIcon(QStringLiteral("play.fill"), screen.w(16), control);
        m_pause = new WIcon(QStringLiteral("pause.fill"), screen.w(16), control);
        row->addWidget(m_loading);
        row->addWidget(m_play);
        row->addWidget(m_pause);
        // Stretch 1 gives the name the remaining width, so the play area reaches to the end of the
        // row and not just around the icon.
        row->addWidget(new WText(name, { .style = style, .maxLines = 1 }), 1);
        setCursor(Qt::PointingHandCursor);
        WTapTracker::attachButton(this, [this] { toggle(); }, QStringLiteral("TAudioOption.title"));
        // Passing this as the context object ends the connection together with the widget.
        connect(this, &BasePlayer::changed, this, [this] { refresh(); });
        // All three controls were just added to the row; without this first call they would show
        // side by side until the player's first change. It must follow their creation, since
        // refresh() dereferences them.
        refresh();
    }

    QString controlShown() const
    {
        // Loading is tested first, so the spinner wins even if the player already counts as
        // playing.
        if (loadState() == WStat::loading)
            return QStringLiteral("loading");
        return isPlaying() ? QStringLiteral("pause") : QStringLiteral("play");
    }

    // Decides by isPlaying() alone, so a tap while the spinner shows calls play() unless the
    // player reports that it is playing.
    void toggle()
    {
        if (isPlaying())
            pause();
        else
            play();
    }

private:
    void refresh()
    {
        // controlShown() returns one of three words, so exactly one of the comparisons below holds
        // and the other two controls are hidden.
        const QString shown = controlShown();
        m_loading->setVisible(shown == QLatin1String("loading"));
        m_play->setVisible(shown == QLatin1String("play"));
        m_pause->setVisible(shown == QLatin1String("pause"));
    }

    WLoading* m_loading = nullptr;
    WIcon* m_play = nullptr;
    WIcon* m_pause = nullptr;
};

TAudioOption::TAudioOption(std::function<void()> onSelect, bool selected, QString voiceName, QString previewUrl,
    std::optional<WTextStyle> titleStyle, QWidget* parent)
    : QWidget(parent)
    , m_selected(selected)
    , m_voiceName(std::move(voiceName))
    , m_look(resolveLook(selected))
{
    const WScreenUtil& screen = WScreenUtil::instance();
    // The style given by the caller replaces the default as a whole; the two are not merged.
    const WTextStyle style = titleStyle.value_or(
        myTextTheme().titleLargeMedium().copyWith({ .letterSpacing = 0.2, .color = myColorTheme().text }));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(audioOptionPx(screen.w(12)), audioOptionPx(screen.h(12)), audioOptionPx(screen.w(12)),
        audioOptionPx(screen.h(12)));
    row->setSpacing(audioOptionPx(screen.w(10)));
    const double side = screen.w(24);
    // Both circles are built now, each with the look of its own state, so a later selection only
    // switches visibility.
    const Look checked = resolveLook(true);
    const Look unchecked = resolveLook(false);
    m_checked = new WSvgPicture({ .path = wAssetPath(checked.circle), .width = side, .height = side, .color = checked.circleColor });
    m_checked->setObjectName(QStringLiteral("checkedCircle"));
    m_unchecked = new WSvgPicture(
        { .path = wAssetPath(unchecked.circle), .width = side, .height = side, .color = unchecked.circleColor });
    m_unchecked->setObjectName(QStringLiteral("uncheckedCircle"));
    row->addWidget(m_checked);
    row->addWidget(m_unchecked);
    m_checked->setVisible(selected);
    m_unchecked->setVisible(!selected);
    // The voiceName parameter was moved from in the initializer list, so the name is read from the
    // member.
    auto* title = new Title(std::move(previewUrl), m_voiceName, style);
    // Kept as a BasePlayer because Title is defined only in this source file. The static_casts
    // below are valid because this is the one place that assigns m_player.
    m_player = title;
    row->addWidget(title, 1);
    setCursor(Qt::PointingHandCursor);
    WTapTracker::attachOnRelease(this, std::move(onSelect), QStringLiteral("TAudioOption"));
}

// The state changes only the circle's image and its opacity; background and radius are the same
// for both. The radius of 16 is a design value that paintEvent() scales to the screen.
TAudioOption::Look TAudioOption::resolveLook(bool selected)
{
    return { .circle = selected ? QStringLiteral("svgs/common/check_circle.svg") : QStringLiteral("svgs/common/uncheck_circle.svg"),
        .circleColor = selected ? myColorTheme().text : myColorTheme().text.withOpacity(0.2),
        .background = theming(myColorTheme().neutral9, myColorTheme().text.withOpacity(0.1)),
        .radius = 16 };
}

void TAudioOption::setSelected(bool selected)
{
    // Choosing the same state again costs no repaint.
    if (m_selected == selected)
        return;
    m_selected = selected;
    m_look = resolveLook(selected);
    m_checked->setVisible(selected);
    m_unchecked->setVisible(!selected);
    update();
}

QString TAudioOption::controlShown() const
{
    return static_cast<Title*>(m_player)->controlShown();
}

QWidget* TAudioOption::titleRow() const
{
    return m_player;
}

void TAudioOption::toggleSample()
{
    static_cast<Title*>(m_player)->toggle();
}

// Qt paints a parent before its children, so this rounded background lies beneath the circle and
// the title.
void TAudioOption::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const double radius = WScreenUtil::instance().r(m_look.radius);
    path.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(path, m_look.background.toQColor());
}
