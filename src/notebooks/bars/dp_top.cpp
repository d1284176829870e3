/*
 * Builds the bar at the top of a notebook's page and routes the taps made on it. The constructor
 * builds the row of actions first, then sets it either in the embedded header beside a title or
 * alone in a bar of fixed height. A choice in the menu goes to chooseMenuItem, which keeps sharing
 * for handleShare and passes other ids to the caller's onAction. The bar works from the Params it
 * was built with; sharing alone asks the services for the current notebook and its sources, at the
 * moment of the tap.
 */
#include "notebooks/bars/dp_top.h"

#include "data/catalog/app_message_keys.h"
#include "data/extensions/notebook_model_extension.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/w_i18n.h"
#include "notebooks/store/notebook_display_title.h"
#include "shell/layout/mac_desktop_nav_header.h"
#include "shell/layout/mac_tooltip.h"
#include "shell/services/export_services.h"
#include "shell/services/source_services.h"
#include "sources/model/note_source_model_extension.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_text.h"

#include <QBoxLayout>

#include <cmath>

namespace {

// Rounds to the nearest whole pixel: 16.5 gives 17, where a plain cast would cut it to 16.
int dpTopPx(double value)
{
    return int(std::lround(value));
}

} // namespace

QList<WPopupMenuItem> DpTop::menuItems(const NotebookModel& notebook, const std::optional<SourceModel>& source,
    const QList<SourceModel>& sources, bool isRecording)
{
    Q_UNUSED(isRecording);
    QList<WPopupMenuItem> items;
    // An unset is_local also differs from true, so such a notebook counts as not local and gets
    // the pin toggle.
    if (notebook.is_local != true)
        items.append(WPopupMenuItem::toggle(NotebookModelExtension::isPinned(notebook)));
    // An unset stat passes like 0 or more. The share button in buildTrailing tests the sources
    // alone, so with stat -1 and one source the button is there but this entry is not.
    if ((!notebook.stat || *notebook.stat >= 0) && showsShareButton(sources))
        items.append(WPopupMenuItem::share());
    // Both edit entries come from the same factory, so the id is what tells onAction a rename from
    // an edit of the source.
    items.append(WPopupMenuItem::edit(std::nullopt, QStringLiteral("edit"), wTr(Msg::detailsNotebookRename)));
    if (source && SourceTraits::editable(*source)) {
        // A function rather than a widget: size and colour are read when it is called, not when
        // the list is built.
        const WPopupMenuItem::Icon icon = std::function<QWidget*()>([] {
            const double size = WScreenUtil::instance().w(18);
            return new WSvgPicture({ .path = wAssetPath(QStringLiteral("svgs/common/square_and_pencil.svg")),
                .width = size,
                .height = size,
                .color = myColorTheme().text });
        });
        items.append(WPopupMenuItem::edit(icon, QStringLiteral("edit_source"), wTr(Msg::detailsNotebookEdit)));
    }
    items.append(WPopupMenuItem::folder(WScreenUtil::instance().w(17)));
    items.append(WPopupMenuItem::divider());
    items.append(WPopupMenuItem::deleteItem());
    return items;
}

std::optional<SourceModel> DpTop::shareSource(
    const std::optional<SourceModel>& source, const QList<SourceModel>& openList)
{
    if (source)
        return source;
    if (!openList.isEmpty())
        return openList.first();
    return std::nullopt;
}

DpTop::DpTop(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
{
    const WScreenUtil& screen = WScreenUtil::instance();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Both forms of the bar hold this row, so it is built before the branch; the call also sets
    // m_menu and, if shown, m_share.
    QWidget* trailing = buildTrailing();
    if (m_params.macEmbedded) {
        WTextStyle style = myTextTheme().titleMedium.copyWith({ .fontSize = screen.sp(18), .height = 1.2 });
        m_title = new WText(NotebookTitles::getDisplayTitle(m_params.notebook, m_params.source),
            { .style = style, .maxLines = 2, .overflow = WTextOverflow::ellipsis, .textAlign = WTextAlign::start });
        m_title->setObjectName(QStringLiteral("title"));
        layout->addWidget(new MacDesktopNavHeader(m_params.leading, trailing, m_title));
    } else {
        // This form places neither the title nor `leading`, and titleView() stays null.
        auto* bar = new QWidget;
        bar->setFixedHeight(dpTopPx(screen.h(56)));
        auto* row = new QHBoxLayout(bar);
        row->setContentsMargins(0, 0, dpTopPx(screen.w(16)), 0);
        row->addStretch(1);
        row->addWidget(trailing);
        layout->addWidget(bar);
    }
}

// The row is returned without a parent, so the caller must place it in a layout or header that
// takes it over.
QWidget* DpTop::buildTrailing()
{
    const WScreenUtil& screen = WScreenUtil::instance();
    auto* trailing = new QWidget;
    auto* row = new QHBoxLayout(trailing);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(dpTopPx(screen.w(12)));
    row->addStretch(1);
    // With two or more sources m_share stays null, and so does what shareButton() returns.
    if (showsShareButton(m_params.sources)) {
        auto* button = new WContainer(
            { .child = new WIcon(QStringLiteral("square.and.arrow.up"), screen.w(20), myColorTheme().icon),
                .onTap = [this] { handleShare(); },
                .size = screen.w(24),
                .color = myColorTheme().background,
                .center = true });
        button->setObjectName(QStringLiteral("share"));
        m_share = button;
        // The tooltip wraps the button, but m_share points to the button itself in both cases. The
        // cast gives the two arms a common pointer type.
        row->addWidget(
            m_params.macEmbedded ? static_cast<QWidget*>(new MacTooltip(wTr(Msg::commonShare), button)) : button);
    }
    // The items are worked out once, here; nothing in this class rebuilds them when the notebook
    // changes.
    m_menu = new TPopupMenu(
        { .items = menuItems(m_params.notebook, m_params.source, m_params.sources, m_params.isRecording),
            .onChanged = [this](const QString& id) { chooseMenuItem(id); },
            .child = new WIcon(QStringLiteral("ellipsis.circle"), screen.w(22), myColorTheme().icon),
            .size = screen.w(24),
            .width = screen.w(192) });
    m_menu->setObjectName(QStringLiteral("menu"));
    row->addWidget(m_menu);
    return trailing;
}

// "share" ends here and does not reach onAction. Calling handleAction directly with that id would
// pass it on instead.
void DpTop::chooseMenuItem(const QString& id)
{
    if (id == QLatin1String("share"))
        handleShare();
    else
        handleAction(id);
}

void DpTop::handleAction(const QString& id)
{
    // Without a callback the choice is dropped; calling an empty std::function would throw.
    if (m_params.onAction)
        m_params.onAction(id);
}

void DpTop::handleShare()
{
    SourceServices& sources = Services::get<SourceServices>();
    // The current notebook serves to look up the sources; the sheet itself is opened for
    // m_params.notebook. The list is fetched even when m_params.source is set and wins, since
    // arguments are evaluated before the call.
    const NotebookModel open = sources.currentNotebook().value_or(m_params.notebook);
    Services::get<ExportServices>().showNotebookShareSheet(
        this, m_params.notebook, shareSource(m_params.source, sources.getSourcesByNotebook(open)));
}
