/*
 * Shows the template picker and turns taps on its cards into results for the caller, changes in
 * the store or an editor page. TemplateSheetEntries makes the entries from the store's templates,
 * the pinned ids and the chosen category; rebuild() then replaces the whole card area. Store
 * changes, a new column count, a category change and a pin toggle lead back to rebuild(). Picks,
 * new templates and pins of built-ins go through finish(), which reports first and closes the
 * routes after. Edits and deletions of user templates go to the store and leave the picker open.
 */
#include "notes/templates/template_sheet.h"

#include "data/catalog/app_message_keys.h"
#include "kit/async/spawn.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_layout_items.h"
#include "kit/ui/w_navigator.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_route.h"
#include "kit/w_i18n.h"
#include "notes/store/template_provider.h"
#include "notes/templates/template_card.h"
#include "notes/templates/template_page.h"
#include "notes/templates/template_sheet_entries.h"
#include "ui_kit/scroll/w_masonry_layout.h"
#include "ui_kit/scroll/w_scroll_bar2.h"
#include "ui_kit/sheets/common_sheets.h"
#include "ui_kit/tiles/t_chips.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_text.h"

#include <nlohmann/json.hpp>

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace {

// Rounds to the nearest pixel, halves away from zero, so 7.5 becomes 8 and not 7.
int templateSheetPx(double value)
{
    return int(std::lround(value));
}

// The route option the picker's callers know the notebook page by.
const QString templateSheetDetailsRoute = QStringLiteral("details");

} // namespace

void closeTemplateRoutesUpToDetails(QWidget* context)
{
    // The predicate also accepts the first route, so a stack without the details route still has a
    // place to stop.
    try {
        WNavigatorUtils::popUtils(
            context, [](WRoute* route) { return route->name() == templateSheetDetailsRoute || route->isFirst(); });
    } catch (const WException&) {
        // Without a navigator there is nothing to close.
    }
}

// The store may be null, and its uses below check for that. The pinned ids are read once here;
// from then on m_pinned is the sheet's own state, which handleTap() changes and writes back.
TemplateSheet::TemplateSheet(OnResult onResult, QWidget* parent)
    : QWidget(parent)
    , m_onResult(std::move(onResult))
    , m_category(TemplateSheetEntries::kAll)
    , m_pinned(TemplateSheetEntries::readPinned())
    , m_columns(TemplateSheetEntries::columnCount(WScreenUtil::instance().designSize().width()))
    , m_store(TemplateProvider::find())
{
    setObjectName(QStringLiteral("TemplateSheet"));
    m_chips = new QWidget;
    m_chips->setObjectName(QStringLiteral("categoryChips"));
    auto* chipsRow = new QHBoxLayout(m_chips);
    chipsRow->setContentsMargins(templateSheetPx(20_w), 0, templateSheetPx(20_w), 0);
    chipsRow->setSpacing(templateSheetPx(8_w));

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("templateContent"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    WScrollBar2::styleBar(m_scroll);

    // A narrow window scrolls the chips sideways rather than squeezing them.
    auto* chipsScroll = m_chipsScroll = new QScrollArea;
    chipsScroll->setFrameShape(QFrame::NoFrame);
    chipsScroll->setWidgetResizable(true);
    chipsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipsScroll->viewport()->setAutoFillBackground(false);
    chipsScroll->setWidget(m_chips);
    // Must come after setWidget(), which turns the automatic background fill on for the widget it
    // is given.
    m_chips->setAutoFillBackground(false);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, templateSheetPx(4_h), 0, 0);
    column->setSpacing(templateSheetPx(12_h));
    column->addWidget(chipsScroll);
    column->addWidget(m_scroll, 1);

    m_frame = new CommonSheet({ .title = wTr(Msg::sheetTemplateChooseATemplate), .child = body });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);

    // This connection is why the handlers that only change the store do not call rebuild()
    // themselves.
    if (m_store)
        connect(m_store, &TemplateProvider::changed, this, &TemplateSheet::rebuild);
    // A window being resized can report new metrics many times, but the cards are made anew only
    // when the column count differs.
    connect(&WScreenUtil::instance(), &WScreenUtil::metricsChanged, this, [this] {
        const int columns = TemplateSheetEntries::columnCount(WScreenUtil::instance().designSize().width());
        if (columns != m_columns) {
            m_columns = columns;
            rebuild();
        }
    });
    rebuildChips();
    rebuild();
}

QCoro::Task<void> TemplateSheet::show(QWidget* context, OnResult onResult)
{
    auto* sheet = new TemplateSheet(std::move(onResult));
    WRouteOptions options {
        .kind = WRouteKind::sheet,
        .name = QStringLiteral("template_sheet"),
        .barrierColor = QColor(0, 0, 0, 30),
        .barrierDismissible = true,
        .enableDrag = true,
        .modalSheet = true,
        // As wide as the window: the columns follow the window's width.
        .maxSheetWidth = QWIDGETSIZE_MAX,
    };
    WNavigator* navigator = nullptr;
    try {
        navigator = &WNavigatorUtils::navigatorOf(context);
    } catch (const WException&) {
        // No route has taken the sheet yet, so it is deleted here before the exception goes on to
        // the caller.
        delete sheet;
        throw;
    }
    QCoro::Task<std::optional<QVariant>> closed = navigator->push(new WRoute(sheet, options));
    // The task ends when the route closes, and the route's own value is dropped: results reach the
    // caller through onResult.
    co_await closed;
}

QSize TemplateSheet::sizeHint() const
{
    // Asks for far more height than a window has, which leaves the real limit to whatever lays the
    // sheet out.
    return { templateSheetPx(640_w), QWIDGETSIZE_MAX / 2 };
}

QList<TemplateModel> TemplateSheet::templates() const
{
    // Without a store the sheet still works, with entries made from an empty template list.
    return m_store ? m_store->list() : QList<TemplateModel>();
}

QList<ActionItem> TemplateSheet::shownEntries() const
{
    return TemplateSheetEntries::entries(templates(), m_pinned, m_category);
}

void TemplateSheet::setCategory(const QString& category)
{
    // Tapping the selected chip again keeps the scroll position, which the lines below would lose.
    if (category == m_category)
        return;
    m_category = category;
    rebuildChips();
    rebuild();
    // rebuild() restores the old scroll offset, so a new category has to be sent back to the top
    // afterwards.
    m_scroll->verticalScrollBar()->setValue(0);
}

void TemplateSheet::rebuildChips()
{
    // The cast holds because the constructor gave m_chips a QHBoxLayout.
    auto* row = static_cast<QHBoxLayout*>(m_chips->layout());
    // The tapped chip may still be handling its release: it goes later, unnamed and hidden.
    WLayoutItems::clear(row, { .hide = true, .unname = true });
    int height = 0;
    for (const WOptionItem& category : TemplateSheetEntries::sortedCategories()) {
        const bool selected = category.id == m_category;
        // The chip writes a selected label in white: it sits on the accent colour.
        const WColor background = selected ? myColorTheme().primary : myColorTheme().neutral1.withOpacity(0.05);
        auto* chip = new WContainer({
            .child = new THashTag({ .text = category.name,
                .size = THashtagSize::medium,
                .background = background,
                .padding = QMarginsF(12_w, 6_h, 12_w, 6_h),
                .selected = selected }),
            .onTap = [this, id = category.id] { setCategory(id); },
            .pressedOpacity = 0.7,
        });
        // chip() finds a chip by this name, so an old chip awaiting deletion must not keep it, or
        // the lookup could return that one.
        chip->setObjectName(QStringLiteral("chip_") + category.id);
        // A fixed size stops the row from squeezing the chip; the surplus width scrolls instead.
        chip->setFixedSize(chip->sizeHint());
        // The tallest chip so far: heights of 28, 30 and 28 give a row of 30.
        height = std::max(height, chip->height());
        chip->setProperty("selected", selected);
        row->addWidget(chip);
    }
    // Takes up the spare width of a wide window, so the chips stay together at the start of the
    // row.
    row->addStretch(1);
    // New chips show only after this turn of the loop: their own sizes give the row's height.
    m_chipsScroll->setFixedHeight(height);
}

QWidget* TemplateSheet::buildGrid(const QList<ActionItem>& entries)
{
    auto* grid = new QWidget;
    grid->setObjectName(QStringLiteral("templateGrid"));
    auto* masonry = new WMasonryLayout(m_columns, 12_h, 12_w, grid);
    masonry->setContentsMargins(0, 0, 0, 0);
    QPointer<TemplateSheet> self(this);
    // The callbacks copy the entry because the list belongs to rebuild() and is gone by the time
    // of a tap. They hold the sheet by guarded pointer, and the handlers they start run as
    // coroutines of their own.
    for (const ActionItem& entry : entries) {
        masonry->addWidget(new TemplateCard({
            .entry = entry,
            .onTap =
                [self, entry](const QString& action) {
                    if (self)
                        spawn(self->handleTap(entry, action), QStringLiteral("TemplateSheet.tap"));
                },
            .onMenu =
                [self, entry](const QString& action) {
                    if (self)
                        spawn(self->handleAction(entry, action), QStringLiteral("TemplateSheet.menu"));
                },
        }));
    }
    return grid;
}

void TemplateSheet::rebuild()
{
    const QList<ActionItem> entries = shownEntries();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("templateSections"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(
        templateSheetPx(20_w), templateSheetPx(8_h), templateSheetPx(20_w), templateSheetPx(24_h));
    column->setSpacing(templateSheetPx(10_h));
    if (m_category == TemplateSheetEntries::kAll) {
        // Sections follow the order of categories(), and entries keep their order within a
        // section. An entry whose category is not in that list does not appear here, and a
        // category without entries still gets its heading.
        for (const WOptionItem& category : TemplateSheetEntries::categories()) {
            QList<ActionItem> section;
            for (const ActionItem& entry : entries)
                if (entry.category == category.id)
                    section.append(entry);
            auto* heading = new WText(category.name, { .style = myTextTheme().titleMedium });
            heading->setObjectName(QStringLiteral("sectionTitle"));
            // Sets a section off from the one above it; the first heading needs no such gap.
            if (column->count() > 0)
                column->addSpacing(templateSheetPx(10_h));
            column->addWidget(heading);
            column->addWidget(buildGrid(section));
        }
    } else {
        column->addWidget(buildGrid(entries));
    }
    column->addStretch(1);
    // Read before the old content is taken out, as the bar's range changes with the content.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    // setWidget() would delete the old content at once, yet rebuild() can run from a tap on one of
    // its cards. Taking it out first lets it live until the event loop is reached.
    if (QWidget* old = m_scroll->takeWidget())
        old->deleteLater();
    m_scroll->setWidget(content);
    // The scroll area paints its widget's window colour; the sheet's shows through instead.
    content->setAutoFillBackground(false);
    // The bar clamps the value to its range, so an offset beyond shorter content is cut back.
    m_scroll->verticalScrollBar()->setValue(scrolled);
}

QWidget* TemplateSheet::chip(const QString& categoryId) const
{
    return m_chips->findChild<QWidget*>(QStringLiteral("chip_") + categoryId);
}

QList<TemplateCard*> TemplateSheet::cards() const
{
    // Searches only the current content; cards of an earlier one that await deletion have already
    // been taken out of the scroll area.
    QWidget* content = m_scroll->widget();
    return content ? content->findChildren<TemplateCard*>() : QList<TemplateCard*>();
}

TemplateCard* TemplateSheet::card(const QString& entryId) const
{
    // Returns the first match, should an id occur on more than one card.
    for (TemplateCard* card : cards())
        if (card->entry().id == entryId)
            return card;
    return nullptr;
}

QStringList TemplateSheet::sectionTitles() const
{
    QStringList titles;
    if (QWidget* content = m_scroll->widget())
        for (const WText* heading : content->findChildren<WText*>(QStringLiteral("sectionTitle")))
            titles.append(heading->text());
    return titles;
}

void TemplateSheet::finish(const TemplateModel& template_, const QString& kind)
{
    // The callback may destroy the sheet, so the routes are closed only if it is still there.
    // Closing back to the details route also removes an editor lying over the sheet.
    QPointer<TemplateSheet> self(this);
    if (m_onResult)
        m_onResult(template_, kind);
    if (self)
        closeTemplateRoutesUpToDetails(self);
}

void TemplateSheet::openEditor(
    std::optional<TemplateModel> template_, std::function<void(TemplatePage* page, const TemplateModel& result)> onSave)
{
    // TemplatePage hands itself over as a plain QWidget context; the cast gives onSave the page
    // type it needs to close the editor.
    auto* page = new TemplatePage(
        std::move(template_), [onSave = std::move(onSave)](QWidget* context, const TemplateModel& result) {
            if (auto* shown = qobject_cast<TemplatePage*>(context))
                onSave(shown, result);
        });
    // Over the sheet, in the same overlay host: the sub-page stack lies beneath the sheet.
    WRoute* route = new WRoute(page,
        WRouteOptions { .kind = WRouteKind::page, .name = QStringLiteral("template"), .takesPartInModalEffect = true });
    try {
        // The push is not awaited: openEditor() returns while the editor is on screen, and the
        // outcome arrives through onSave.
        spawn(WNavigatorUtils::navigatorOf(this).push(route), QStringLiteral("TemplateSheet.editor"));
    } catch (const WException&) {
        // When navigatorOf() throws, push() has not run, so the route still belongs to this
        // method.
        delete route;
        throw;
    }
}

QCoro::Task<void> TemplateSheet::handleTap(ActionItem entry, QString action)
{
    // The entry and action are taken by value, so the coroutine keeps its own copies even if a
    // rebuild deletes the tapped card while it is suspended.
    QPointer<TemplateSheet> self(this);
    // The new-template card opens a blank editor whatever the action is.
    if (entry.id == TemplateSheetEntries::kEmpty) {
        openEditor(std::nullopt, [self](TemplatePage*, const TemplateModel& result) {
            if (self)
                self->finish(result, QStringLiteral("create"));
        });
        co_return;
    }
    const TemplateModel template_ = entry.template_.value_or(TemplateModel {});
    // An empty action is a tap on the card itself, which picks the template.
    if (action.isEmpty()) {
        finish(template_, QStringLiteral("template"));
        co_return;
    }
    if (action == QLatin1String("pin")) {
        if (entry.isCustomized) {
            // Pins are keyed by the stored id as decimal text, so id 42 becomes "42"; a template
            // without an id falls back to the entry's.
            const QString id = template_.id ? QString::number(*template_.id) : entry.id;
            // remove() returns false when the id was not in the set, which makes this pair a
            // toggle.
            if (!m_pinned.remove(id))
                m_pinned.insert(id);
            spawn(TemplateSheetEntries::writePinned(m_pinned), QStringLiteral("TemplateSheet.pins"));
            // Pinning a user template changes only m_pinned, not the store, so no change signal
            // would redraw the cards.
            rebuild();
        } else if (entry.isPinned) {
            // Unpinning drops the user's copy; the store's change rebuilds the sheet.
            if (m_store) {
                // Prefers the store's current record and falls back to the one the card was built
                // with.
                const TemplateModel copy = m_store->getById(template_.id).value_or(template_);
                co_await m_store->deleteTemplate(copy);
            }
        } else {
            // A built-in that is not pinned yet goes to the callback, and the sheet closes as it
            // does after a pick.
            finish(template_, QStringLiteral("pin"));
        }
        co_return;
    }
    if (action != QLatin1String("edit"))
        co_return;
    if (!template_.id || !entry.isCustomized) {
        // A built-in or its pinned copy: saving makes a new template of that type.
        openEditor(template_, [self](TemplatePage*, const TemplateModel& result) {
            if (!self)
                return;
            TemplateModel created = result;
            // The editor's result is a copy that keeps the original id, and a pinned copy has one;
            // without this reset the new template would carry it too.
            created.id.reset();
            self->finish(created, QStringLiteral("create"));
        });
        co_return;
    }
    openEditor(template_, [self, template_](TemplatePage* page, const TemplateModel& result) {
        // The user may close the editor while the update is running, so the coroutine below needs
        // a guarded pointer to it.
        QPointer<TemplatePage> shown(page);
        // An unchanged template closes the editor without a write. The comparison is with the
        // stored values: a stored title " A " comes back trimmed as "A" and counts as changed.
        if (result.title == template_.title && result.lang == template_.lang && result.content == template_.content) {
            page->closePage();
            return;
        }
        // Starts from the stored template and not from the result, so only the edited fields
        // differ; the result holds an empty type where the template had none.
        TemplateModel changed = template_;
        changed.title = result.title;
        changed.lang = result.lang;
        changed.content = result.content;
        // Only fields that hold a value get a key: a template with no language yields just the
        // title and content. The JSON library expects UTF-8, which toStdString() provides.
        nlohmann::ordered_json changes = nlohmann::ordered_json::object();
        if (changed.title)
            changes["title"] = changed.title->toStdString();
        if (changed.lang)
            changes["lang"] = changed.lang->toStdString();
        if (changed.content)
            changes["content"] = changed.content->toStdString();
        // The editor can outlive the sheet, in which case the store is looked up afresh.
        TemplateProvider* store = self ? self->m_store.data() : TemplateProvider::find();
        if (!store) {
            page->closePage();
            return;
        }
        // The captures of a coroutine lambda live in the lambda object, not in the coroutine
        // frame, so that object has to last until the update is done. For this reason the lambda
        // itself is passed, not a task already started from a temporary.
        spawn(
            [store = QPointer<TemplateProvider>(store), changed, changes, shown]() -> QCoro::Task<void> {
                if (store) {
                    QCoro::Task<TemplateModel> updating = store->update(changed, changes);
                    co_await updating;
                }
                // Closes only after the update has finished, and closes the editor alone: the
                // picker beneath stays open for another choice.
                if (shown)
                    shown->closePage();
            },
            QStringLiteral("TemplateSheet.update"));
    });
}

QCoro::Task<void> TemplateSheet::handleAction(ActionItem entry, QString action)
{
    // Deletion needs a user template that has a record and a store to delete it from; any other
    // action or entry is ignored.
    if (action != QLatin1String("delete") || !entry.isCustomized || !entry.template_ || !m_store)
        co_return;
    // No member is used after the wait, so the sheet may close while the deletion is running.
    co_await m_store->deleteTemplate(*entry.template_);
}
