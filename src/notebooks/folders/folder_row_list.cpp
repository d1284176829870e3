/*
 * Builds the folder rows and keeps them in step with the folder and notebook services. A change
 * signal from either service runs a full rebuild: the rows are read afresh from the folder
 * service, each one becomes a tile through the builder given by the owner, and a new list widget
 * takes the place of the old one. Owners normally build their tiles with the shared static helper,
 * which also works out the title, the subtitle and the emoji.
 */
#include "notebooks/folders/folder_row_list.h"

#include "data/extensions/folder_model_extension.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "shell/services/folder_services.h"
#include "shell/services/notebook_services.h"
#include "ui_kit/scroll/w_scroll_bar2.h"
#include "ui_kit/tiles/t_fold_list_tile.h"
#include "ui_kit/widgets/w_box_shadow_painter.h"
#include "ui_kit/widgets/w_list_view.h"

#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

FolderRowList::FolderRowList(TileBuilder builder, double bottomPadding, QWidget* parent)
    : QWidget(parent)
    , m_builder(std::move(builder))
    , m_bottomPadding(bottomPadding)
{
    setObjectName(QStringLiteral("FolderRowList"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Both services matter: the folders decide which rows exist, the notebooks decide the subtitle
    // of each row.
    connect(&Services::get<FolderServices>(), &FolderServices::changed, this, &FolderRowList::rebuild);
    connect(&Services::get<NotebookServices>(), &NotebookServices::changed, this, &FolderRowList::rebuild);
    rebuild();
}

QList<FolderModel> FolderRowList::rows()
{
    // This row is made here and not taken from the service, so a user without folders still gets
    // one row.
    QList<FolderModel> rows { FolderModelExtension::allNotebookFolder() };
    rows.append(Services::get<FolderServices>().list());
    return rows;
}

TFoldListTile* FolderRowList::buildTile(const FolderModel& folder, bool selected, bool editable,
    std::function<void()> onTap, std::function<void(const QString& action)> onAction)
{
    // The All-notebooks row refuses editing even when the caller passes `editable` as true.
    const bool all = FolderModelExtension::isAllNotebookFolder(folder);
    return new TFoldListTile({
        .title = FolderModelExtension::displayTitle(folder),
        .subtitle = FolderModelExtension::displayDescription(folder, Services::get<NotebookServices>().list()),
        .selected = selected,
        .avatar = all ? QStringLiteral("📓") : QStringLiteral("📂"),
        .onTap = std::move(onTap),
        .editable = editable && !all,
        .onAction = std::move(onAction),
    });
}

void FolderRowList::rebuild()
{
    // The new rows keep the place the user scrolled to.
    const int offset = m_list ? m_list->verticalScrollBar()->value() : 0;
    // A tap on a tile can lead here while that tile is still handling it, so the old list is only
    // hidden now and deleted once control is back in the event loop. Hidden, it takes no room in
    // the layout beside its successor.
    if (m_list) {
        m_list->hide();
        m_list->deleteLater();
    }
    const WScreenUtil& screen = WScreenUtil::instance();
    // The rows' card shadows stay inside the list: a narrower margin (a settings window's page
    // ends at its panel) cut them off in a straight edge.
    const QRectF box(0, 0, 100, 100);
    const QRectF shadowed = WBoxShadowPainter::boundsWithShadows(box, myShadow().card());
    // The widest need wins: with a shadow reaching from -24 to 124 around the 0 to 100 box and a
    // scaled margin of 16, the side margin becomes 24.
    const double side = std::max({ screen.w(16), box.left() - shadowed.left(), shadowed.right() - box.right() });
    const double top = std::max(screen.h(8), box.top() - shadowed.top());
    auto* list = new WListView<FolderModel>(
        [this](const FolderModel& folder, int, const QList<FolderModel>&) -> QWidget* { return m_builder(folder); },
        rows(), { .padding = QMarginsF(side, top, side, m_bottomPadding), .gap = screen.h(12) });
    list->setObjectName(QStringLiteral("folderRows"));
    WScrollBar2::styleBar(list);
    m_list = list;
    layout()->addWidget(list);
    // Shown at once: a queued show would leave a frame without rows.
    if (isVisible())
        list->show();
    // Qt clamps the value to the bar's current range, so the offset goes in last, after the list
    // has joined the layout.
    list->verticalScrollBar()->setValue(offset);
}

QList<TFoldListTile*> FolderRowList::tiles() const
{
    QList<TFoldListTile*> out;
    if (!m_list)
        return out;
    for (QWidget* item : m_list->builtItems())
        if (auto* tile = qobject_cast<TFoldListTile*>(item))
            out.append(tile);
    return out;
}
