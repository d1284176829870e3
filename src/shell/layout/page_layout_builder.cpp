/*
 * Resolves a page's colours from the theme and asks a callback for a new frame when they change.
 * The setters, refresh, show and reparenting compare colours first, while rebuild skips the
 * comparison; both ways end in buildFrame, which swaps the frame and keeps the child. Beneath the
 * frame this widget paints m_box, which is transparent in the light theme and in the dark theme
 * follows the page colour, through an animation where a fade is wanted.
 */
#include "shell/layout/page_layout_builder.h"

#include "kit/theme/w_theme_context.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

// The sheet colour replaces even a colour the caller chose, but only in the dark theme. A red page
// under a sheet gives { 0xFF181818, transparent } there and { red, red } in the light theme.
PageLayoutBuilder::Colors PageLayoutBuilder::resolveColors(
    const std::optional<WColor>& backgroundColor, bool lightMode, bool coveredBySheet)
{
    WColor background = backgroundColor.value_or(myColorTheme().background);
    if (lightMode)
        return { background, background };
    if (coveredBySheet)
        background = WColor(kUnderSheetColor);
    return { background, WColors::transparent };
}

PageLayoutBuilder::PageLayoutBuilder(
    std::optional<WColor> backgroundColor, QWidget* child, Builder builder, QWidget* parent)
    : QWidget(parent)
    , m_backgroundColor(backgroundColor)
    , m_child(child)
    , m_builder(std::move(builder))
{
    // Views between frames wait here, out of sight.
    m_parking = new QWidget(this);
    m_parking->hide();
    if (child)
        child->setParent(m_parking);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(kFadeMs);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_box = value.value<QColor>();
        update();
    });

    m_light = isLightMode();
    m_colors = currentColors();
    if (!m_light)
        m_box = m_colors.background.toQColor(); // a new page starts at its colour
    buildFrame();
}

PageLayoutBuilder::Colors PageLayoutBuilder::currentColors() const
{
    const bool light = isLightMode();
    const bool covered = !light && m_coveredBySheet;
    return resolveColors(m_backgroundColor, light, covered);
}

void PageLayoutBuilder::setCoveredBySheet(bool covered)
{
    m_coveredBySheet = covered;
    refresh();
}

void PageLayoutBuilder::setBackgroundColor(const std::optional<WColor>& backgroundColor)
{
    m_backgroundColor = backgroundColor;
    refresh();
}

void PageLayoutBuilder::refresh()
{
    const bool light = isLightMode();
    const Colors colors = currentColors();
    if (light == m_light && colors == m_colors)
        return;
    const bool wasLight = m_light;
    m_light = light;
    m_colors = colors;
    // Only a change from dark to dark, such as a sheet starting to cover the page, reaches the
    // fade below.
    if (m_light || wasLight) {
        // A theme change is a new look, not a fade.
        m_animation->stop();
        m_box = m_light ? QColor(Qt::transparent) : m_colors.background.toQColor();
    } else {
        fadeBoxTo(m_colors.background);
    }
    buildFrame();
}

void PageLayoutBuilder::rebuild()
{
    m_light = isLightMode();
    m_colors = currentColors();
    // A running fade in the dark theme is left to finish, since a colour set here would be
    // overwritten by its next step.
    if (m_light)
        m_box = Qt::transparent;
    else if (m_animation->state() != QAbstractAnimation::Running)
        m_box = m_colors.background.toQColor();
    buildFrame();
}

void PageLayoutBuilder::buildFrame()
{
    // The child leaves the old frame before the callback runs. The callback must likewise move out
    // other views it reuses, because deleting the old frame deletes whatever it still holds.
    if (m_child)
        m_child->setParent(m_parking);
    QWidget* old = m_frame;
    m_frame = m_builder ? m_builder(this, m_colors.background, m_colors.scaffoldBackground, m_child) : nullptr;
    if (m_frame)
        layout()->addWidget(m_frame);
    if (old && old != m_frame) {
        // Later: the old frame may hold the view whose event led here.
        old->hide();
        layout()->removeWidget(old);
        old->deleteLater();
    }
    update();
}

WColor PageLayoutBuilder::boxColor() const
{
    return WColor(m_box.rgba());
}

void PageLayoutBuilder::fadeBoxTo(const WColor& color)
{
    m_animation->stop();
    // Starting from the colour now painted, not from the last target, lets a change in mid-fade go
    // on without a jump.
    m_animation->setStartValue(m_box);
    m_animation->setEndValue(color.toQColor());
    m_animation->start();
}

bool PageLayoutBuilder::event(QEvent* event)
{
    // A new parent may put the page under another route.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        refresh();
    return QWidget::event(event);
}

void PageLayoutBuilder::paintEvent(QPaintEvent*)
{
    if (m_box.alpha() == 0)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), m_box);
}
