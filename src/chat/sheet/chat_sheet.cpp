/*
 * Shows a notebook's chat as a list of question and answer rows above an input bar, with an empty
 * state, a floating stop control and actions for copying, reading aloud, saving and deleting. The
 * controller opens the chat and submits questions; changes come back through the provider's signal
 * into refresh, which either updates the built rows or rebuilds the list. The store's records are
 * newest first while the list runs oldest first, so index arithmetic mirrors between them.
 * Handlers are coroutines and check that the sheet still exists before touching it after a wait.
 */
#include "chat/sheet/chat_sheet.h"

#include "chat/sheet/citation_dialog.h"
#include "chat/tts/tts_utils.h"
#include "chat/views/chat_bubbles.h"
#include "chat/views/chat_group_v2.h"
#include "chat/views/chat_output.h"
#include "chat/views/dp_bottom_v2.h"
#include "chat/views/quick_chat_item.h"
#include "chat/views/t_chat_text_field.h"
#include "data/catalog/app_message_keys.h"
#include "data/extensions/chat_record_model_extension.h"
#include "data/extensions/note_model_extension.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_core_utils.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_page_utils.h"
#include "kit/w_day_utils.h"
#include "kit/w_i18n.h"
#include "kit/w_string_utils.h"
#include "notes/store/note_provider.h"
#include "shell/services/export_services.h"
#include "shell/w_event_emitter_extension.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/scroll/w_masonry_grid_view.h"
#include "ui_kit/scroll/w_scroll_bar2.h"
#include "ui_kit/sheets/common_sheets.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_text.h"

#include <QBoxLayout>
#include <QScrollBar>
#include <QStackedLayout>

#include <algorithm>
#include <cmath>

namespace CRX = ChatRecordModelExtension;

namespace {

// Rounds to the nearest pixel, halves away from zero: 12.5 gives 13 and 12.4 gives 12.
int sheetPx(double value)
{
    return int(std::lround(value));
}

constexpr int kSheetTitleLimit = 200;

} // namespace

// The single-shot timer limits how often a streaming answer is laid out: while it runs, new text
// is only remembered, and its timeout shows the newest.
ChatExchangeRow::ChatExchangeRow(const ChatRecordModel& record, QWidget* parent)
    : QWidget(parent)
    , m_record(record)
    , m_frame(new QTimer(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(sheetPx(WScreenUtil::instance().h(12)));
    m_frame->setSingleShot(true);
    m_frame->setInterval(kFrameMs);
    // showLatest starts the timer again, so a steady stream is drawn about once per interval. When
    // nothing was held back the timer stays stopped, and the next piece is shown at once.
    connect(m_frame, &QTimer::timeout, this, [this] {
        if (m_behind)
            showLatest();
    });
}

void ChatExchangeRow::showLatest()
{
    m_behind = false;
    m_output->setRecord(m_record);
    m_frame->start();
}

// Must run before setRecord or showLatest, which both use m_output without a check. The layout
// takes the question first, so it stands above the answer.
void ChatExchangeRow::setBubbles(ChatInput* input, ChatOutput* output)
{
    m_input = input;
    m_output = output;
    layout()->addWidget(input);
    layout()->addWidget(output);
}

void ChatExchangeRow::setRecord(const ChatRecordModel& record)
{
    // Only growing text of the same streaming answer may be delayed. A different id, a changed
    // stat or the end of streaming has to show immediately.
    const bool moreText = CRX::isWsCreating(record) && CRX::isWsCreating(m_record) && record.id == m_record.id
        && CRX::stat(record) == CRX::stat(m_record);
    m_record = record;
    if (!moreText) {
        // The full record is shown right below, so a held-back piece no longer needs its timeout.
        m_frame->stop();
        m_behind = false;
        m_output->setRecord(record);
        return;
    }
    // With three pieces inside one interval, the first is drawn at once, the second and third only
    // replace m_record, and the timeout draws the third. Text in between is never lost, because
    // each record carries the whole text so far.
    if (m_frame->isActive())
        m_behind = true;
    else
        showLatest();
}

// The widgets are built first and the signals connected after them, because refresh and updateStop
// use the list, the bar and the stop control. Loading the chat is left to the first showEvent.
ChatSheet::ChatSheet(
    NotebookModel notebook, ChatSheetController::Params params, ChatSheetController::Options options, QWidget* parent)
    : QWidget(parent)
    , m_controller(new ChatSheetController(std::move(notebook), std::move(params), std::move(options), this))
{
    const WScreenUtil& screen = WScreenUtil::instance();
    const ChatSheetController::Params& given = m_controller->params();

    auto* body = new QWidget;
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);

    // The record area: the exchanges or the empty state, the stop control laid over its foot.
    m_recordArea = new QWidget;
    // The stack shows one of two pages, the empty state or the list; refresh chooses between them.
    m_stack = new QStackedLayout(m_recordArea);
    m_emptyState = new QWidget;
    m_emptyState->setObjectName(QStringLiteral("emptyState"));
    auto* emptyColumn = new QVBoxLayout(m_emptyState);
    emptyColumn->addStretch(1);
    auto* title = new WText(wTr(Msg::sheetChatChatWithAi),
        { .style = myTextTheme().titleMedium.copyWith({ .color = myColorTheme().text.withOpacity(0.5) }),
            .textAlign = WTextAlign::center });
    emptyColumn->addWidget(title);
    if (m_controller->citationsPossible()) {
        m_hint = new WText(wTr(Msg::sheetChatShowCitations),
            { .style = myTextTheme().mainbodySmall.copyWith({ .color = myColorTheme().text.withOpacity(0.4) }),
                .textAlign = WTextAlign::center });
        m_hint->setObjectName(QStringLiteral("citationsHint"));
        emptyColumn->addSpacing(sheetPx(screen.h(8)));
        emptyColumn->addWidget(m_hint);
    }
    emptyColumn->addStretch(1);
    m_stack->addWidget(m_emptyState);

    // The exchanges, oldest first, built only near what the list shows. They sit at the bottom
    // while they do not fill it, and the list keeps to its end while it shows it.
    m_list = new WMasonryGridView(1, {}, 0,
        { .mainAxisSpacing = double(sheetPx(screen.h(20))),
            .padding = QMarginsF(sheetPx(screen.w(16)), sheetPx(screen.h(8)), sheetPx(screen.w(16)), 0),
            // The first frame builds only what it shows; rows ahead of the scroll come after it.
            .cacheExtent = 0,
            .anchorEnd = true });
    m_list->setObjectName(QStringLiteral("records"));
    WScrollBar2::styleBar(m_list);
    // Filled with the sheet's own background, so a scroll moves what is drawn and paints only
    // what comes into view.
    QPalette fill = m_list->content()->palette();
    fill.setColor(QPalette::Window, myColorTheme().background.toQColor());
    m_list->content()->setPalette(fill);
    m_list->content()->setAutoFillBackground(true);
    m_stack->addWidget(m_list);
    bodyColumn->addWidget(m_recordArea, 1);

    auto* stopContent = new QWidget;
    auto* stopLayout = new QHBoxLayout(stopContent);
    stopLayout->setContentsMargins(0, 0, 0, 0);
    stopLayout->setSpacing(sheetPx(screen.w(4)));
    const WColor ink = myColorTheme().text;
    stopLayout->addWidget(new WIcon(QStringLiteral("xmark"), screen.w(12), ink));
    stopLayout->addWidget(new WText(wTr(Msg::commonStop),
        { .style = myTextTheme().mainbodySmallSemiBold.copyWith({ .color = ink }), .maxLines = 1 }));
    m_stop = new WContainer({ .child = stopContent,
        .onTap = [this] { handleStop(); },
        .height = screen.w(32),
        .radius = screen.w(16),
        .color = myColorTheme().dialog,
        .borderWidth = 1,
        .borderColor = ink.withOpacity(0.1),
        .padding = QMarginsF(screen.w(14), 0, screen.w(14), 0),
        .center = true });
    m_stop->setObjectName(QStringLiteral("stop"));
    // Given a parent but put in no layout, so it can float over the list; placeStop has to set its
    // geometry whenever the area or its visibility changes.
    m_stop->setParent(m_recordArea);
    m_stop->hide();

    // The input bar.
    auto* prompts = new DpBottomTooltip(
        QuickChatList::instance().items(), [this](const QuickChatItem& item) { handleTapItem(item.value); });
    prompts->setObjectName(QStringLiteral("quickPrompts"));
    m_bar = new DpBottomV2({ .padding = QMarginsF(screen.w(12), 0, screen.w(12), 0),
        .topView = prompts,
        .group = { .onSubmit = [this] { spawn(handleSubmit(), QStringLiteral("ChatSheet.submit")); },
            .onChanged =
                [this](const QString& text) {
                    // Acts only when the field turns from empty to filled or back, so further
                    // typing does not set the prompts' visibility again.
                    if (text.isEmpty() != m_empty)
                        setEmptyFlag(text.isEmpty());
                },
            .onDictationDone = [this] { setEmptyFlag(inputText().isEmpty()); },
            // The field has the keyboard from the start, also for dictation or a question sent
            // at once, and keeps it through the answers: what is typed next lands in it.
            .autofocus = true,
            .isEmpty = true,
            .citationsPossible = m_controller->citationsPossible(),
            .answering = m_controller->loading() } });
    bodyColumn->addWidget(m_bar);

    // One surface with the input bar, which sits on the page background.
    m_frame = new CommonSheet({ .child = body,
        .trailing = new WIcon(QStringLiteral("trash"), screen.w(18), myColorTheme().text),
        .onTrailingTap = [this] { spawn(handleDeleteAll(), QStringLiteral("ChatSheet.deleteAll")); },
        .backgroundColor = myColorTheme().background });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_frame);

    if (given.initialMessage)
        setInputText(*given.initialMessage);
    if (given.stt) {
        // The field's own dictation; what it writes reaches the empty flag as any edit does.
        WUiClock::instance().singleShot(kDictationDelayMs, this, [this] { group()->textField()->_handleStartStt(); });
    }

    // Without a provider there is nothing to follow, and shownRecords gives an empty list, so the
    // empty state stays.
    if (ChatProvider* provider = m_controller->provider())
        connect(provider, &ChatProvider::changed, this, &ChatSheet::refresh);
    connect(m_controller, &ChatSheetController::showStopChanged, this, &ChatSheet::updateStop);
    // The flag is set explicitly as well, so the prompts return whether or not the field reports
    // this change itself.
    connect(m_controller, &ChatSheetController::inputCleared, this, [this] {
        setInputText(QString());
        setEmptyFlag(true);
    });
    connect(m_controller, &ChatSheetController::scrollToBottomRequested, this, &ChatSheet::scrollToBottom);
    connect(m_controller, &ChatSheetController::loaded, this, &ChatSheet::refresh);
    // Brings the page, the answering state and the stop control in line with the controller before
    // the first signal arrives.
    refresh();
}

ChatSheet::~ChatSheet()
{
    // The controller is a child object, and QObject deletes children only after this body, so it
    // is still valid here.
    m_controller->close();
}

ChatGroupV2* ChatSheet::group() const
{
    return m_bar->group();
}

QWidget* ChatSheet::quickPrompts() const
{
    return m_bar->topView();
}

QString ChatSheet::inputText() const
{
    return group()->field()->toPlainText();
}

void ChatSheet::setInputText(const QString& text)
{
    group()->field()->setPlainText(text);
}

QSize ChatSheet::sizeHint() const
{
    // Half of Qt's size limit, 8388607 pixels, is far taller than a screen, so the height is
    // settled by whatever confines the sheet and not by its content.
    return { QWidget::sizeHint().width(), QWIDGETSIZE_MAX / 2 };
}

void ChatSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt sends a show event each time the widget is shown again; the chat is opened only for the
    // first.
    if (m_started)
        return;
    m_started = true;
    // After the first frame: the field's emptiness, then the chat.
    QPointer<ChatSheet> self(this);
    // The sheet may be destroyed before the frame is over, so the callback holds a QPointer and
    // not a bare this.
    WCoreUtils::addPostFrameCallback([self](qint64) {
        if (!self)
            return;
        self->setEmptyFlag(self->inputText().isEmpty());
        spawn(self->m_controller->open(), QStringLiteral("ChatSheet.open"));
    });
}

void ChatSheet::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeStop();
}

// Keeps three things in step: the flag that onChanged compares against, the input group's state
// and the visibility of the prompts. Change the emptiness through here and not by writing m_empty.
void ChatSheet::setEmptyFlag(bool empty)
{
    m_empty = empty;
    group()->setIsEmpty(empty);
    // The quick prompts only over an empty field.
    if (QWidget* prompts = m_bar->topView())
        prompts->setVisible(empty);
}

void ChatSheet::handleTapItem(const QString& value)
{
    // Only the value is filled in; the item's other fields keep their defaults.
    QuickChatItem item;
    item.value = value;
    group()->applyQuickPrompt(item);
    setEmptyFlag(false);
}

QCoro::Task<void> ChatSheet::handleSubmit()
{
    // The text is read at the moment of sending. The field is emptied later, when the controller
    // emits inputCleared.
    co_await m_controller->submit(inputText());
}

void ChatSheet::handleStop()
{
    m_controller->stop();
}

// Returns a reference into the provider's list, or to a static empty one, so it must not be held
// across a wait or a change of the store. The order is newest first.
const QList<ChatRecordModel>& ChatSheet::shownRecords() const
{
    static const QList<ChatRecordModel> none;
    ChatProvider* provider = m_controller->provider();
    // Until the chat is loaded the store may still hold another notebook's records.
    const bool ours = provider && m_controller->opened() && provider->currentNotebook()
        && provider->currentNotebook()->id == m_controller->notebook().id;
    return ours ? provider->list() : none;
}

// Runs on any change of the store and therefore for each streamed piece, so the common case of
// unchanged entries must stay cheap.
void ChatSheet::refresh()
{
    const QList<ChatRecordModel>& records = shownRecords();
    const qsizetype count = records.size();
    // m_shown holds the identities oldest first. With records C, B, A in the store it reads A, B,
    // C, so its entry 0 is compared with record 2. Key and id both have to match; a changed text
    // does not count as a different entry.
    bool sameEntries = qsizetype(m_shown.size()) == count;
    for (qsizetype i = 0; sameEntries && i < count; ++i) {
        const ChatRecordModel& record = records.at(count - 1 - i);
        sameEntries = m_shown[size_t(i)] == Identity { record.key, record.id };
    }
    if (sameEntries) {
        // A streamed piece: only the changed exchange follows, and only when it is built.
        updateBuiltRows(records);
    } else {
        // The identities are renewed together with the list's items, otherwise the next refresh
        // would compare against entries no longer shown.
        m_shown.clear();
        m_shown.reserve(size_t(count));
        for (qsizetype i = count - 1; i >= 0; --i)
            m_shown.push_back({ records.at(i).key, records.at(i).id });
        // Rows of exchanges still listed are kept, so their Markdown is not laid out again.
        m_list->setItems(
            count > 0 ? int(count) + 1 : 0, [this](int index) { return buildEntry(index); },
            [this, count](int index) {
                // Keys let the list recognise an entry whose index has moved. The tail has a fixed
                // key of its own, so it remains the same entry as exchanges come and go.
                return index < count ? ChatProvider::getKey(shownRecords().at(count - 1 - index))
                                     : QStringLiteral("\ntail");
            });
        // A row that was kept may still show an older state of its record, so kept rows are
        // compared with the store as well.
        updateBuiltRows(records);
    }
    m_stack->setCurrentWidget(records.isEmpty() ? m_emptyState : static_cast<QWidget*>(m_list));
    // Happens once, on the first refresh with records: the first frame builds with no extent
    // ahead, and the callback after it raises the extent. The flag stops later refreshes from
    // queueing it again.
    if (count > 0 && !m_buildingAhead) {
        m_buildingAhead = true;
        QPointer<ChatSheet> self(this);
        WCoreUtils::addPostFrameCallback([self](qint64) {
            if (self)
                self->m_list->setCacheExtent(sheetPx(WScreenUtil::instance().h(kBuildAheadPx)));
        });
    }
    const bool loading = m_controller->loading();
    group()->setAnswering(loading);
    // Whether an answer runs can change while the entries stay the same, so the tail's height is
    // set here and not only in buildEntry.
    if (m_tail)
        m_tail->setFixedHeight(tailHeight());
    updateStop();
}

// Exchanges that are not built need nothing here, since buildEntry reads their record from the
// store when their turn comes.
void ChatSheet::updateBuiltRows(const QList<ChatRecordModel>& records)
{
    const qsizetype count = records.size();
    for (const int index : m_list->builtIndexes()) {
        auto* row = qobject_cast<ChatExchangeRow*>(m_list->itemWidget(index));
        // The tail is no ChatExchangeRow, so the cast gives null for it. The index check keeps a
        // row beyond the current records from reading outside the list.
        if (!row || index >= count)
            continue;
        const ChatRecordModel& record = records.at(count - 1 - index);
        // Setting an equal record would lay out the same answer again, so only rows whose record
        // differs are touched.
        if (!(row->record() == record))
            row->setRecord(record);
    }
}

QList<ChatExchangeRow*> ChatSheet::rows() const
{
    QList<ChatExchangeRow*> built;
    for (const int index : m_list->builtIndexes()) {
        if (auto* row = qobject_cast<ChatExchangeRow*>(m_list->itemWidget(index)))
            built.append(row);
    }
    return built;
}

ChatExchangeRow* ChatSheet::rowAt(int index) const
{
    // Null for the tail, which is a plain widget.
    return qobject_cast<ChatExchangeRow*>(m_list->itemWidget(index));
}

// The room below the newest exchange: more while an answer runs, for the stop control.
int ChatSheet::tailHeight() const
{
    // The list already puts its spacing before the tail, so that part is taken off. At a scale of
    // 1 this gives 120 - 20 = 100 while an answer runs and 40 - 20 = 20 otherwise.
    const int room = sheetPx(WScreenUtil::instance().h(m_controller->loading() ? 120 : 40));
    return std::max(0, room - int(std::lround(m_list->mainAxisSpacing())));
}

// With three records, indexes 0 to 2 give rows for records 2, 1 and 0, index 3 gives the tail, and
// anything higher gives null.
QWidget* ChatSheet::buildEntry(int index)
{
    const QList<ChatRecordModel>& records = shownRecords();
    const qsizetype count = records.size();
    if (index < count)
        return makeRow(records.at(count - 1 - index));
    if (index > count)
        return nullptr;
    m_tail = new QWidget;
    m_tail->setFixedHeight(tailHeight());
    return m_tail;
}

ChatExchangeRow* ChatSheet::makeRow(const ChatRecordModel& record)
{
    QPointer<ChatSheet> self(this);
    // Turns a member coroutine into a plain callback: extra arguments such as copyInput are stored
    // by value, the sheet is checked when the callback fires, and spawn starts the task under the
    // given tag.
    const auto bind = [self](auto member, const char* tag, auto... args) {
        return [self, member, tag, args...](const ChatRecordModel& record) {
            if (self)
                spawn(((*self).*member)(record, args...), QString::fromLatin1(tag));
        };
    };
    // In the list's window and at its width from the start: the bubbles cap their widths by both,
    // and the answer is laid out at no other width.
    auto* row = new ChatExchangeRow(record, m_list->content());
    // A viewport of 400 with 16 of padding on each side gives a row of 368. The lower bound of 1
    // covers a viewport narrower than its padding.
    const QMarginsF padding = m_list->padding();
    row->resize(
        std::max(1, m_list->viewport()->width() - int(std::lround(padding.left() + padding.right()))), row->height());
    // The question bubble reads its record from the row, which follows the store.
    QPointer<ChatExchangeRow> rowRef(row);
    // A record captured here would go stale as the answer streams, so the callback asks the row
    // for its current one when pressed.
    auto* input = new ChatInput(
        record,
        [self, rowRef] {
            if (self && rowRef)
                spawn(self->handleLongPress(rowRef->record(), true), QStringLiteral("ChatSheet.longPress"));
        },
        row);
    auto* output = new ChatOutput(record,
        { .onSaveAsNote = bind(&ChatSheet::handleTapPin, "ChatSheet.pin"),
            .onCopy = bind(&ChatSheet::handleCopy, "ChatSheet.copy", false),
            .onSpeak = bind(&ChatSheet::handleTts, "ChatSheet.tts"),
            .onShowCitations = bind(&ChatSheet::handleTapCitations, "ChatSheet.citations"),
            .onLongPress = bind(&ChatSheet::handleLongPress, "ChatSheet.longPress", false) },
        row);
    row->setBubbles(input, output);
    return row;
}

bool ChatSheet::stopShown() const
{
    // Both are needed: an answer must be running, and the controller must allow the control to
    // show.
    return m_controller->loading() && m_controller->showStop();
}

void ChatSheet::updateStop()
{
    m_stop->setVisible(stopShown());
    placeStop();
}

void ChatSheet::placeStop()
{
    if (!m_stop || !m_recordArea)
        return;
    // Centred across the record area and a margin above its foot: in an area of 400 by 600, a
    // control of 100 by 32 with a margin of 12 lands at 150, 556.
    m_stop->adjustSize();
    const QSize size = m_stop->sizeHint().expandedTo(m_stop->minimumSizeHint());
    const int margin = sheetPx(WScreenUtil::instance().h(12));
    m_stop->setGeometry((m_recordArea->width() - size.width()) / 2, m_recordArea->height() - size.height() - margin,
        size.width(), size.height());
    // Siblings can cover it in the stacking order, so it is brought above the page shown.
    m_stop->raise();
}

void ChatSheet::scrollToBottom()
{
    // After the next frame, when the new exchange is laid out; the list then keeps to its end.
    QPointer<ChatSheet> self(this);
    WCoreUtils::addPostFrameCallback([self](qint64) {
        // Between the request and the frame the sheet can be destroyed or the controller closed;
        // in both cases there is nothing left to scroll.
        if (!self || !self->m_controller->isOpen())
            return;
        QScrollBar* bar = self->m_list->verticalScrollBar();
        bar->setValue(bar->maximum());
    });
}

// Picks the text in a fixed order: the question if asked for, then the message of a failed record,
// then the streamed text while ws is set, then the output's answer. Missing values end as an empty
// string.
QString ChatSheet::copyText(const ChatRecordModel& record, bool copyInput)
{
    if (copyInput)
        return record.input.value_or(QString());
    if (CRX::isError(record))
        return record.error_message.value_or(QString());
    const QString answer = record.output && record.output->answer ? *record.output->answer : QString();
    if (record.ws == true)
        return record.ws_output.value_or(answer);
    return answer;
}

// The record is taken by value because the coroutine waits for the HTML, and a reference to the
// caller's record might not last that long.
QCoro::Task<void> ChatSheet::handleCopy(ChatRecordModel record, bool copyInput)
{
    // Fences go from the plain text only: the HTML shows code as code.
    const QString markdown = copyText(record, copyInput);
    const QString text = WStringUtils::removeMarkdownCodeBlock(markdown);
    const QString html = co_await Services::get<ExportServices>().markdownToHtmlString(markdown, true);
    WCoreUtils::CopyOptions options;
    options.html = html;
    co_await WCoreUtils::copy(text, options);
}

QCoro::Task<void> ChatSheet::handleLongPress(ChatRecordModel record, bool copyInput)
{
    QPointer<ChatSheet> self(this);
    std::vector<WActionOption> options {
        { .key = QStringLiteral("copy"), .label = wTr(Msg::commonCopy), .icon = std::nullopt },
        { .key = QStringLiteral("delete"),
            .label = wTr(Msg::commonDelete),
            .isDestructiveAction = true,
            .icon = std::nullopt },
    };
    QCoro::Task<std::optional<WActionOption>> asking = WPageUtils::showModalActionSheet(this, std::move(options));
    const std::optional<WActionOption> chosen = co_await std::move(asking);
    // Stops when the sheet is gone or nothing was chosen; m_controller may be read only after this
    // check.
    if (!self || !chosen)
        co_return;
    if (chosen->key == QLatin1String("copy"))
        co_await handleCopy(record, copyInput);
    else if (chosen->key == QLatin1String("delete") && m_controller->provider())
        co_await m_controller->provider()->remove(record, m_controller->store());
}

QCoro::Task<void> ChatSheet::handleTts(ChatRecordModel record)
{
    const QString answer = record.output && record.output->answer ? *record.output->answer : QString();
    // The local shared_ptr keeps the toggle alive until reading ends, even if the sheet and its
    // controller go away first.
    const std::shared_ptr<TtsToggle> toggle = m_controller->sharedTts();
    co_await toggle->readAloud(answer);
}

QString ChatSheet::noteTitle(const QString& question)
{
    // A question of 199 characters is returned whole, while one of 250 becomes its first 200
    // followed by "...".
    if (question.size() >= kSheetTitleLimit)
        return question.left(kSheetTitleLimit) + QStringLiteral("...");
    return question;
}

QCoro::Task<void> ChatSheet::handleTapPin(ChatRecordModel record)
{
    // A second tap while a save is running is ignored, so the same answer is not added twice by
    // quick taps.
    if (m_saving)
        co_return;
    QPointer<ChatSheet> self(this);
    const NotebookModel& notebook = m_controller->notebook();
    NoteModel note;
    note.nid = record.nid;
    const QString question = record.input.value_or(QString());
    if (!question.isEmpty())
        note.title = noteTitle(question);
    // Only a note of a local notebook gets its times and local mark here. Both times come from one
    // reading, so they are equal at the start.
    if (notebook.is_local == true) {
        const WDateTime now = WDateTime::fromMillisecondsSinceEpoch(WDayUtils::now());
        note.created_time = now;
        note.updated_time = now;
        note.is_local = true;
    }
    // The finished output is preferred. An answer still streaming has none yet, so the text
    // received so far is saved instead; when that is empty too, the user gets a toast and nothing
    // is saved.
    std::optional<Output> content = record.output;
    if (!content && record.ws == true && !record.ws_output.value_or(QString()).isEmpty()) {
        content = Output {};
        content->answer = record.ws_output;
    }
    if (!content) {
        WLoadingUtils::showToast(wTr(Msg::sheetChatNoContentToSave));
        co_return;
    }
    NoteModelExtension::setLazyData(note, *content);
    // Set only after the early returns above, which would otherwise leave the flag raised and
    // block later saves.
    m_saving = true;
    WLoadingUtils::showLoading();
    try {
        NoteProvider* notes = NoteProvider::find();
        // Thrown inside the try so that a missing provider takes the same path as a failed save,
        // and the error message replaces the loading indicator.
        if (!notes)
            throw WException(QStringLiteral("error"), wTr(Msg::messageTmpError));
        const NoteModel saved = co_await notes->add(note);
        WLoadingUtils::showSuccess(wTr(Msg::commonSaved));
        // Announced only after the add has succeeded, and with the note it returned. This does not
        // depend on the sheet, so a save that outlives it is still announced.
        WEventEmitterExtension::emitAddedNote(saved);
    } catch (...) {
        WLoadingUtils::showError(WException::from(std::current_exception()).message);
    }
    // m_saving belongs to the sheet, which may have been destroyed while the note was being added.
    if (self)
        m_saving = false;
}

QCoro::Task<void> ChatSheet::handleTapCitations(ChatRecordModel record)
{
    co_await CitationDialog::show(this, CRX::citations(record), 0);
}

QCoro::Task<void> ChatSheet::handleDeleteAll()
{
    QPointer<ChatSheet> self(this);
    WConfirmDialogOptions options;
    options.title = wTr(Msg::sheetChatDeleteHistoryMark);
    options.description = wTr(Msg::commonActionCannotBeUndone);
    QCoro::Task<bool> asking = WPageUtils::showCenterConfirmDialog(this, options);
    const bool confirmed = co_await std::move(asking);
    // The sheet is checked first, since the later conditions read its controller. A refusal or a
    // missing provider leaves the history as it is.
    if (!self || !confirmed || !m_controller->provider())
        co_return;
    // The rows are not removed here; the list follows when the provider reports the change and
    // refresh runs.
    co_await m_controller->provider()->deleteAll(m_controller->store());
}
