/*
 * Builds the chat's input group, its preference button and the strip of prompt chips. The group
 * reads the current preference from ChatProvider, turns it into a one-line summary and hands that
 * row to the text field as its footer; the provider's changed signal runs the same refresh again.
 * The prefix button and the summary row both open the preference sheet, whose edits go to the
 * provider and not to the group, so the summary is drawn from the store alone. Whether the input
 * is empty comes in through setIsEmpty(), which keeps the field and the prefix in step.
 */
#include "chat/views/chat_group_v2.h"

#include "chat/preference/preference.h"
#include "chat/preference/preference_sheet.h"
#include "chat/store/chat_provider.h"
#include "chat/views/t_chat_text_field.h"
#include "data/catalog/app_message_keys.h"
#include "kit/async/spawn.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_ui_animation.h"
#include "kit/w_i18n.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_text.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

namespace {

// Rounds to the nearest whole pixel where a plain int conversion would cut off: 39.6 gives 40, not
// 39.
int chatGroupPx(double value)
{
    return int(std::lround(value));
}

// The summary row: a hairline on its top edge over the text.
class ChatGroupSummaryRow : public WContainer {
public:
    ChatGroupSummaryRow(const QString& text, std::function<void()> onTap)
        : WContainer(
            { .child = new WText(text,
                  { .style = myTextTheme().mainbodySmall.copyWith({ .color = myColorTheme().text.withOpacity(0.4) }),
                      .maxLines = 1,
                      .overflow = WTextOverflow::ellipsis }),
                .onTap = std::move(onTap),
                .padding = QMarginsF(WScreenUtil::instance().w(16), WScreenUtil::instance().h(6),
                    WScreenUtil::instance().w(16), WScreenUtil::instance().h(6)),
                .pressedOpacity = 0.6 })
    {
        setMinimumHeight(chatGroupPx(WScreenUtil::instance().h(28)));
        setObjectName(QStringLiteral("preferenceSummary"));
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The container paints first, so its own drawing cannot cover the hairline.
        WContainer::paintEvent(event);
        QPainter painter(this);
        painter.setPen(QPen(myColorTheme().divider.toQColor(), 0.5));
        // A pen 0.5 wide centred on y = 0.25 covers 0 to 0.5, so the whole stroke stays inside the
        // widget.
        painter.drawLine(QPointF(0, 0.25), QPointF(width(), 0.25));
    }
};

} // namespace

// --- Prefix.

ChatInputPrefix::ChatInputPrefix(bool showButton, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_showButton(showButton)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_button = new WContainer(
        { .child = new WIcon(QStringLiteral("slider.horizontal.3"), screen.w(18), myColorTheme().text.withOpacity(0.4)),
            .onTap = std::move(onTap),
            .size = screen.w(40),
            .center = true });
    m_button->setObjectName(QStringLiteral("preferenceButton"));
    layout->addWidget(m_button);
    m_scale = new WUiAnimation(kSwitchMs, this);
    // Starts at the end value, so the first content shows at once and only later switches animate.
    m_scale->setValue(1);
    // Each tick becomes the button's opacity. The width is not animated; apply() sets it in one
    // step.
    connect(m_scale, &WUiAnimation::ticked, this, [this](double value) {
        if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_button->graphicsEffect()))
            effect->setOpacity(value);
    });
    auto* effect = new QGraphicsOpacityEffect(m_button);
    effect->setOpacity(1);
    m_button->setGraphicsEffect(effect);
    apply();
}

double ChatInputPrefix::scale() const
{
    return m_scale->value();
}

// An unchanged state returns early, or each repeated call would restart the animation. On a real
// switch, visibility and width change first and then the value runs from 0 to 1 over kSwitchMs.
void ChatInputPrefix::setShowButton(bool show)
{
    if (show == m_showButton)
        return;
    m_showButton = show;
    apply();
    m_scale->setValue(0);
    m_scale->forward();
}

void ChatInputPrefix::apply()
{
    const WScreenUtil& screen = WScreenUtil::instance();
    m_button->setVisible(m_showButton);
    // The fixed width follows the button: 40 units with it, 12 without, so the text keeps a left
    // margin when the button is hidden.
    setFixedWidth(chatGroupPx(m_showButton ? screen.w(40) : screen.w(12)));
}

// --- Input group.

std::optional<QString> ChatGroupV2::summaryText(const PreferenceModel& preference)
{
    // The default preference gives nullopt, which refresh() turns into no row. Otherwise the parts
    // are joined in a fixed order: a language option named "English", no matching size or
    // instruction, and citation true give "English, Citation".
    if (PreferenceModelExtension::isDefault(preference))
        return std::nullopt;
    const Preference& catalogue = Preference::instance();
    QStringList parts;
    // An unset field is looked up as an empty string, and an option the catalogue does not return
    // is left out of the summary.
    if (const std::optional<WOptionItem> language
        = catalogue.getLanguageOption(preference.language.value_or(QString())))
        parts.append(language->name);
    if (const std::optional<OptionModel> size = catalogue.getSizeOption(preference.length.value_or(QString())))
        parts.append(size->name.value_or(QString()));
    if (const std::optional<OptionModel> instruction
        = catalogue.getInstruction(preference.instruction.value_or(QString())))
        parts.append(instruction->name.value_or(QString()));
    if (preference.citation == true)
        parts.append(QStringLiteral("Citation"));
    // The preference differs from the default but nothing in it could be named, so a general label
    // keeps the row visible and tappable.
    if (parts.isEmpty())
        return wTr(Msg::detailsPreferenceOutputPreferences);
    return parts.join(QStringLiteral(", "));
}

ChatGroupV2::ChatGroupV2(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
{
    // The tap callbacks hold a QPointer, so one that runs after the group is destroyed does
    // nothing.
    QPointer<ChatGroupV2> self(this);
    const auto openSheet = [self] {
        if (self)
            spawn(self->handleTapPreference(), QStringLiteral("ChatGroupV2.preference"));
    };
    // The prefix is created before the field because the field takes it in its parameters.
    m_prefix = new ChatInputPrefix(m_params.isEmpty, openSheet);
    m_field = new TChatTextField({ .autofocus = m_params.autofocus,
        .prefix = m_prefix,
        .isLoading = m_params.answering,
        .isEmpty = m_params.isEmpty,
        .onSend = m_params.onSubmit,
        .onChanged = m_params.onChanged });
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_field);
    setMinimumHeight(chatGroupPx(WScreenUtil::instance().h(40)));
    // Without a provider at this moment no connection is made; refresh() then falls back to a
    // default-constructed preference.
    if (ChatProvider* provider = ChatProvider::find())
        connect(provider, &ChatProvider::changed, this, &ChatGroupV2::refresh);
    refresh();
}

TChatPlainField* ChatGroupV2::field() const
{
    return m_field->field();
}

void ChatGroupV2::setIsEmpty(bool isEmpty)
{
    if (isEmpty == m_params.isEmpty)
        return;
    m_params.isEmpty = isEmpty;
    m_field->setIsEmpty(isEmpty);
    m_prefix->setShowButton(isEmpty);
}

void ChatGroupV2::applyQuickPrompt(const QuickChatItem& item)
{
    // Setting the text leaves the cursor at the start, so it is moved to the end for typing to
    // continue after the prompt.
    field()->setPlainText(item.value);
    field()->moveCursor(QTextCursor::End);
    field()->setFocus(Qt::OtherFocusReason);
}

void ChatGroupV2::setAnswering(bool answering)
{
    m_params.answering = answering;
    m_field->setLoading(answering);
}

void ChatGroupV2::refresh()
{
    ChatProvider* provider = ChatProvider::find();
    const PreferenceModel preference = provider ? provider->currentPreference() : PreferenceModel {};
    // Skips the rebuild when the preference is unchanged and the row is either there or not
    // needed. The first call always passes, as m_shownPreference is still empty. Since m_summary
    // is a QPointer, a row destroyed elsewhere reads as null and is built again for a non-default
    // preference.
    if (m_shownPreference == preference && (m_summary || PreferenceModelExtension::isDefault(preference)))
        return;
    m_shownPreference = preference;
    const std::optional<QString> text = summaryText(preference);
    m_summaryText = text.value_or(QString());
    QPointer<ChatGroupV2> self(this);
    QWidget* row = text ? new ChatGroupSummaryRow(*text,
                       [self] {
                           if (self)
                               spawn(self->handleTapPreference(), QStringLiteral("ChatGroupV2.preference"));
                       })
                        : nullptr;
    m_summary = row;
    // For the default preference this passes nullptr, so the field is told that there is no
    // footer.
    m_field->setFooter(row);
}

QCoro::Task<void> ChatGroupV2::handleTapPreference()
{
    // The preference is read from the store at the tap, not taken from m_shownPreference, so the
    // sheet opens on the current values.
    ChatProvider* provider = ChatProvider::find();
    const PreferenceModel current = provider ? provider->currentPreference() : PreferenceModel {};
    auto* sheet = new PreferenceSheet({ .preference = current,
        .showCitation = m_params.citationsPossible,
        .onChanged = [](const PreferenceModel& preference) {
            // The callback captures nothing and looks the provider up on each change, so it does
            // not depend on this group still existing.
            if (ChatProvider* store = ChatProvider::find()) {
                // The callback receives a const reference; the copy gives the store call an object
                // of its own.
                PreferenceModel copy = preference;
                store->updateCurrentPreference(copy);
            }
        } });
    co_await WNavigatorUtils::showModalBottomSheet(this, sheet);
}

// --- Quick prompts.

DpBottomTooltip::DpBottomTooltip(
    QList<QuickChatItem> items, std::function<void(const QuickChatItem&)> onTap, QWidget* parent)
    : QWidget(parent)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    const int height = chatGroupPx(screen.h(28));
    setFixedHeight(height);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The strip keeps its own width instead of being fitted to the viewport, which is what lets a
    // long row scroll.
    scroll->setWidgetResizable(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* strip = new QWidget;
    strip->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(chatGroupPx(screen.w(8)));
    for (const QuickChatItem& item : items) {
        // The lambda copies the item and the callback, so a chip does not refer to the
        // constructor's arguments later. A radius of half the height gives round ends: a height of
        // 28 has a radius of 14.
        auto* chip = new WContainer(
            { .child = new WText(item.title,
                  { .style = myTextTheme().mainbodySmall.copyWith({ .color = myColorTheme().text.withOpacity(0.8) }),
                      .maxLines = 1 }),
                .onTap =
                    [onTap, item] {
                        if (onTap)
                            onTap(item);
                    },
                .height = height,
                .radius = height / 2.0,
                .color = theming(myColorTheme().neutral9, myColorTheme().neutral7),
                .borderWidth = 0.5,
                .borderColor = myColorTheme().divider,
                .padding = QMarginsF(screen.w(12), 0, screen.w(12), 0),
                .center = true });
        chip->setObjectName(item.id);
        m_chips.append(chip);
        row->addWidget(chip);
    }
    // Must follow the loop: the scroll area does not resize the strip, so the strip takes its size
    // from the chips already in its layout.
    strip->adjustSize();
    scroll->setWidget(strip);
    // The scroll area fills the strip it takes; the chips sit on whatever lies beneath.
    strip->setAutoFillBackground(false);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
}
