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
#include "shell/services/recording_services.h"
#include "shell/w_event_emitter_extension.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/scroll/w_scroll_bar2.h"
#include "ui_kit/sheets/common_sheets.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_text.h"

#include <QBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>

#include <cmath>

namespace CRX = ChatRecordModelExtension;

namespace {

int sheetPx(double value)
{
    return int(std::lround(value));
}

constexpr int kSheetTitleLimit = 200;

} // namespace

ChatExchangeRow::ChatExchangeRow(const ChatRecordModel& record, ChatOutput* output, QWidget* parent)
    : QWidget(parent)
    , m_record(record)
    , m_output(output)
    , m_frame(new QTimer(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(sheetPx(WScreenUtil::instance().h(12)));
    column->addWidget(output);
    m_frame->setSingleShot(true);
    m_frame->setInterval(kFrameMs);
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

void ChatExchangeRow::setInput(ChatInput* input)
{
    m_input = input;
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, input);
}

void ChatExchangeRow::setRecord(const ChatRecordModel& record)
{
    const bool moreText = CRX::isWsCreating(record) && CRX::isWsCreating(m_record) && record.id == m_record.id
        && CRX::stat(record) == CRX::stat(m_record);
    m_record = record;
    if (!moreText) {
        m_frame->stop();
        m_behind = false;
        m_output->setRecord(record);
        return;
    }
    if (m_frame->isActive())
        m_behind = true;
    else
        showLatest();
}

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

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("records"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    WScrollBar2::styleBar(m_scroll);
    m_column = new QWidget;
    m_column->setAutoFillBackground(false);
    auto* columnLayout = new QVBoxLayout(m_column);
    columnLayout->setContentsMargins(sheetPx(screen.w(16)), sheetPx(screen.h(8)), sheetPx(screen.w(16)), 0);
    columnLayout->setSpacing(0);
    columnLayout->addStretch(1);
    auto* rowsHost = new QWidget;
    m_rowsLayout = new QVBoxLayout(rowsHost);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(sheetPx(screen.h(20)));
    columnLayout->addWidget(rowsHost);
    m_tail = new QWidget;
    columnLayout->addWidget(m_tail);
    m_scroll->setWidget(m_column);
    m_stack->addWidget(m_scroll);
    QScrollBar* bar = m_scroll->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        m_atBottom = value >= bar->maximum() - 4;
        if (value == 0 && bar->maximum() > 0)
            loadOlder();
    });
    // Growing content keeps the newest exchange in view while the list is at its bottom.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
        if (m_atBottom)
            bar->setValue(max);
    });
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
                    if (text.isEmpty() != m_empty)
                        setEmptyFlag(text.isEmpty());
                },
            .onDictationDone = [this] { setEmptyFlag(inputText().isEmpty()); },
            .autofocus = !given.stt && !given.submitWhenInit,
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
        WUiClock::instance().singleShot(kDictationDelayMs, this, [this] {
            QPointer<ChatSheet> self(this);
            Services::get<RecordingServices>().toggleDictation(group()->field(), [self] {
                if (self)
                    self->setEmptyFlag(self->inputText().isEmpty());
            });
        });
    }

    if (ChatProvider* provider = m_controller->provider())
        connect(provider, &ChatProvider::changed, this, &ChatSheet::refresh);
    connect(m_controller, &ChatSheetController::showStopChanged, this, &ChatSheet::updateStop);
    connect(m_controller, &ChatSheetController::inputCleared, this, [this] {
        setInputText(QString());
        setEmptyFlag(true);
    });
    connect(m_controller, &ChatSheetController::scrollToBottomRequested, this, &ChatSheet::scrollToBottom);
    connect(m_controller, &ChatSheetController::loaded, this, &ChatSheet::refresh);
    refresh();
}

ChatSheet::~ChatSheet()
{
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
    return { QWidget::sizeHint().width(), QWIDGETSIZE_MAX / 2 };
}

void ChatSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    // After the first frame: the field's emptiness, then the chat.
    QPointer<ChatSheet> self(this);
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
    QuickChatItem item;
    item.value = value;
    group()->applyQuickPrompt(item);
    setEmptyFlag(false);
}

QCoro::Task<void> ChatSheet::handleSubmit()
{
    WCoreUtils::hideKeyboard();
    co_await m_controller->submit(inputText());
}

void ChatSheet::handleStop()
{
    m_controller->stop();
}

// The shown window: the newest `m_window` records, oldest first.
void ChatSheet::refresh()
{
    ChatProvider* provider = m_controller->provider();
    const QList<ChatRecordModel> empty;
    // Until the chat is loaded the store may still hold another notebook's records.
    const bool ours = provider && m_controller->opened() && provider->currentNotebook()
        && provider->currentNotebook()->id == m_controller->notebook().id;
    const QList<ChatRecordModel>& records = ours ? provider->list() : empty;
    m_stack->setCurrentWidget(records.isEmpty() ? m_emptyState : static_cast<QWidget*>(m_scroll));
    const qsizetype count = std::min<qsizetype>(m_window, records.size());
    bool sameKeys = count == m_rows.size();
    for (qsizetype i = 0; sameKeys && i < count; ++i)
        sameKeys = ChatProvider::getKey(m_rows.at(count - 1 - i)->record()) == ChatProvider::getKey(records.at(i));
    if (sameKeys) {
        // A streamed piece: only the changed exchange follows.
        for (qsizetype i = 0; i < count; ++i) {
            ChatExchangeRow* row = m_rows.at(count - 1 - i);
            if (!(row->record() == records.at(i)))
                row->setRecord(records.at(i));
        }
    } else {
        rebuildRows(records.mid(0, count));
    }
    const bool loading = m_controller->loading();
    group()->setAnswering(loading);
    m_tail->setFixedHeight(sheetPx(WScreenUtil::instance().h(loading ? 120 : 40)));
    updateStop();
}

void ChatSheet::rebuildRows(const QList<ChatRecordModel>& shown)
{
    // Rows of records still shown are kept, so their Markdown is not laid out again.
    QHash<QString, ChatExchangeRow*> kept;
    for (ChatExchangeRow* row : std::as_const(m_rows)) {
        m_rowsLayout->removeWidget(row);
        kept.insert(ChatProvider::getKey(row->record()), row);
    }
    m_rows.clear();
    for (qsizetype i = shown.size() - 1; i >= 0; --i) {
        const ChatRecordModel& record = shown.at(i);
        ChatExchangeRow* row = kept.take(ChatProvider::getKey(record));
        if (!row)
            row = makeRow(record);
        else if (!(row->record() == record))
            row->setRecord(record);
        m_rows.append(row);
        m_rowsLayout->addWidget(row);
    }
    for (ChatExchangeRow* row : std::as_const(kept))
        row->deleteLater();
}

ChatExchangeRow* ChatSheet::makeRow(const ChatRecordModel& record)
{
    QPointer<ChatSheet> self(this);
    const auto bind = [self](auto member, const char* tag, auto... args) {
        return [self, member, tag, args...](const ChatRecordModel& record) {
            if (self)
                spawn(((*self).*member)(record, args...), QString::fromLatin1(tag));
        };
    };
    auto* output = new ChatOutput(record,
        { .onSaveAsNote = bind(&ChatSheet::handleTapPin, "ChatSheet.pin"),
            .onCopy = bind(&ChatSheet::handleCopy, "ChatSheet.copy", false),
            .onSpeak = bind(&ChatSheet::handleTts, "ChatSheet.tts"),
            .onShowCitations = bind(&ChatSheet::handleTapCitations, "ChatSheet.citations"),
            .onLongPress = bind(&ChatSheet::handleLongPress, "ChatSheet.longPress", false) });
    auto* row = new ChatExchangeRow(record, output);
    // The question bubble reads its record from the row, which follows the store.
    QPointer<ChatExchangeRow> rowRef(row);
    auto* input = new ChatInput(record, [self, rowRef] {
        if (self && rowRef)
            spawn(self->handleLongPress(rowRef->record(), true), QStringLiteral("ChatSheet.longPress"));
    });
    row->setInput(input);
    return row;
}

bool ChatSheet::loadOlder()
{
    ChatProvider* provider = m_controller->provider();
    if (!provider || m_window >= provider->list().size())
        return false;
    QScrollBar* bar = m_scroll->verticalScrollBar();
    const int fromBottom = bar->maximum() - bar->value();
    m_window += kPageSize;
    refresh();
    m_column->adjustSize();
    // The exchange in view stays in view.
    bar->setValue(bar->maximum() - fromBottom);
    return true;
}

bool ChatSheet::stopShown() const
{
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
    m_stop->adjustSize();
    const QSize size = m_stop->sizeHint().expandedTo(m_stop->minimumSizeHint());
    const int margin = sheetPx(WScreenUtil::instance().h(12));
    m_stop->setGeometry((m_recordArea->width() - size.width()) / 2, m_recordArea->height() - size.height() - margin,
        size.width(), size.height());
    m_stop->raise();
}

void ChatSheet::scrollToBottom()
{
    // After the next frame, when the new exchange is laid out.
    QPointer<ChatSheet> self(this);
    WCoreUtils::addPostFrameCallback([self](qint64) {
        if (!self || !self->m_controller->isOpen())
            return;
        self->m_atBottom = true;
        QScrollBar* bar = self->m_scroll->verticalScrollBar();
        bar->setValue(bar->maximum());
    });
}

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
    const std::shared_ptr<TtsToggle> toggle = m_controller->sharedTts();
    co_await toggle->handleTts(answer);
}

QString ChatSheet::noteTitle(const QString& question)
{
    if (question.size() >= kSheetTitleLimit)
        return question.left(kSheetTitleLimit) + QStringLiteral("...");
    return question;
}

QCoro::Task<void> ChatSheet::handleTapPin(ChatRecordModel record)
{
    if (m_saving)
        co_return;
    QPointer<ChatSheet> self(this);
    const NotebookModel& notebook = m_controller->notebook();
    NoteModel note;
    note.nid = record.nid;
    const QString question = record.input.value_or(QString());
    if (!question.isEmpty())
        note.title = noteTitle(question);
    if (notebook.is_local == true) {
        const WDateTime now = WDateTime::fromMillisecondsSinceEpoch(WDayUtils::now());
        note.created_time = now;
        note.updated_time = now;
        note.is_local = true;
    }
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
    m_saving = true;
    WLoadingUtils::showLoading();
    try {
        NoteProvider* notes = NoteProvider::find();
        if (!notes)
            throw WException(QStringLiteral("error"), wTr(Msg::messageTmpError));
        const NoteModel saved = co_await notes->add(note);
        WLoadingUtils::showSuccess(wTr(Msg::commonSaved));
        WEventEmitterExtension::emitAddedNote(saved);
    } catch (...) {
        WLoadingUtils::showError(WException::from(std::current_exception()).message);
    }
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
    if (!self || !confirmed || !m_controller->provider())
        co_return;
    co_await m_controller->provider()->deleteAll(m_controller->store());
}
