/*
 * Shows one chat answer as an error text, a Markdown view with a row of buttons, a streamed text
 * or a spinner, chosen from the record's state. setRecord() compares a key of the record: with the
 * same key the widgets stay and only a streamed text is updated, with a different key build()
 * empties the column and fills it again. The buttons and the long press hand m_record to the
 * callbacks in Actions, so they act on the record set last. The width cap of the bubble is worked
 * out again after every build and resize.
 */
#include "chat/views/chat_output.h"

#include "chat/views/t_chat_text_field.h"
#include "data/extensions/chat_record_model_extension.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_layout_items.h"
#include "kit/ui/w_loading.h"
#include "kit/w_i18n.h"
#include "shell/services/export_services.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/w_style_utils.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_text.h"

#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QLabel>

#include <cmath>

namespace CRX = ChatRecordModelExtension;

namespace {

int chatOutputPx(double value)
{
    return int(std::lround(value));
}

WColor chatOutputButtonFill()
{
    return myColorTheme().text.withOpacity(theming(0.05, 0.1));
}

WContainer* chatOutputRoundButton(QWidget* child, std::function<void()> onTap, const QString& name)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    // Height and radius both scale with w(), so the radius stays half the height and the ends stay
    // round. A 14-unit icon with 8 units of padding on each side needs 30, so the minimum width of
    // 28 matters only for narrower content.
    auto* button = new WContainer({ .child = child,
        .onTap = std::move(onTap),
        .height = screen.w(28),
        .radius = screen.w(14),
        .color = chatOutputButtonFill(),
        .padding = QMarginsF(screen.w(8), 0, screen.w(8), 0),
        .center = true });
    button->setObjectName(name);
    button->setMinimumWidth(chatOutputPx(screen.w(28)));
    return button;
}

// The bubble's column: the answer above its footer. Its natural size is its size at the width it
// has (or may have, before it is placed): layouts that ask it for a size hint would otherwise lay
// the answer out at the footer's width first.
class ChatAnswerColumn : public QWidget {
public:
    QSize sizeHint() const override
    {
        // Qt sets WA_Resized once a widget has been given a size; until then width() is only a
        // default. In that case the smaller of the cap and the current width counts: a cap of 300
        // with a current width of 400 measures the answer at 300.
        const int width = testAttribute(Qt::WA_Resized) && this->width() > 0
            ? this->width()
            : std::min(maximumWidth(), int(std::lround(WStyleUtils::getCurrentWidth(this))));
        return { width, layout()->totalHeightForWidth(width) };
    }
};

} // namespace

ChatOutput::ChatOutput(const ChatRecordModel& record, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_record(record)
    , m_actions(std::move(actions))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_wrapper = new ChatAnswerColumn;
    m_wrapper->setObjectName(QStringLiteral("answerWrapper"));
    // The layout installs itself on the wrapper. It has to be a QVBoxLayout, because build() casts
    // the wrapper's layout to that type.
    new QVBoxLayout(m_wrapper);
    m_wrapper->layout()->setContentsMargins(0, 0, 0, 0);
    m_wrapper->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(m_wrapper, 1);
    // Takes the room left over once the wrapper has reached its maximum width, which keeps the
    // bubble at the leading edge.
    layout->addStretch(0);
    // Stored before any setRecord() call, so passing the same record again does not rebuild the
    // bubble.
    m_key = keyOf(record);
    build();
}

ChatOutput::Content ChatOutput::contentOf(const ChatRecordModel& record)
{
    // The error check comes first and wins over the others. Loading is not tested for; it is what
    // remains when no check holds.
    if (CRX::isError(record))
        return Content::error;
    if (CRX::isSuccess(record))
        return Content::answer;
    if (CRX::isWsCreating(record))
        return Content::streaming;
    return Content::loading;
}

QString ChatOutput::citationsLabel(int count)
{
    return wTrCount(Msg::commonXSources, count);
}

QString ChatOutput::shownText(const ChatRecordModel& record)
{
    switch (contentOf(record)) {
    case Content::answer:
        return record.output && record.output->answer ? *record.output->answer : QString();
    case Content::streaming:
        // The bar stands for the typing cursor: "Hel" shows as "Hel|", and a stream without text
        // yet shows the bar alone.
        return record.ws_output.value_or(QString()) + QLatin1Char('|');
    case Content::error:
        return record.error_message.value_or(QString());
    case Content::loading:
        break;
    }
    return {};
}

ChatOutput::Key ChatOutput::keyOf(const ChatRecordModel& record)
{
    // The texts are left out of the key on purpose: a growing stream must not count as a new
    // state, or each piece would rebuild the view.
    return { record.id, CRX::stat(record), record.ws_status };
}

void ChatOutput::setRecord(const ChatRecordModel& record)
{
    // Stored before the key is compared, so the callbacks get the newest record even when no
    // widget changes.
    m_record = record;
    const Key key = keyOf(record);
    if (key == m_key) {
        // With an unchanged key only streamed text is refreshed; the other kinds of content keep
        // what build() gave them.
        if (m_content == Content::streaming && m_markdown)
            Services::get<ExportServices>().setMarkdownText(m_markdown, shownText(record));
        return;
    }
    m_key = key;
    build();
}

void ChatOutput::build()
{
    ++m_builds;
    m_content = contentOf(m_record);
    QLayout* column = m_wrapper->layout();
    WLayoutItems::clear(column);
    // A QPointer becomes null only when its widget is destroyed. Resetting all three here makes
    // the accessors return null for content that has no such part, whenever the old widgets go.
    m_markdown = nullptr;
    m_footer = nullptr;
    m_citations = nullptr;
    const WScreenUtil& screen = WScreenUtil::instance();
    switch (m_content) {
    case Content::error: {
        auto* label = new QLabel(shownText(m_record));
        label->setObjectName(QStringLiteral("error"));
        // Plain text keeps Qt from reading markup in an error message as rich text.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setFont(myTextTheme().mainbodyMedium.toFont());
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, WColors::systemRed.toQColor());
        label->setPalette(palette);
        column->addWidget(label);
        break;
    }
    case Content::answer:
    case Content::streaming: {
        // Made in the bubble: a view without a parent would lay its text out at a window's default width.
        m_markdown = Services::get<ExportServices>().buildMarkdownView(
            { .text = shownText(m_record), .selectable = true }, m_wrapper);
        m_markdown->setObjectName(QStringLiteral("answer"));
        column->addWidget(m_markdown);
        // Only a finished answer gets the footer; while the text is streaming there are no
        // buttons.
        if (m_content == Content::answer) {
            m_footer = buildFooter();
            // The cast is needed because addSpacing() belongs to the box layout, not to QLayout.
            auto* footerBox = static_cast<QVBoxLayout*>(column);
            footerBox->addSpacing(chatOutputPx(screen.h(8)));
            column->addWidget(m_footer);
        }
        break;
    }
    case Content::loading: {
        auto* spinner = new WLoading(8, myColorTheme().icon.toQColor());
        spinner->setObjectName(QStringLiteral("loading"));
        static_cast<QVBoxLayout*>(column)->addWidget(spinner, 0, Qt::AlignLeft);
        break;
    }
    }
    fitWidth();
}

QWidget* ChatOutput::buildFooter()
{
    const WScreenUtil& screen = WScreenUtil::instance();
    const WColor ink = myColorTheme().text.withOpacity(0.8);
    auto* footer = new QWidget;
    footer->setObjectName(QStringLiteral("footer"));
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(chatOutputPx(screen.w(8)));
    // Wraps an action for a button. The action is copied, but m_record is read through `this` at
    // the tap, so a record replaced since the footer was built is the one passed on. With an unset
    // action the button still shows and a tap does nothing.
    const auto call = [this](const Action& action) {
        return [this, action] {
            if (action)
                action(m_record);
        };
    };
    const int count = int(CRX::citations(m_record).size());
    // Without citations no pill is made and m_citations stays null, as build() left it.
    if (count > 0) {
        m_citations = chatOutputRoundButton(
            new WText(citationsLabel(count),
                { .style = myTextTheme().mainbodySmall.copyWith({ .color = ink }), .maxLines = 1 }),
            call(m_actions.onShowCitations), QStringLiteral("citations"));
        row->addWidget(m_citations);
    }
    row->addWidget(chatOutputRoundButton(new WIcon(QStringLiteral("square.on.square"), screen.w(14), ink),
        call(m_actions.onCopy), QStringLiteral("copy")));
    row->addWidget(chatOutputRoundButton(
        new WIcon(QStringLiteral("waveform"), screen.w(14), ink), call(m_actions.onSpeak), QStringLiteral("speak")));
    row->addWidget(chatOutputRoundButton(new WSvgPicture({ .path = wAssetPath(QStringLiteral("svgs/common/pin2.svg")),
                                             .width = screen.w(14),
                                             .height = screen.w(14),
                                             .color = ink }),
        call(m_actions.onSaveAsNote), QStringLiteral("saveAsNote")));
    row->addStretch(1);
    return footer;
}

bool ChatOutput::longPress()
{
    // Errors and streaming text also reach the action; only loading content or an unset action
    // gives false.
    if (m_content == Content::loading || !m_actions.onLongPress)
        return false;
    m_actions.onLongPress(m_record);
    return true;
}

void ChatOutput::contextMenuEvent(QContextMenuEvent* event)
{
    // Accepted whether or not an action runs, so the event does not go on to the parent widget.
    event->accept();
    longPress();
}

void ChatOutput::fitWidth()
{
    // Before it is laid out its size is a default, not room it has.
    const bool placed = testAttribute(Qt::WA_Resized) && width() > 0;
    // Until the widget is placed, nullopt is passed instead of a width that means nothing yet.
    const double cap = chatAnswerMaxWidth(
        false, WStyleUtils::getCurrentWidth(this), placed ? std::optional<double>(width()) : std::nullopt);
    m_wrapper->setMaximumWidth(chatOutputPx(cap));
}

void ChatOutput::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitWidth();
}
