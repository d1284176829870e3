/*
 * Builds the views of a conversation with the assistant: exchange rows with a question part above
 * an answer part, the suggestions of an empty conversation, and the strip of quick prompts. A row
 * and its answer view point at the same record and read it again on each refresh, so whoever
 * changes a record must call the row's refresh for the change to appear. The row decides whether a
 * change goes through at once or waits for the next frame; the answer view then decides between
 * building its column anew and handing text to the Markdown view. Suggestions and prompts keep no
 * state of the conversation and only pass the tapped item to a callback.
 */
#include "chat/rag/rag_page_views.h"

#include "chat/recipes/recipes.h"
#include "chat/views/chat_bubbles.h"
#include "chat/views/t_chat_text_field.h"
#include "data/catalog/app_message_keys.h"
#include "data/extensions/rag_chat_model_extension.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_layout_items.h"
#include "kit/ui/w_loading.h"
#include "kit/w_i18n.h"
#include "shell/services/export_services.h"
#include "ui_kit/controls/animated_views.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/tiles/t_expansion_tile.h"
#include "ui_kit/w_style_utils.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_text.h"

#include <QBoxLayout>
#include <QLabel>
#include <QScrollArea>

#include <cmath>

namespace RX = RagChatModelExtension;

namespace {

using Json = nlohmann::ordered_json;

// Rounds to the nearest whole pixel, where a plain cast would cut the fraction off: 17.6 gives 18,
// not 17.
int ragViewPx(double value)
{
    return int(std::lround(value));
}

// A label the user can select text in.
QLabel* ragSelectableLabel(const QString& text, const WTextStyle& style, const QString& name)
{
    auto* label = new QLabel(text);
    label->setObjectName(name);
    // Tool names and JSON are shown as written; with Qt's automatic format, text that looks like
    // HTML would be rendered and its tags would vanish.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setFont(style.toFont());
    // The colour is set on the label's own palette, and a style without a colour falls back to the
    // theme's text colour.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.color.value_or(myColorTheme().text).toQColor());
    label->setPalette(palette);
    return label;
}

WContainer* ragRoundButton(QWidget* child, std::function<void()> onTap, const QString& name)
{
    // The radius is half the size, 14 against 28 before scaling, which turns the square into a
    // circle.
    const WScreenUtil& screen = WScreenUtil::instance();
    auto* button = new WContainer({ .child = child,
        .onTap = std::move(onTap),
        .size = screen.w(28),
        .radius = screen.w(14),
        .color = myColorTheme().text.withOpacity(theming(0.05, 0.1)),
        .center = true });
    button->setObjectName(name);
    return button;
}

// The question part's column: as tall as its child at the width it is given.
class RagHeightForWidthBox : public QWidget {
public:
    // True whatever the layout holds at the moment, so the parent layout keeps asking for a height
    // at each width while the contents are swapped.
    bool hasHeightForWidth() const override { return true; }
    // Reads the layout unchecked, so one has to be set before the box is first measured.
    int heightForWidth(int width) const override { return layout()->totalHeightForWidth(width); }
};

// Holds a view at most `cap` wide at its trailing edge, as tall as the view at that width.
class RagTrailingBox : public QWidget {
public:
    // The cap is held at 1 pixel or more, so the widths worked out from it stay positive.
    RagTrailingBox(QWidget* child, double cap)
        : m_child(child)
        , m_cap(std::max(1, ragViewPx(cap)))
    {
        child->setParent(this);
        // The child sits in no layout here; the box watches its layout requests and places it by
        // hand.
        child->installEventFilter(this);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Measures the child at the width it will really get: with a cap of 500, a box 800 wide
        // asks for the height at 500 and a box 300 wide for the height at 300. A width of zero
        // counts as 1. place() uses the same formula, and the two must stay alike or the child is
        // cut off or leaves a gap.
        const int childWidth = std::min(std::max(width, 1), m_cap);
        return m_child->hasHeightForWidth() ? m_child->heightForWidth(childWidth) : m_child->sizeHint().height();
    }
    QSize sizeHint() const override
    {
        // A box with no width yet measures at the cap, so the hint's height isn't that of a
        // one-pixel column.
        const int w = width() > 0 ? width() : m_cap;
        return { w, heightForWidth(w) };
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        place();
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The view's own size changed (a card opened): the box follows.
        if (watched == m_child && event->type() == QEvent::LayoutRequest) {
            // Tells the parent layout that the height is out of date. The child is also placed
            // right away, because a box that ends up at the same size gets no resize event.
            updateGeometry();
            place();
        }
        // The event is only observed, not consumed, so the child still handles its own layout
        // request.
        return QWidget::eventFilter(watched, event);
    }

private:
    void place()
    {
        const int childWidth = std::min(std::max(width(), 1), m_cap);
        // Aligns the right edges: in a box 800 wide with a cap of 500, the child starts at x =
        // 300.
        m_child->setGeometry(width() - childWidth, 0, childWidth, heightForWidth(width()));
    }

    QWidget* m_child;
    int m_cap;
};

} // namespace

// --- Tool cards.

QString RagToolCallInputCard::toolName(const Json& map)
{
    // The type is checked before the value is read, as reading a number or a null as a string
    // would throw. Trimming serves only the test for blank text; a name with spaces around it is
    // returned with them.
    const auto name = map.find("name");
    if (name != map.end() && name->is_string()) {
        const QString text = QString::fromStdString(name->get<std::string>());
        if (!text.trimmed().isEmpty())
            return text;
    }
    return QStringLiteral("tool");
}

QString RagToolCallInputCard::bodyText(const Json& map)
{
    // Starts as an object, so a map holding only "id" and "name" prints as {} and not as null. The
    // ordered JSON type keeps the remaining keys in the order they came.
    Json rest = Json::object();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it.key() != "id" && it.key() != "name")
            rest[it.key()] = it.value();
    }
    // Bytes that aren't valid UTF-8 are replaced in the output; the default handler would throw on
    // them. Non-ASCII characters stay readable instead of turning into escapes.
    return QString::fromStdString(rest.dump(2, ' ', false, Json::error_handler_t::replace));
}

RagToolCallInputCard::RagToolCallInputCard(
    const Json& map, const QString& title, std::optional<QString> icon, QWidget* parent)
    : QWidget(parent)
    , m_name(toolName(map))
    , m_body(bodyText(map))
    , m_icon(icon.value_or(QStringLiteral("arrow.turn.up.right")))
{
    const WScreenUtil& screen = WScreenUtil::instance();
    const WColor ink = myColorTheme().text.withOpacity(0.8);
    auto* header = new QWidget;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(ragViewPx(screen.w(6)));
    auto* glyph = new WIcon(m_icon, screen.w(14), ink);
    glyph->setObjectName(QStringLiteral("toolIcon"));
    headerRow->addWidget(glyph);
    auto* titleView = new WText(title,
        { .style = myTextTheme().mainbodySmallSemiBold.copyWith({ .color = ink }),
            .maxLines = 1,
            .overflow = WTextOverflow::ellipsis });
    titleView->setObjectName(QStringLiteral("toolTitle"));
    // The stretch gives the title the width left beside the icon, and a longer title ends in an
    // ellipsis.
    headerRow->addWidget(titleView, 1);

    auto* body = new QWidget;
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(ragViewPx(screen.h(6)));
    bodyColumn->addWidget(ragSelectableLabel(m_name, myTextTheme().mainbodySmallSemiBold, QStringLiteral("toolName")));
    WTextStyle code = myTextTheme().mainbodySmall.copyWith({ .color = myColorTheme().text.withOpacity(0.7) });
    QLabel* json = ragSelectableLabel(m_body, code, QStringLiteral("toolBody"));
    // Starts from the label's font to keep its size. The style hint lets Qt pick another
    // fixed-pitch font where no family called "monospace" exists, so the indentation still lines
    // up.
    QFont mono = json->font();
    mono.setFamilies({ QStringLiteral("monospace") });
    mono.setStyleHint(QFont::Monospace);
    json->setFont(mono);
    bodyColumn->addWidget(json);

    // The divider passed in is an empty widget, which draws no line between header and body.
    m_tile = new TExpansionTile({ .titleView = header,
        .child = body,
        .padding = QMarginsF(screen.w(12), screen.h(10), screen.w(12), 0),
        .headerGap = screen.h(10),
        .divider = new QWidget,
        .backgroundColor = theming(myColorTheme().neutral9, myColorTheme().neutral7),
        .borderRadius = screen.r(10),
        .shadows = WShadowList {} });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tile);
}

bool RagToolCallInputCard::isExpanded() const
{
    // Whether the card is open is known to the tile alone, so a card that is built again starts
    // collapsed.
    return m_tile->tile()->isExpanded();
}

void RagToolCallInputCard::toggle()
{
    m_tile->tile()->toggle();
}

// For example, [{"name":"a"}, 5] gives two maps, the second one empty, which becomes a card named
// "tool" with the body {}. An empty list, a bare number or a quoted string is valid JSON but gives
// no map, so the constructor shows the raw text instead.
QList<Json> RagToolCallsInput::parse(const QString& text)
{
    const std::string trimmed = text.trimmed().toStdString();
    if (trimmed.empty())
        return {};
    // With exceptions switched off, text that doesn't parse comes back as a discarded value, so
    // broken or half-written JSON ends in an empty list.
    const Json decoded = Json::parse(trimmed, nullptr, false);
    if (decoded.is_discarded())
        return {};
    QList<Json> maps;
    if (decoded.is_array()) {
        for (const Json& element : decoded)
            maps.append(element.is_object() ? element : Json::object());
    } else if (decoded.is_object()) {
        maps.append(decoded);
    }
    return maps;
}

RagToolCallsInput::RagToolCallsInput(
    const QString& text, const QString& title, std::optional<QString> icon, QWidget* parent)
    : QWidget(parent)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ragViewPx(screen.h(8)));
    const QList<Json> maps = parse(text);
    // A view holds either the plain text or cards, not both: this branch returns before a card is
    // made, and the loop below leaves the plain view null.
    if (maps.isEmpty()) {
        const QString trimmed = text.trimmed();
        m_plain = new WText(trimmed.isEmpty() ? QStringLiteral("…") : trimmed,
            { .style = myTextTheme().mainbodySmall.copyWith({ .color = myColorTheme().text.withOpacity(0.5) }) });
        m_plain->setObjectName(QStringLiteral("toolText"));
        column->addWidget(m_plain);
        return;
    }
    for (const Json& map : maps) {
        auto* card = new RagToolCallInputCard(map, title, icon);
        m_cards.append(card);
        column->addWidget(card);
    }
}

// --- The answer part.

RagOutputView::Content RagOutputView::contentOf(const RagChatRecordModel& record)
{
    // The first test that holds wins. The type is looked at only after success, so a tool call
    // that is still streaming shows as growing text and turns into cards when it ends.
    if (RX::isError(record))
        return Content::failed;
    if (RX::isSuccess(record)) {
        const qint64 type = record.type.value_or(0);
        // Types 1 and 3 show their output as tool calls. RagExchangeRow::buildInput reads the same
        // field for the question part, where 2 and 3 mean tool results; a record of type 3
        // therefore shows cards in both parts. A missing type counts as 0, a plain answer.
        return type == 1 || type == 3 ? Content::toolCalls : Content::answer;
    }
    if (RX::isWsCreating(record))
        return Content::streaming;
    return Content::waiting;
}

QString RagOutputView::failureText(const RagChatRecordModel& record)
{
    const QString message = record.message.value_or(QString());
    return message.isEmpty() ? wTr(Msg::messageTmpError) : message;
}

RagOutputView::RagOutputView(Record record, bool newest, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_record(std::move(record))
    , m_newest(newest)
    , m_actions(std::move(actions))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_column = new RagHeightForWidthBox;
    m_column->setObjectName(QStringLiteral("answerColumn"));
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(m_column, 1);
    // Takes the width left over once fitWidth() caps the column, which keeps the answer at the
    // leading edge.
    layout->addStretch(0);
    // Has to be set before build(), which chooses what to make from it.
    m_content = contentOf(*m_record);
    build();
}

QWidget* RagOutputView::footerButton(const QString& name) const
{
    // Gives nullptr when there is no footer, and also for "regenerate" on an exchange that isn't
    // the newest, since that button isn't made there.
    return m_footer ? m_footer->findChild<QWidget*>(name) : nullptr;
}

void RagOutputView::refresh(bool newest)
{
    const Content content = contentOf(*m_record);
    // The newest flag decides only whether the footer has its regenerate button, and only a
    // finished answer has a footer. For other content a changed flag is just remembered for a
    // later build.
    if (content == m_content && (newest == m_newest || content != Content::answer)) {
        m_newest = newest;
        // The bar at the end marks text that is still growing. build() adds the same one, and it
        // goes away when the finished answer is built without it. Replacing the text keeps the
        // existing view in place, so streaming doesn't raise the build count.
        if (content == Content::streaming && m_markdown)
            Services::get<ExportServices>().setMarkdownText(m_markdown, m_record->output.value_or(QString()) + QLatin1Char('|'));
        return;
    }
    // Both fields are stored first, because build() and buildFooter() read them rather than take
    // arguments.
    m_content = content;
    m_newest = newest;
    build();
}

void RagOutputView::build()
{
    ++m_builds;
    auto* column = static_cast<QVBoxLayout*>(m_column->layout());
    WLayoutItems::clear(column);
    // Reset by hand so that the accessors answer for the new content alone: a QPointer turns null
    // by itself only when its widget is destroyed.
    m_markdown = nullptr;
    m_footer = nullptr;
    m_tools = nullptr;
    m_failure = nullptr;
    const WScreenUtil& screen = WScreenUtil::instance();
    switch (m_content) {
    case Content::failed: {
        m_failure = new WText(failureText(*m_record),
            { .style = myTextTheme().mainbodyMedium.copyWith({ .color = WColors::systemRed }) });
        m_failure->setObjectName(QStringLiteral("failure"));
        column->addWidget(m_failure);
        break;
    }
    case Content::toolCalls:
        m_tools = new RagToolCallsInput(
            m_record->output.value_or(QString()), QStringLiteral("Tool Call"), QStringLiteral("wrench"));
        m_tools->setObjectName(QStringLiteral("toolCalls"));
        column->addWidget(m_tools);
        break;
    case Content::answer:
    case Content::streaming: {
        // A missing output counts as empty text, so a stream that has brought nothing yet shows
        // just the bar.
        const QString text = m_record->output.value_or(QString());
        // Made in the column: a view without a parent lays its text out at a window's default width.
        m_markdown = Services::get<ExportServices>().buildMarkdownView(
            { .text = m_content == Content::answer ? text : text + QLatin1Char('|'),
                .selectable = true,
                .untrusted = true },
            m_column);
        m_markdown->setObjectName(QStringLiteral("answer"));
        column->addWidget(m_markdown);
        if (m_content == Content::answer) {
            column->addSpacing(ragViewPx(screen.h(8)));
            m_footer = buildFooter();
            column->addWidget(m_footer);
        }
        break;
    }
    case Content::waiting: {
        auto* spinner = new WLoading(8, myColorTheme().icon.toQColor());
        spinner->setObjectName(QStringLiteral("waiting"));
        // The alignment keeps the spinner at its own size at the left; without it the column would
        // stretch its widget over the full width.
        column->addWidget(spinner, 0, Qt::AlignLeft);
        break;
    }
    }
    // Sets the cap straight away, as the build in the constructor comes before the view's first
    // resize event.
    fitWidth();
}

QWidget* RagOutputView::buildFooter()
{
    const WScreenUtil& screen = WScreenUtil::instance();
    const WColor ink = myColorTheme().text.withOpacity(0.8);
    auto* footer = new QWidget;
    footer->setObjectName(QStringLiteral("footer"));
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(ragViewPx(screen.w(8)));
    // Wraps an action for a button. The record is passed when the button is tapped, so the action
    // sees its state at that moment, and an action left unset makes the tap do nothing where
    // calling an empty function would throw.
    const auto call = [this](std::function<void(const Record&)> action) {
        return [this, action = std::move(action)] {
            if (action)
                action(m_record);
        };
    };
    // The names given to the buttons here are the keys footerButton() searches for.
    row->addWidget(ragRoundButton(
        new WIcon(QStringLiteral("square.on.square"), screen.w(14), ink), call(m_actions.onCopy), QStringLiteral("copy")));
    row->addWidget(ragRoundButton(
        new WIcon(QStringLiteral("waveform"), screen.w(14), ink), call(m_actions.onTts), QStringLiteral("tts")));
    row->addWidget(ragRoundButton(new WIcon(QStringLiteral("square.and.arrow.up"), screen.w(14), ink),
        call(m_actions.onShare), QStringLiteral("share")));
    // Only the newest exchange can be regenerated; refresh() rebuilds an answer when the flag
    // changes, so the button goes once a later exchange follows.
    if (m_newest)
        row->addWidget(ragRoundButton(new WIcon(QStringLiteral("arrow.clockwise"), screen.w(14), ink),
            call(m_actions.onRegenerate), QStringLiteral("regenerate")));
    row->addStretch(1);
    return footer;
}

void RagOutputView::fitWidth()
{
    // A widget that hasn't been given a size yet still reports Qt's default one. WA_Resized tells
    // a real width from that default, and until it is set no width is passed on.
    const bool placed = testAttribute(Qt::WA_Resized) && width() > 0;
    const double cap = chatAnswerMaxWidth(
        true, WStyleUtils::getCurrentWidth(this), placed ? std::optional<double>(width()) : std::nullopt);
    m_column->setMaximumWidth(ragViewPx(cap));
}

void RagOutputView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The cap depends on this view's own width, so it is worked out again with each resize.
    fitWidth();
}

// --- One exchange.

RagExchangeRow::Shown RagExchangeRow::shownOf(const RagChatRecordModel& record, bool newest)
{
    // Holds what makes a row update at once. The output is left out on purpose of the comparison
    // in refresh(): a record whose output grew from "Hel" to "Hello" compares equal and takes the
    // paced path. A missing state counts as 2 and a missing type as 0.
    return { record.stat.value_or(2), record.type.value_or(0), record.input.value_or(QString()), newest };
}

// The first snapshot is taken from the member, not from the moved-from parameter. This relies on
// m_record being declared before m_shown, since members are initialised in the order of
// declaration.
RagExchangeRow::RagExchangeRow(Record record, bool newest, RagOutputView::Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_record(std::move(record))
    , m_shown(shownOf(*m_record, newest))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ragViewPx(WScreenUtil::instance().h(12)));
    // The host stays for the life of the row, so buildInput() can swap the question inside it
    // without touching the answer below.
    m_inputHost = new RagHeightForWidthBox;
    auto* inputRow = new QHBoxLayout(m_inputHost);
    inputRow->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_inputHost);
    buildInput();
    m_output = new RagOutputView(m_record, newest, std::move(actions));
    column->addWidget(m_output);
}

void RagExchangeRow::buildInput()
{
    // The old question part is cleared before a new one is made; m_input is set again in both
    // branches below, so it doesn't keep pointing at the cleared widget.
    QLayout* row = m_inputHost->layout();
    WLayoutItems::clear(row);
    const qint64 type = m_record->type.value_or(0);
    const double cap = WScreenUtil::instance().w(500);
    if (type == 2 || type == 3) {
        auto* cards = new RagToolCallsInput(m_record->input.value_or(QString()), QStringLiteral("Tool Result"));
        cards->setObjectName(QStringLiteral("toolResults"));
        m_input = cards;
    } else {
        // The notebook chat's question bubble, over the record's input.
        ChatRecordModel question;
        question.input = m_record->input.value_or(QString());
        m_input = new ChatInput(question, {});
        m_input->setObjectName(QStringLiteral("question"));
    }
    // Puts the question at the trailing edge, opposite the answer, and at most the cap wide.
    row->addWidget(new RagTrailingBox(m_input, cap));
}

// Shows the text now and starts a frame of 16 ms. If more text arrived in that time, the timer
// calls this again and starts the next frame; if not, the pacing stops until the next refresh.
// Refreshes at 0, 5 and 10 ms thus give two updates, one at 0 and one at about 16 ms, the second
// with all the text so far.
void RagExchangeRow::showLatest()
{
    m_behind = false;
    ++m_textUpdates;
    // The stored flag is current here, because refresh() handles a changed flag itself before it
    // gets to the paced path.
    m_output->refresh(m_shown.newest);
    // The frame runs on the kit's clock, so a test can hold it and see text coalesce.
    m_frame = WUiClock::instance().singleShot(kFrameMs, this, [this] {
        if (m_behind)
            showLatest();
    });
}

void RagExchangeRow::refresh(bool newest)
{
    const Shown now = shownOf(*m_record, newest);
    if (!(now == m_shown)) {
        // Compared before m_shown is overwritten on the next line; afterwards the two would be
        // equal and the question would not be rebuilt.
        const bool inputChanged = now.input != m_shown.input || now.type != m_shown.type;
        m_shown = now;
        // The refresh below already shows the latest text, so a waiting frame is dropped together
        // with its mark; left running, it could push the same text again.
        m_frame.cancel();
        m_behind = false;
        // A change of state alone leaves the question part as it is, so tool results the user has
        // opened stay open while the answer finishes.
        if (inputChanged)
            buildInput();
        m_output->refresh(newest);
        return;
    }
    // With the snapshot unchanged, only streamed text is passed on; other content stays as built.
    if (RagOutputView::contentOf(*m_record) != RagOutputView::Content::streaming)
        return;
    // While a frame is running the row only notes that it is behind, and the timer in showLatest()
    // delivers the text. The first piece after a pause finds no running frame and shows without
    // delay.
    if (m_frame.isActive())
        m_behind = true;
    else
        showLatest();
}

// --- The empty state.

RagSparkleHeader::RagSparkleHeader(QWidget* parent)
    : QWidget(parent)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* glyph = new WIcon(QStringLiteral("sparkles"), screen.w(36), myColorTheme().primary);
    glyph->setObjectName(QStringLiteral("sparkles"));
    // Equal stretches on both sides keep the glyph centred at any width.
    layout->addStretch(1);
    layout->addWidget(glyph);
    layout->addStretch(1);
}

RagSuggestionCard::RagSuggestionCard(QuickChatItem item, std::function<void(const QuickChatItem&)> onTap, QWidget* parent)
    : QWidget(parent)
    , m_item(std::move(item))
    , m_onTap(std::move(onTap))
{
    const WScreenUtil& screen = WScreenUtil::instance();
    const WColor ink = myColorTheme().text;
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(ragViewPx(screen.w(10)));
    const QString icon = m_item.icon.value_or(QString());
    // The ending of the icon's name chooses the widget: "svgs/common/checklist.svg" is loaded as a
    // picture from the assets, while "calendar" is taken as a symbol name. The casts give both
    // branches the common type the conditional operator needs.
    QWidget* glyph = icon.endsWith(QLatin1String(".svg"))
        ? static_cast<QWidget*>(new WSvgPicture(
              { .path = wAssetPath(icon), .width = screen.w(18), .height = screen.w(18), .color = ink.withOpacity(0.8) }))
        : static_cast<QWidget*>(new WIcon(icon, screen.w(18), ink.withOpacity(0.8)));
    glyph->setObjectName(QStringLiteral("icon"));
    row->addWidget(glyph, 0, Qt::AlignVCenter);
    auto* title = new WText(m_item.title,
        { .style = myTextTheme().mainbodyMedium.copyWith({ .color = ink }),
            .maxLines = 1,
            .overflow = WTextOverflow::ellipsis });
    title->setObjectName(QStringLiteral("title"));
    // The title takes the spare width, which pushes the arrow to the trailing edge and cuts a long
    // title with an ellipsis.
    row->addWidget(title, 1, Qt::AlignVCenter);
    row->addWidget(new WIcon(QStringLiteral("arrow.up.right"), screen.w(14), ink.withOpacity(0.5)), 0, Qt::AlignVCenter);
    auto* card = new WContainer({ .child = content,
        .onTap = [this] { tap(); },
        .height = screen.h(48),
        .radius = screen.r(12),
        .color = theming(myColorTheme().neutral9, myColorTheme().neutral7),
        .borderWidth = 1,
        .borderColor = ink.withOpacity(0.06),
        .padding = QMarginsF(screen.w(14), 0, screen.w(14), 0) });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
}

void RagSuggestionCard::tap()
{
    // A click on the card and a direct call of tap() both come through here, and without a
    // callback nothing happens.
    if (m_onTap)
        m_onTap(m_item);
}

RagSkillsBadge::RagSkillsBadge(int count, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
{
    const WScreenUtil& screen = WScreenUtil::instance();
    const WColor ink = myColorTheme().text.withOpacity(0.7);
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(ragViewPx(screen.w(6)));
    row->addWidget(new WIcon(QStringLiteral("waveform"), screen.w(14), ink));
    // Made empty and filled by setCount() at the end of the constructor, so the wording is put
    // together in one place for the first count and for later ones.
    m_text = new WText(QString(), { .style = myTextTheme().mainbodySmall.copyWith({ .color = ink }), .maxLines = 1 });
    m_text->setObjectName(QStringLiteral("badgeText"));
    row->addWidget(m_text);
    auto* pill = new WContainer({ .child = content,
        .onTap = [this] { tap(); },
        .height = screen.h(30),
        .radius = screen.h(15),
        .color = myColorTheme().text.withOpacity(theming(0.05, 0.1)),
        .padding = QMarginsF(screen.w(12), 0, screen.w(12), 0),
        .center = true });
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    layout->addWidget(pill);
    layout->addStretch(1);
    setCount(count);
}

void RagSkillsBadge::setCount(int count)
{
    // The translation is looked up on each call, so the text follows the language in force at that
    // time.
    m_text->setText(wTrCount(Msg::sheetRagEmptySkillsActive, count));
}

QString RagSkillsBadge::text() const
{
    return m_text->text();
}

void RagSkillsBadge::tap()
{
    if (m_onTap)
        m_onTap();
}

QList<QuickChatItem> RagEmptyWidget::suggestions()
{
    // The id tells the tap callback what was chosen: this prefix followed by a recipe's id, as in
    // "recipe_catch_me_up", or a prompt's own id. RagQuickPrompts::items() builds its recipe ids
    // with the same prefix, so the two have to change together.
    const QString recipe = QStringLiteral("recipe_");
    return {
        QuickChatItem::make(wTr(Msg::sheetRagTooltipsT1), recipe + QStringLiteral("catch_me_up"), std::nullopt,
            QStringLiteral("calendar")),
        QuickChatItem::make(wTr(Msg::sheetRagTooltipsT2), QStringLiteral("prompt_2"), std::nullopt,
            QStringLiteral("svgs/common/checklist.svg")),
        QuickChatItem::make(wTr(Msg::sheetRagTooltipsT3), QStringLiteral("prompt_3"), std::nullopt,
            QStringLiteral("exclamationmark.triangle")),
        QuickChatItem::make(wTr(Msg::sheetRagTooltipsT4), recipe + QStringLiteral("prep_my_day"), std::nullopt,
            QStringLiteral("svgs/common/cursorarrow.click.2.svg")),
    };
}

RagEmptyWidget::RagEmptyWidget(int skillCount, std::function<void(const QuickChatItem&)> onTapItem,
    std::function<void()> onTapSkills, QWidget* parent)
    : QWidget(parent)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(ragViewPx(screen.w(24)), ragViewPx(screen.h(24)), ragViewPx(screen.w(24)),
        ragViewPx(screen.h(24)));
    column->setSpacing(0);
    column->addWidget(new RagSparkleHeader);
    column->addSpacing(ragViewPx(screen.h(12)));
    auto* title = new WText(wTr(Msg::sheetRagEmptyTitle),
        { .style = myTextTheme().titleMedium.copyWith({ .color = myColorTheme().text }), .textAlign = WTextAlign::center });
    title->setObjectName(QStringLiteral("emptyTitle"));
    column->addWidget(title);
    column->addSpacing(ragViewPx(screen.h(6)));
    auto* subtitle = new WText(wTr(Msg::sheetRagEmptySubtitle),
        { .style = myTextTheme().mainbodySmall.copyWith({ .color = myColorTheme().text.withOpacity(0.6) }),
            .textAlign = WTextAlign::center });
    subtitle->setObjectName(QStringLiteral("emptySubtitle"));
    column->addWidget(subtitle);
    column->addSpacing(ragViewPx(screen.h(20)));
    for (const QuickChatItem& item : suggestions()) {
        // Each card gets its own copy of the callback, so it can't be moved in this loop; the
        // skills callback below has a single user and is moved.
        auto* card = new RagSuggestionCard(item, onTapItem);
        m_cards.append(card);
        column->addWidget(card);
        column->addSpacing(ragViewPx(screen.h(8)));
    }
    // Adds to the gap after the last card, which makes 16 before scaling between the suggestions
    // and the badge, against 8 between cards.
    column->addSpacing(ragViewPx(screen.h(8)));
    m_badge = new RagSkillsBadge(skillCount, std::move(onTapSkills));
    m_badge->setObjectName(QStringLiteral("skillsBadge"));
    column->addWidget(m_badge);
    setMaximumWidth(ragViewPx(screen.w(460)));
}

// --- Quick prompts.

QList<QuickChatItem> RagQuickPrompts::items()
{
    QList<QuickChatItem> items { QuickChatItem::make(wTr(Msg::sheetRagTooltipsT5), QStringLiteral("prompt_1")) };
    for (const QString& id : { QStringLiteral("make_me_sound_smart"), QStringLiteral("list_recent_todos") }) {
        // A recipe that isn't found still gets its chip, with the id as its title, so the number
        // and order of the chips don't depend on the lookup.
        const std::optional<Recipe> recipe = Recipes::byId(id);
        items.append(QuickChatItem::make(recipe ? recipe->title : id, QStringLiteral("recipe_") + id));
    }
    return items;
}

// The items are read once, and each chip keeps its index into this list. The list must keep its
// order for as long as the chips live, or a tap would hand over the wrong item.
RagQuickPrompts::RagQuickPrompts(std::function<void(const QuickChatItem&)> onTap, QWidget* parent)
    : QWidget(parent)
    , m_items(items())
    , m_onTap(std::move(onTap))
{
    const WScreenUtil& screen = WScreenUtil::instance();
    auto* strip = new QWidget;
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(ragViewPx(screen.w(8)));
    for (int i = 0; i < m_items.size(); ++i) {
        auto* chip = new WContainer({ .child = new WText(m_items.at(i).title,
                                          { .style = myTextTheme().mainbodySmall.copyWith(
                                                { .color = myColorTheme().text.withOpacity(0.8) }),
                                              .maxLines = 1 }),
            .onTap = [this, i] { tap(i); },
            .height = screen.h(28),
            .radius = screen.h(14),
            .color = myColorTheme().text.withOpacity(theming(0.05, 0.1)),
            .padding = QMarginsF(screen.w(10), 0, screen.w(10), 0),
            .center = true });
        // The item's id serves as the object name, so a chip can be found by it, for example
        // "recipe_list_recent_todos".
        chip->setObjectName(m_items.at(i).id);
        m_chips.append(chip);
        row->addWidget(chip);
    }
    // Packs the chips at the leading edge when the strip is wider than they need.
    row->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The strip grows to fill the viewport but doesn't shrink below its minimum width, so chips
    // that don't fit are reached by scrolling; the bars themselves stay hidden.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(strip);
    scroll->viewport()->setAutoFillBackground(false);
    // Must come after setWidget(), which switches background filling on for the widget it is
    // given; set earlier, it would be undone and the strip would cover what is behind it.
    strip->setAutoFillBackground(false);
    // A scroll area doesn't take its height from a single row of chips by itself, so it is fixed
    // at the chip height plus 2 pixels: 30 when 28 scales to 28.
    scroll->setFixedHeight(ragViewPx(screen.h(28)) + 2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
}

void RagQuickPrompts::tap(int index)
{
    // An index outside the list is ignored: with three items, -1 and 3 do nothing.
    if (m_onTap && index >= 0 && index < m_items.size())
        m_onTap(m_items.at(index));
}
