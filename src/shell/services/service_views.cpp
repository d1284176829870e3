#include "data/catalog/app_message_keys.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_text_theme.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_route.h"
#include "kit/w_i18n.h"
#include "shell/layout/page_layout.h"
#include "shell/navigation/mac_desktop_sub_page_controller.h"
#include "shell/navigation/w_navigator_observer.h"
#include "shell/review/review_prompt.h"
#include "shell/services/account_services.h"
#include "shell/services/chat_services.h"
#include "shell/services/notebook_services.h"
#include "shell/services/service_placeholder_page.h"
#include "shell/w_event_emitter_extension.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_flex.h"
#include "ui_kit/widgets/w_text.h"

#include <QVBoxLayout>

#include <cmath>

// The view defaults of the service interfaces: titled placeholders and a plain notebook card,
// each replaced behind the same calls when its subsystem lands.

ServicePlaceholderPage::ServicePlaceholderPage(const QString& titleKey, QWidget* parent)
    : QWidget(parent)
    , m_titleKey(titleKey)
{
    setObjectName(QStringLiteral("ServicePlaceholderPage"));
    WTextStyle style = myTextTheme().mainbodyMedium;
    style.color = myColorTheme().neutral1.withOpacity(0.5);
    // The timeline's empty-page line says just what any page not there yet shows.
    m_bodyText = new WText(wTr(Msg::pageTimelineEmptyText), { .style = style });
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    // Layout margins are whole pixels, so the scaled value is rounded, not cut: 13.6 becomes 14,
    // where a plain cast would give 13.
    column->setContentsMargins(0, int(std::lround(WScreenUtil::instance().h(12))), 0, 0);
    column->addWidget(m_bodyText);
    // The stretch takes the spare height and keeps the text at the top.
    column->addStretch(1);
    // The frame gets the translated text, while titleKey() goes on returning the untranslated key.
    m_frame = new PageLayout({ .title = wTr(titleKey), .body = body, .alignBodyWithTitle = true });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
}

// The lighter form of the placeholder: a centred heading without the page frame, for views
// embedded in another page. The section belongs to `parent`.
QWidget* buildServicePlaceholderSection(const QString& titleKey, QWidget* parent)
{
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("ServicePlaceholderSection"));
    auto* layout = new QVBoxLayout(section);
    WTextStyle style = myTextTheme().headingSmall;
    style.color = myColorTheme().neutral1.withOpacity(0.5);
    // The alignment keeps the text at its own size in the middle instead of stretching it over the
    // section.
    layout->addWidget(new WText(wTr(titleKey), { .style = style, .textAlign = WTextAlign::center }), 0, Qt::AlignCenter);
    return section;
}

QString NotebookServices::displayTitle(const NotebookModel& notebook) const
{
    if (notebook.title)
        return *notebook.title;
    // Reached only when no title is set; a title that is set but empty is returned as it is.
    return wTr(Msg::commonUntitled);
}

// Uses the notebook, its first source and onTap; the menu, selection and search parameters have no
// effect on this card.
QWidget* NotebookServices::buildNotebookCard(const NotebookCardParams& params, QWidget* parent)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    WTextStyle titleStyle = myTextTheme().titleLargeMedium();
    titleStyle.color = myColorTheme().text;
    QList<QWidget*> parts { new WText(displayTitle(params.notebook),
        { .style = titleStyle, .maxLines = 2, .overflow = WTextOverflow::ellipsis }) };
    // No source, a source without content and content of only white space all end as an empty
    // string, and the card then shows the title alone.
    const QString text = params.firstSource ? params.firstSource->content.value_or(QString()).trimmed() : QString();
    if (!text.isEmpty()) {
        WTextStyle bodyStyle = myTextTheme().mainbodySmall;
        bodyStyle.color = myColorTheme().neutral1.withOpacity(0.6);
        // The cut comes after trimming, so leading blanks do not use up the 400 characters. A
        // source of 10,000 characters hands over its first 400, of which at most four lines are
        // shown.
        parts.append(new WText(text.left(400), { .style = bodyStyle, .maxLines = 4 }));
    }
    // A plain box layout hands each text the height its wrapped lines need.
    auto* column = new QWidget;
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(int(std::lround(screen.h(8))));
    // List order is display order, title first; adding a part to the layout also makes the column
    // its parent.
    for (QWidget* part : parts)
        columnLayout->addWidget(part);
    auto* card = new WContainer({ .child = column,
                                    .onTap = params.onTap,
                                    .radius = screen.r(12),
                                    .color = myColorTheme().neutral9,
                                    .boxShadow = myShadow().dropShadow1,
                                    .padding = QMarginsF(screen.w(16), screen.h(16), screen.w(16), screen.h(16)),
                                    .pressedOpacity = 0.6 },
        parent);
    card->setObjectName(QStringLiteral("NotebookCard"));
    return card;
}

QWidget* NotebookServices::buildDetailsPage(const DetailsPageParams& params, QWidget* parent)
{
    Q_UNUSED(params);
    return buildServicePlaceholderSection(Msg::pageDetailsViewDetails, parent);
}

QWidget* NotebookServices::buildDpTop(const DpTopParams& params, QWidget* parent)
{
    auto* bar = new QWidget(parent);
    auto* layout = new QHBoxLayout(bar);
    // Optional: without a leading widget the title starts the bar. When there is one, the layout
    // makes it a child of the bar, which then deletes it.
    if (params.leading)
        layout->addWidget(params.leading);
    // Stretch 1 gives the title all the width the leading widget leaves, and a longer title is
    // elided on its single line.
    layout->addWidget(new WText(displayTitle(params.notebook), { .maxLines = 1, .overflow = WTextOverflow::ellipsis }), 1);
    return bar;
}

QWidget* NotebookServices::buildTimelinePage(QWidget* parent)
{
    return new ServicePlaceholderPage(Msg::pageTimelineTimeline, parent);
}

// Like the three menu actions after it, this completes at once, leaves the notebook as it was and
// emits no changed().
QCoro::Task<void> NotebookServices::handleRename(QWidget* context, NotebookModel notebook)
{
    Q_UNUSED(context);
    Q_UNUSED(notebook);
    co_return;
}

QCoro::Task<void> NotebookServices::handleDelete(QWidget* context, NotebookModel notebook)
{
    Q_UNUSED(context);
    Q_UNUSED(notebook);
    co_return;
}

QCoro::Task<void> NotebookServices::handleTogglePin(QWidget* context, NotebookModel notebook)
{
    Q_UNUSED(context);
    Q_UNUSED(notebook);
    co_return;
}

QCoro::Task<void> NotebookServices::handleMoveToFolder(QWidget* context, NotebookModel notebook)
{
    Q_UNUSED(context);
    Q_UNUSED(notebook);
    co_return;
}

QCoro::Task<void> NotebookServices::handleTapNotebook(
    QWidget* context, NotebookModel notebook, bool isCreate, std::optional<NoteModel> note, bool replace)
{
    const WRoute* current = WNavigatorObserver::currentRoute();
    // No current route and a route without a name both give an empty name, which counts as neither
    // "/" nor "home".
    const QString name = current ? current->name().value_or(QString()) : QString();
    // With "details" on top the upper routes are closed; with "home" they stay, unless `replace`
    // is set. A null context skips the closing, but the notebook is still announced below.
    if (context && (replace || (name != QLatin1String("/") && name != QLatin1String("home"))))
        WNavigatorUtils::offUntilFirst(context);
    // Sent after the closing call, since a route opened in answer to the event could otherwise be
    // closed with the rest. Notebook and note are this coroutine's own copies, so they can be
    // moved out.
    WEventEmitterExtension::emitOpenMacNotebook({ std::move(notebook), std::move(note), isCreate });
    co_return;
}

QWidget* ChatServices::buildRagPage(const RagPageParams& params, QWidget* parent)
{
    Q_UNUSED(params);
    return buildServicePlaceholderSection(Msg::homeChatWithAllNotes, parent);
}

QCoro::Task<std::optional<QVariant>> AccountServices::showMacSubPageDialog(
    QWidget* context, QWidget* page, std::optional<QString> name)
{
    QCoro::Task<std::optional<QVariant>> closed = showMacDesktopSubPage<QVariant>(context, page, std::move(name));
    // The sub-page's result is passed on unchanged, none included.
    co_return co_await closed;
}

QCoro::Task<void> AccountServices::showCustomizeReview(QWidget* context)
{
    QCoro::Task<QString> answered = ReviewPrompt::showCustomizeReview(context);
    // Waits until the prompt is answered, then drops the answer; an exception from the prompt
    // still reaches the caller.
    co_await answered;
}

QCoro::Task<void> AccountServices::showMacSettingsDialog(QWidget* context)
{
    // The task completes when the sub-page's does, so awaiting it means waiting for the settings
    // to close; "settings" is the name the sub-page is shown under.
    co_await showMacDesktopSubPage(
        context, new ServicePlaceholderPage(Msg::settingsSettings), QStringLiteral("settings"));
}
