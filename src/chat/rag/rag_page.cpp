/*
 * Shows the assistant's conversation as a list of exchanges, or an empty state, above an input
 * field. The controller owns the records, the busy flag and the chosen time range; its redraw
 * signal leads to refresh, which brings the list, the field and the bar in line with them.
 * Questions and recipes go through handleSubmit, which hands the field's text to the controller
 * first. The widgets are built in the constructor and built again when the look changes, while the
 * opening work waits for the first shown frame. Slow work runs in spawned tasks that may outlast
 * the page, so they guard it with a QPointer or hold the shared object they need.
 */
#include "chat/rag/rag_page.h"

#include "chat/agent/skill_loader.h"
#include "chat/agent/skill_provider.h"
#include "chat/rag/rag_page_views.h"
#include "chat/rag/rag_request.h"
#include "chat/rag/rag_workspace_sheet.h"
#include "chat/recipes/recipe_and_skill_sheet.h"
#include "chat/recipes/recipes.h"
#include "chat/tts/tts_utils.h"
#include "chat/views/t_chat_text_field.h"
#include "data/catalog/app_message_keys.h"
#include "kit/async/spawn.h"
#include "kit/net/w_request.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_look_changes.h"
#include "kit/ui/w_core_utils.h"
#include "kit/ui/w_focus_order.h"
#include "kit/ui/w_layout_items.h"
#include "kit/ui/w_share_utils.h"
#include "kit/ui/w_ui_animation.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_i18n.h"
#include "shell/layout/mac_desktop_nav_header.h"
#include "shell/layout/page_layout.h"
#include "shell/services/recording_services.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/scroll/w_masonry_grid_view.h"
#include "ui_kit/scroll/w_scroll_bar2.h"
#include "ui_kit/tiles/empty.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_text.h"

#include <QBoxLayout>
#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>

#include <cmath>

namespace {

// Layouts take whole pixels. Halves round away from zero: 10.5 becomes 11 and 10.4 becomes 10.
int ragPagePx(double value)
{
    return int(std::lround(value));
}

// The input area: taps beside the field stop here.
class RagInputArea : public QWidget {
protected:
    // An accepted mouse event is not passed on to the parent widget.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
};

// Labels are translated at the time of the call; the ids pass through unchanged, because the field
// hands them back to the controller on selection.
QList<WOptionItem> ragTimeOptionItems()
{
    QList<WOptionItem> items;
    for (const RagRequest::TimeOption& option : RagRequest::timeOptions()) {
        WOptionItem item;
        item.id = option.id;
        item.name = wTr(option.label);
        items.append(item);
    }
    return items;
}

} // namespace

// The order matters: the speech toggle comes before the controller, whose options refer to it, and
// the controller before buildView, which reads its busy flag and selected option. The signals are
// connected last, since their slots touch the built widgets.
RagPage::RagPage(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
    , m_ttsUtils(m_params.tts ? m_params.tts : &TtsUtils::instance())
{
    m_tts = std::make_shared<TtsToggle>(*m_ttsUtils);
    RagController::Options options = m_params.controller;
    const QPointer<RagPage> self(this);
    // Callbacks supplied in the parameters win; the page fills in only those left empty.
    if (!options.workspaceSheet) {
        options.workspaceSheet
            = [self](std::optional<RagWorkspaceModel> current) -> QCoro::Task<std::optional<RagWorkspaceModel>> {
            // With the page gone there is nothing to show the sheet on, and the answer is the same
            // as when no workspace is tapped.
            if (!self)
                co_return std::nullopt;
            QCoro::Task<std::optional<RagWorkspaceModel>> shown = RagWorkspaceSheet::show(self, std::move(current));
            co_return co_await std::move(shown);
        };
    }
    if (!options.stopSpeech) {
        // The controller can outlive the page, so it holds the toggle weakly and does not prolong
        // its life. Once locked, the strong pointer goes along with the spawned stop.
        options.stopSpeech = [weak = std::weak_ptr<TtsToggle>(m_tts)] {
            if (const std::shared_ptr<TtsToggle> toggle = weak.lock())
                spawn([toggle]() -> QCoro::Task<void> { co_await toggle->stop(); }, QStringLiteral("RagPage.ttsStop"));
        };
    }
    m_controller = RagController::create(std::move(options));

    buildView();

    connect(m_controller.get(), &RagController::redrawRequested, this, &RagPage::refresh);
    connect(m_controller.get(), &RagController::scrollToBottomRequested, this, &RagPage::scrollToBottom);
    connect(m_controller.get(), &RagController::inputCleared, this, [this] {
        setInputText(QString());
        setEmptyFlag(true);
    });
    if (SkillProvider* skills = SkillProvider::find())
        connect(skills, &SkillProvider::changed, this, &RagPage::refreshSkills);
    wFollowLookChanges(this, &RagPage::applyLook);
    // No signal has come yet, so this first call chooses between empty state and conversation and
    // sets the button's visibility.
    refresh();
}

// Creates the child widgets and stores the pointers the other methods use. It runs again from
// applyLook, so a widget pointer taken before a look change must not be used after it. The lambdas
// may hold a plain this because the widgets are the page's own descendants.
void RagPage::buildView()
{
    const WScreenUtil& screen = WScreenUtil::instance();

    // The record area: the exchanges with the quick prompts under them, or the empty state.
    auto* recordArea = new QWidget;
    m_stack = new QStackedLayout(recordArea);

    // The count starts at 0; refreshSkills puts in the real number.
    m_emptyWidget = new RagEmptyWidget(
        0, [this](const QuickChatItem& item) { handleTapItem(item); },
        [this] { spawn(handleTapSkills(QStringLiteral("skills")), QStringLiteral("RagPage.skills")); });
    auto* emptyBox = new QWidget;
    auto* emptyColumn = new QVBoxLayout(emptyBox);
    // Equal stretches above and below centre the content while there is room; when it is taller
    // than the view they shrink away and the area scrolls.
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(m_emptyWidget, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    auto* emptyScroll = new QScrollArea;
    emptyScroll->setFrameShape(QFrame::NoFrame);
    emptyScroll->setWidgetResizable(true);
    emptyScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    emptyScroll->setWidget(new Empty(QString(), emptyBox));
    emptyScroll->viewport()->setAutoFillBackground(false);
    // This has to follow setWidget, which turns the background fill on for the widget it is given.
    emptyScroll->widget()->setAutoFillBackground(false);
    WScrollBar2::styleBar(emptyScroll);
    m_emptyState = emptyScroll;
    m_emptyState->setObjectName(QStringLiteral("emptyState"));
    m_stack->addWidget(m_emptyState);

    m_conversation = new QWidget;
    auto* conversationColumn = new QVBoxLayout(m_conversation);
    conversationColumn->setContentsMargins(0, 0, 0, 0);
    conversationColumn->setSpacing(ragPagePx(screen.h(8)));
    // One column and no items yet; refresh supplies the items and later raises the cache extent.
    m_list = new WMasonryGridView(1, {}, 0,
        { .mainAxisSpacing = double(ragPagePx(screen.h(20))),
            .padding = QMarginsF(ragPagePx(screen.w(16)), ragPagePx(screen.h(12)), ragPagePx(screen.w(16)),
                ragPagePx(screen.h(12))),
            // The first frame builds only what it shows; rows ahead of the scroll come after it.
            .cacheExtent = 0,
            // The newest answer stays in view as it grows, unless the user scrolled up.
            .keepEnd = true });
    m_list->setObjectName(QStringLiteral("records"));
    WScrollBar2::styleBar(m_list);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->content()->setAutoFillBackground(false);
    // The viewport is filtered for wheel and mouse presses, the list itself for the Home and End
    // keys.
    m_list->viewport()->installEventFilter(this);
    // A Tab stops on the conversation itself, whose keys then scroll it.
    WFocusOrder::setScrollStop(m_list);
    m_list->installEventFilter(this);
    QScrollBar* bar = m_list->verticalScrollBar();
    // The field does not exist yet at this point; the lambda reads m_field only when it runs. The
    // signal comes from slider actions and not from setValue, so the page's own scrolling leaves
    // the focus alone.
    connect(bar, &QScrollBar::actionTriggered, this, [this] { m_field->field()->clearFocus(); });
    conversationColumn->addWidget(m_list, 1);
    m_prompts = new RagQuickPrompts([this](const QuickChatItem& item) { handleTapItem(item); });
    m_prompts->setObjectName(QStringLiteral("quickPrompts"));
    auto* promptsRow = new QHBoxLayout;
    promptsRow->setContentsMargins(ragPagePx(screen.w(16)), 0, ragPagePx(screen.w(16)), 0);
    promptsRow->addWidget(m_prompts);
    conversationColumn->addLayout(promptsRow);
    m_stack->addWidget(m_conversation);

    // The input area.
    auto* inputArea = new RagInputArea;
    inputArea->setObjectName(QStringLiteral("inputArea"));
    auto* inputLayout = new QVBoxLayout(inputArea);
    inputLayout->setContentsMargins(
        ragPagePx(screen.w(16)), ragPagePx(screen.h(8)), ragPagePx(screen.w(16)), ragPagePx(screen.h(16)));
    // The field takes the focus when shown, also for dictation, so Return sends what was dictated;
    // it keeps it through a question and its answer. Built again for another theme, it leaves the
    // focus where it is.
    m_field = new TChatTextField({ .autofocus = !m_rebuilding,
        .hintText = wTr(Msg::sheetRagChatWithNotebooks),
        .isLoading = m_controller->busy(),
        .isEmpty = true,
        .onSend = [this] { spawn(handleSubmit(), QStringLiteral("RagPage.submit")); },
        .onChanged =
            [this](const QString& text) {
                // Only a switch between empty and not empty matters: the first letter typed flips
                // the flag, the second changes nothing.
                if (text.isEmpty() != m_empty)
                    setEmptyFlag(text.isEmpty());
            },
        .options = ragTimeOptionItems(),
        .selectedOptionId = m_controller->selectedOptionId(),
        .onOptionSelected =
            [this](const QString& id) {
                m_controller->handleOptionSelected(id);
                // The selection is read back from the controller, so the field shows what the
                // controller holds and not merely what was tapped.
                m_field->setSelectedOptionId(m_controller->selectedOptionId());
            },
        .onSkills = [this] { spawn(handleTapSkills(), QStringLiteral("RagPage.skills")); } });
    m_field->setObjectName(QStringLiteral("chatField"));
    inputLayout->addWidget(m_field);

    buildChrome(recordArea, inputArea);
}

void RagPage::applyLook()
{
    // The views resolved their looks when built: they are built again around the controller,
    // which keeps the conversation, with the text being typed and the place in the list.
    const QString text = inputText();
    // Text, scroll position and focus must be read before the layout is cleared, as they live in
    // the widgets that are about to go.
    const bool follow = m_list->atEnd();
    const int scrolled = m_list->verticalScrollBar()->value();
    const bool focused = m_field->field()->hasFocus();
    WLayoutItems::clear(layout(), { .hide = true, .unparent = true });
    // Until buildView makes new ones, these must not pass for live buttons; refreshChrome tests
    // m_newButton before using it.
    m_back = nullptr;
    m_newButton = nullptr;
    // With this list empty, refresh finds a difference as soon as there are records and fills the
    // new view. Resetting the flag below lets the new list have its cache extent raised as well.
    m_shown.clear();
    m_buildingAhead = false;
    m_rebuilding = true;
    buildView();
    m_rebuilding = false;
    setInputText(text);
    // The change callback is not enough here. With "abc" typed before, m_empty is already false,
    // so the callback sees no switch, while the new field was built as empty.
    setEmptyFlag(text.isEmpty());
    refresh();
    if (focused)
        m_field->field()->setFocus();
    const QPointer<WMasonryGridView> list = m_list;
    // A scroll bar clamps values to its current range, so the position is restored on a later turn
    // of the event loop, when the new list can have been laid out. A list that was at its end goes
    // to the new end, as row heights may differ.
    WUiClock::instance().singleShot(0, this, [list, follow, scrolled] {
        if (!list)
            return;
        QScrollBar* bar = list->verticalScrollBar();
        bar->setValue(follow ? bar->maximum() : scrolled);
    });
}

RagPage::~RagPage()
{
    m_controller->close();
    // The task takes its own copy of the toggle pointer, because m_tts goes with the page while
    // the stop may still be pending.
    spawn([toggle = m_tts]() -> QCoro::Task<void> { co_await toggle->stop(); }, QStringLiteral("RagPage.ttsStop"));
}

// Places the two areas under a bar. An embedded page makes its own bar of fixed height; otherwise
// PageLayout brings one, and m_topBar refers to whichever is in use.
void RagPage::buildChrome(QWidget* recordArea, QWidget* inputArea)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    m_skillsLine = new WText(QString(),
        { .style = myTextTheme().mainbodySmall.copyWith({ .color = myColorTheme().text.withOpacity(0.6) }),
            .maxLines = 1,
            .overflow = WTextOverflow::ellipsis });
    m_skillsLine->setObjectName(QStringLiteral("skillsLine"));

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // After a look change the page still has its emptied layout. It is used again, since a widget
    // accepts only one layout at a time.
    auto* outer = qobject_cast<QVBoxLayout*>(layout());
    if (!outer) {
        outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
    }
    if (m_params.embedded) {
        m_topBar = new QWidget;
        m_topBar->setObjectName(QStringLiteral("topBar"));
        m_topBar->setFixedHeight(ragPagePx(screen.h(kEmbeddedBarHeight)));
        auto* row = new QHBoxLayout(m_topBar);
        row->setContentsMargins(ragPagePx(screen.w(12)), 0, ragPagePx(screen.w(12)), 0);
        row->setSpacing(ragPagePx(screen.w(8)));
        if (m_params.onBack) {
            m_back = new MacEmbeddedNavLeading(m_params.onBack);
            m_back->setObjectName(QStringLiteral("back"));
            row->addWidget(m_back);
        }
        // The stretch gives the line all spare width and so pushes the trailing buttons to the far
        // edge.
        row->addWidget(m_skillsLine, 1, Qt::AlignVCenter);
        row->addWidget(buildTrailing());
        column->addWidget(m_topBar);
        column->addWidget(recordArea, 1);
        column->addWidget(inputArea);
        outer->addWidget(body);
        return;
    }
    column->addWidget(recordArea, 1);
    column->addWidget(inputArea);
    auto* frame = new PageLayout({ .titleView = m_skillsLine, .suffix = buildTrailing(), .body = body });
    m_topBar = frame->titleBar();
    outer->addWidget(frame);
}

QWidget* RagPage::buildTrailing()
{
    const WScreenUtil& screen = WScreenUtil::instance();
    const WColor ink = myColorTheme().text.withOpacity(0.8);
    auto* trailing = new QWidget;
    trailing->setObjectName(QStringLiteral("trailing"));
    auto* row = new QHBoxLayout(trailing);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(ragPagePx(screen.w(4)));
    // Built without regard to the records; refreshChrome hides it while the conversation is empty.
    m_newButton = new WContainer({ .child = new WIcon(QStringLiteral("square.and.pencil"), screen.w(18), ink),
        .onTap = [this] { spawn(m_controller->handleCreateWorkspace(), QStringLiteral("RagPage.newWorkspace")); },
        .size = screen.w(32),
        .center = true });
    m_newButton->setObjectName(QStringLiteral("newWorkspace"));
    row->addWidget(m_newButton);
    m_historyButton = new WContainer(
        { .child = new WSvgPicture({ .path = wAssetPath(QStringLiteral("svgs/common/history.svg")),
              .width = screen.w(18),
              .height = screen.w(18),
              .color = ink }),
            .onTap = [this] { spawn(m_controller->handleTapHistory(), QStringLiteral("RagPage.history")); },
            .size = screen.w(32),
            .center = true });
    m_historyButton->setObjectName(QStringLiteral("history"));
    row->addWidget(m_historyButton);
    return trailing;
}

QString RagPage::inputText() const
{
    return m_field->field()->toPlainText();
}

// The empty flag is not touched directly here, so callers follow up with setEmptyFlag.
void RagPage::setInputText(const QString& text)
{
    m_field->field()->setPlainText(text);
}

QSize RagPage::sizeHint() const
{
    // Asks for far more height than a screen has, 16777215 / 2 = 8388607, so a parent that honours
    // the hint gives the page all it can, while the value stays below Qt's size limit.
    return { QWidget::sizeHint().width(), QWIDGETSIZE_MAX / 2 };
}

// Covers only the rows the list has widgets for at the moment; records further away have none, and
// buildEntry makes them from the record when needed.
QList<RagExchangeRow*> RagPage::rows() const
{
    QList<RagExchangeRow*> built;
    for (const int index : m_list->builtIndexes()) {
        if (auto* row = qobject_cast<RagExchangeRow*>(m_list->itemWidget(index)))
            built.append(row);
    }
    return built;
}

void RagPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Show events come again whenever the page reappears, but the opening steps must run once.
    if (m_started)
        return;
    m_started = true;
    QPointer<RagPage> self(this);
    // Waiting for the frame lets the page paint before the opening work begins. The page may be
    // gone by then, hence the guarded pointer.
    WCoreUtils::addPostFrameCallback([self](qint64) {
        if (self)
            self->startOpening();
    });
}

// The four opening steps, none waiting for another.
void RagPage::startOpening()
{
    const QPointer<RagPage> self(this);
    if (m_params.stt) {
        WUiClock::instance().singleShot(kDictationDelayMs, this, [self] {
            // A page closed or hidden during the delay must not begin dictation.
            if (!self || !self->isVisible())
                return;
            // What is dictated reaches the field's change callback, which keeps the empty flag.
            self->m_field->_handleStartStt();
        });
    }
    QString tag = WRequestDetail::languageTag();
    // A tag made up only of spaces counts as missing too, and speech is then configured for en-US.
    if (tag.trimmed().isEmpty())
        tag = QStringLiteral("en-US");
    spawn(m_ttsUtils->configure(tag), QStringLiteral("RagPage.tts"));
    // The task holds the controller itself, so opening finishes even if the page closes meanwhile;
    // only the refresh depends on the page.
    spawn(
        [self, controller = m_controller]() -> QCoro::Task<void> {
            co_await controller->open();
            if (self) {
                self->m_opened = true;
                self->refresh();
            }
        },
        QStringLiteral("RagPage.open"));
    spawn(loadSkillCatalog(), QStringLiteral("RagPage.skills"));
}

// Finds the bundled ids, lets the loader read the text behind each through the callback, and gives
// the result to the provider. Without a provider the catalog is dropped.
QCoro::Task<void> RagPage::loadSkillCatalog()
{
    const QPointer<RagPage> self(this);
    const QStringList ids = skills::discoverBundledSkillIds(skills::bundledAssetPaths());
    if (!self)
        co_return;
    SkillLoader loader(ids, [](const QString& id) { return skills::readBundledSkillMd(id); });
    const QList<SkillDef> found = loader.discoverSkills();
    if (!self)
        co_return;
    if (SkillProvider* provider = SkillProvider::find())
        provider->setSkillCatalog(found);
}

// Events can arrive while buildView has made the list but not yet the field, which is why both
// pointers are tested.
bool RagPage::eventFilter(QObject* watched, QEvent* event)
{
    // Home and End reach the first question and the newest answer; the arrows and the page keys
    // are the list's own.
    if (m_list && watched == m_list && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::NoModifier && (key->key() == Qt::Key_Home || key->key() == Qt::Key_End)) {
            // Going through triggerAction makes the bar announce the move like one made by hand,
            // so the handler connected to actionTriggered runs too.
            m_list->verticalScrollBar()->triggerAction(
                key->key() == Qt::Key_Home ? QAbstractSlider::SliderToMinimum : QAbstractSlider::SliderToMaximum);
            // Consumed here, so the list does not act on the same key again.
            return true;
        }
    }
    // Scrolling or dragging the list takes the focus from the field.
    if (m_field && m_list && watched == m_list->viewport()
        && (event->type() == QEvent::Wheel || event->type() == QEvent::MouseButtonPress))
        m_field->field()->clearFocus();
    // Clearing the focus does not use up the event: the wheel or press still reaches the list and
    // scrolls it.
    return QWidget::eventFilter(watched, event);
}

// Keeps the page's copy and the field in step; the change callback compares against m_empty to
// notice a switch.
void RagPage::setEmptyFlag(bool empty)
{
    m_empty = empty;
    m_field->setIsEmpty(empty);
}

// Safe to call repeatedly: it compares what is shown with the controller's state and replaces the
// items only when the set or order of records differs. The controller lists the newest first and
// the view the oldest first, so with three records row 0 shows records.at(2) and row 2 shows
// records.at(0).
void RagPage::refresh()
{
    const QList<RagController::Record>& records = m_controller->records();
    const qsizetype count = records.size();
    bool same = qsizetype(m_shown.size()) == count;
    // Records are compared by address. An answer that grows keeps its record, so streaming updates
    // the rows below without handing the list new items.
    for (qsizetype i = 0; same && i < count; ++i)
        same = m_shown[size_t(i)] == records.at(count - 1 - i).get();
    if (!same) {
        // m_shown must be complete before setItems, because both callbacks given to the list look
        // records up through it.
        m_shown.clear();
        m_shown.reserve(size_t(count));
        for (qsizetype i = count - 1; i >= 0; --i)
            m_shown.push_back(records.at(i).get());
        // Rows of records still listed are kept, so their Markdown is not laid out again.
        m_list->setItems(
            int(count), [this](int index) { return buildEntry(index); },
            [this](int index) {
                // The key identifies a row across calls. A record without an id uses its address
                // in hex, and the "p" keeps it apart from real ids: id 42 gives "42", address 0x42
                // gives "p42".
                const RagChatRecordModel* record = m_shown.at(size_t(index));
                return record->id ? QString::number(*record->id)
                                  : QStringLiteral("p") + QString::number(quintptr(record), 16);
            });
    }
    const RagChatRecordModel* newest = records.isEmpty() ? nullptr : records.first().get();
    // Each built row is refreshed, not just the last, because the row that was newest before has
    // to learn that it no longer is.
    for (RagExchangeRow* row : rows())
        row->refresh(row->record().get() == newest);
    m_stack->setCurrentWidget(records.isEmpty() ? m_emptyState : m_conversation);
    // Happens once for each built list, and only when there are records: after the frame that
    // shows the visible rows, the list may start building rows beyond the view.
    if (count > 0 && !m_buildingAhead) {
        m_buildingAhead = true;
        QPointer<RagPage> self(this);
        WCoreUtils::addPostFrameCallback([self](qint64) {
            if (self)
                self->m_list->setCacheExtent(ragPagePx(WScreenUtil::instance().h(kBuildAheadPx)));
        });
    }
    m_field->setLoading(m_controller->busy());
    refreshChrome();
}

void RagPage::refreshChrome()
{
    if (m_newButton) {
        const bool shown = !m_controller->records().isEmpty();
        // Pressed from the keyboard, the button goes with the thread it closed: the keyboard
        // goes on in the field, where the next one starts.
        if (!shown && m_newButton->hasFocus())
            m_field->field()->setFocus(Qt::OtherFocusReason);
        m_newButton->setVisible(shown);
    }
    refreshSkills();
}

void RagPage::refreshSkills()
{
    const SkillProvider* skills = SkillProvider::find();
    // A missing provider counts as no skills enabled.
    const int enabled = skills ? skills->countEnabled() : 0;
    m_emptyWidget->badge()->setCount(enabled);
    // The line belongs to a conversation under way; in the empty state the badge carries the
    // count. The text is emptied and the label not hidden, so it keeps its place in the bar.
    const bool line = !m_controller->records().isEmpty() && enabled > 0;
    m_skillsLine->setText(line ? wTrCount(Msg::sheetRagEmptySkillsActive, enabled) : QString());
}

// Called by the list when a row comes into range. The index is checked against m_shown but the
// record is read from the controller, so the two must be in step, as refresh leaves them.
QWidget* RagPage::buildEntry(int index)
{
    if (index < 0 || size_t(index) >= m_shown.size())
        return nullptr;
    const QList<RagController::Record>& records = m_controller->records();
    const qsizetype count = records.size();
    const RagController::Record& record = records.at(count - 1 - index);
    const QPointer<RagPage> self(this);
    // Turns a member coroutine into a row callback that spawns it under the given tag. Once the
    // page is gone, the callback does nothing.
    const auto bind = [self](auto member, const char* tag) {
        return [self, member, tag](const RagController::Record& record) {
            if (self)
                spawn(((*self).*member)(record), QString::fromLatin1(tag));
        };
    };
    RagOutputView::Actions actions { .onCopy = bind(&RagPage::handleCopy, "RagPage.copy"),
        .onTts = bind(&RagPage::handleTts, "RagPage.tts"),
        .onShare = bind(&RagPage::handleShare, "RagPage.share"),
        .onRegenerate =
            [self](const RagController::Record& record) {
                if (self)
                    spawn(self->m_controller->handleRegenerate(record), QStringLiteral("RagPage.regenerate"));
            } };
    // In the list's window and at its width from the start, so the answer is laid out once.
    auto* row = new RagExchangeRow(record, index == int(count) - 1, std::move(actions), m_list->content());
    const QMarginsF padding = m_list->padding();
    // The width is the viewport less both side paddings: 400 with 16 on each side gives 368. The
    // lower bound of 1 covers a viewport still narrower than its padding.
    row->resize(
        std::max(1, m_list->viewport()->width() - int(std::lround(padding.left() + padding.right()))), row->height());
    return row;
}

// Starts after the next frame, so a row added just before can already count towards the scroll
// range.
void RagPage::scrollToBottom()
{
    QPointer<RagPage> self(this);
    WCoreUtils::addPostFrameCallback([self](qint64) {
        if (!self)
            return;
        QScrollBar* bar = self->m_list->verticalScrollBar();
        const int from = bar->value();
        auto* animation = new WUiAnimation(kScrollMs, self);
        connect(animation, &WUiAnimation::ticked, self, [bar, from](double t) {
            const double eased = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
            // The maximum is read again on every tick, so the target moves along with a growing
            // answer. From 200 towards 1000, t = 0.5 eases to 0.875 and puts the bar at 900.
            bar->setValue(from + int(std::lround((bar->maximum() - from) * eased)));
        });
        connect(animation, &WUiAnimation::completed, animation, [animation, bar] {
            // Content may have grown since the last tick, so the bar is set to the end once more.
            // The animation is deleted later because this runs inside its own signal.
            bar->setValue(bar->maximum());
            animation->deleteLater();
        });
        animation->forward();
    });
}

void RagPage::handleTapItem(const QuickChatItem& item)
{
    const QString prefix = QStringLiteral("recipe_");
    if (item.id.startsWith(prefix)) {
        // "recipe_abc" leaves "abc", which is looked up among the known recipes.
        const QString id = item.id.mid(prefix.size());
        for (const Recipe& recipe : Recipes::list()) {
            if (recipe.id == id) {
                RagController::SubmitArgs args;
                args.recipe = recipe;
                args.recipeTitle = item.title;
                spawn(handleSubmit(std::move(args)), QStringLiteral("RagPage.recipe"));
                return;
            }
        }
        // An id with the prefix but no matching recipe sends nothing, so it never goes out as a
        // question.
        return;
    }
    // The field has to be filled before the submit, because handleSubmit takes the question from
    // there.
    setInputText(item.value);
    setEmptyFlag(false);
    spawn(handleSubmit(), QStringLiteral("RagPage.submit"));
}

QCoro::Task<void> RagPage::handleTapSkills(std::optional<QString> selected)
{
    const QPointer<RagPage> self(this);
    RecipeAndSkillSheet::Params params;
    params.selected = std::move(selected);
    QCoro::Task<std::optional<Recipe>> shown = RecipeAndSkillSheet::show(this, std::move(params));
    const std::optional<Recipe> recipe = co_await std::move(shown);
    // The page may have closed while the sheet was open, and a dismissed sheet yields no recipe;
    // either way nothing is sent.
    if (!self || !recipe)
        co_return;
    co_await handleTapRecipe(*recipe);
}

QCoro::Task<void> RagPage::handleTapRecipe(Recipe recipe, std::optional<QString> title)
{
    RagController::SubmitArgs args;
    args.recipe = std::move(recipe);
    args.recipeTitle = std::move(title);
    co_await handleSubmit(std::move(args));
}

QCoro::Task<void> RagPage::handleSubmit(RagController::SubmitArgs args)
{
    // The local pointer keeps the controller alive across the await even if the page is destroyed
    // meanwhile. After the await nothing of the page is used.
    const std::shared_ptr<RagController> controller = m_controller;
    controller->setInputText(inputText());
    co_await controller->handleSubmit(std::move(args));
}

// The record is taken by value, as in the handlers below, so the coroutine owns a share of it
// while suspended. A record with no answer yet copies an empty string.
QCoro::Task<void> RagPage::handleCopy(RagController::Record record)
{
    co_await WCoreUtils::copy(record->output.value_or(QString()));
}

QCoro::Task<void> RagPage::handleShare(RagController::Record record)
{
    // The question goes along with the answer as the second argument.
    QCoro::Task<std::optional<WShareResult>> sharing
        = WShareUtils::instance().shareText(record->output.value_or(QString()), record->input);
    co_await std::move(sharing);
}

QCoro::Task<void> RagPage::handleTts(RagController::Record record)
{
    // This is the same toggle the destructor stops, so closing the page also ends a reading in
    // progress; the local copy keeps it alive until then.
    const std::shared_ptr<TtsToggle> toggle = m_tts;
    co_await toggle->readAloud(record->output.value_or(QString()));
}
