/*
 * Builds the row of action buttons for a note's page and a painted bar that stands in for a chat
 * input. One ordered list of specs decides which buttons exist, and both the static id list and
 * the built row are read from it, so the two cannot disagree. A tap hands the button's id to the
 * caller's callback, and nothing here acts on the note itself. The chat bar works the same way: it
 * shows a hint and passes taps on to the callbacks it was given.
 */
#include "notes/actions/action_group.h"

#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/speech/stt_utils.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_tap_handler.h"
#include "ui_kit/widgets/w_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace {

// `offset` moves the glyph vertically inside its button; 0 leaves it where it is, and a negative
// value lifts it.
struct ActionGroupButtonSpec {
    QString id;
    QString icon;
    double offset = 0;
};

// The order of the appends is the order on screen. With both flags false the row is regenerate,
// copy, export; with both true it has five buttons, from edit to export.
QList<ActionGroupButtonSpec> actionGroupSpecs(bool showEdit, bool showTranslate)
{
    QList<ActionGroupButtonSpec> specs;
    if (showEdit)
        specs.append({ QStringLiteral("edit"), QStringLiteral("pencil") });
    // The arrow's glyph sits low in its box: lift it to line up with its neighbours.
    specs.append({ QStringLiteral("regenerate"), QStringLiteral("arrow.clockwise"), -0.8_w });
    specs.append({ QStringLiteral("copy"), QStringLiteral("square.on.square") });
    if (showTranslate)
        specs.append({ QStringLiteral("translate"), QStringLiteral("translate") });
    specs.append({ QStringLiteral("export"), QStringLiteral("square.and.arrow.up") });
    return specs;
}

} // namespace

ActionGroup::ActionGroup(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(int(16_w), 0, int(16_w), 0);
    row->setSpacing(0);
    const QList<ActionGroupButtonSpec> specs = actionGroupSpecs(m_params.showEdit, m_params.showTranslate);
    for (int i = 0; i < specs.size(); ++i) {
        // Stretches stand only between buttons, so three buttons get two equal gaps and the outer
        // ones sit right at the margins.
        if (i > 0)
            row->addStretch(1);
        // The ids and the buttons are appended in step: `button()` finds an id's index in one list
        // and reads the other at the same index.
        m_ids.append(specs[i].id);
        ActionButton* button = buildButton(specs[i].id, specs[i].icon, specs[i].offset);
        m_buttons.append(button);
        row->addWidget(button);
    }
}

QStringList ActionGroup::buttonIds(bool showEdit, bool showTranslate)
{
    QStringList ids;
    for (const ActionGroupButtonSpec& spec : actionGroupSpecs(showEdit, showTranslate))
        ids.append(spec.id);
    return ids;
}

// Gives null for an id that is not in the row, such as "edit" when `showEdit` was false.
ActionButton* ActionGroup::button(const QString& id) const
{
    const qsizetype index = m_ids.indexOf(id);
    return index < 0 ? nullptr : m_buttons.value(index);
}

ActionButton* ActionGroup::buildButton(const QString& id, const QString& icon, double offset)
{
    auto* button = new ActionButton({
        .icon = icon,
        .onTap =
            [this, id] {
                if (m_params.onAction)
                    m_params.onAction(id);
            },
        .size = 44_w,
        .iconSize = 20_w,
        .background = WColors::transparent,
        .iconColor = wWithOpacity(myColorTheme().neutral1, 0.8),
        .offset = QPointF(0, offset),
    });
    button->setObjectName(id);
    return button;
}

DummyChat::DummyChat(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
{
    setFixedHeight(int(41_h));
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(int(14_w), 0, int(10_w), 0);
    row->setSpacing(int(10_w));
    WTextStyle style = myTextTheme().mainbodyMedium;
    // A style without its own colour falls back to the theme's text colour before it is dimmed to
    // 60%.
    style.color = wWithOpacity(style.color.value_or(myColorTheme().text), 0.6);
    m_hint = new WText(
        m_params.hint, { .style = style, .maxLines = 1, .overflow = WTextOverflow::ellipsis, .softWrap = false });
    // The hint covers most of the bar, so it has to let the mouse through for a press on it to
    // reach the bar's own tap tracker.
    m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_hint, 1, Qt::AlignVCenter);
    // Asked once, while the bar is built: without dictation at that moment `m_mic` stays null for
    // the life of the bar, and `micButton()` returns null.
    if (SttUtils::instance().available()) {
        m_mic = new WContainer({
            .child = new WIcon(QStringLiteral("mic.fill"), 20, myColorTheme().neutral1),
            .onTap =
                [this] {
                    if (m_params.onTapMic)
                        m_params.onTapMic();
                },
            .size = 24_w,
            .center = true,
        });
        m_mic->setObjectName(QStringLiteral("mic"));
        row->addWidget(m_mic);
    }
    // Every press is kept; a release goes on to the parents after the tap. The microphone takes
    // its own taps: every other tap inside the bar opens the chat.
    WTapTracker::attach(this,
        { .onTap = m_params.onTap,
            .press = WTapTracker::Take::all,
            .release = WTapTracker::Take::none,
            .releaseAlone = true,
            .tag = QStringLiteral("DummyChat") });
}

void DummyChat::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(path, myColorTheme().neutral8.toQColor());
}
