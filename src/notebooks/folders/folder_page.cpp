/*
 * Builds the folder page once, in its constructor, and leaves the work to others. Row taps go to
 * the callback in the parameters, while row actions and the new-folder button go to the folder
 * service with this page as their context. The list and the button are handed to a page frame that
 * fills the widget.
 */
#include "notebooks/folders/folder_page.h"

#include "data/catalog/app_message_keys.h"
#include "kit/async/spawn.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/w_i18n.h"
#include "notebooks/folders/folder_row_list.h"
#include "shell/layout/page_layout.h"
#include "shell/services/folder_services.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/tiles/t_fold_list_tile.h"
#include "ui_kit/widgets/w_flex.h"
#include "ui_kit/widgets/w_text.h"

#include <QPointer>
#include <QVBoxLayout>

FolderPage::FolderPage(QWidget* parent)
    : FolderPage(Params {}, parent)
{ }

FolderPage::FolderPage(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
{
    setObjectName(QStringLiteral("FolderPage"));
    // Room under the last row for the floating button.
    m_rows = new FolderRowList(
        [this](const FolderModel& folder) {
            // The callbacks copy the folder, because the tile keeps them after the builder's
            // reference has ended.
            return FolderRowList::buildTile(
                folder, false, true,
                [this, folder] {
                    // Calling an empty `std::function` throws, so the page opened without a
                    // handler must be caught here.
                    if (m_params.onTapRow)
                        m_params.onTapRow(folder);
                },
                [this, folder](const QString& action) {
                    Services::get<FolderServices>().runRowAction(this, action, folder);
                });
        },
        120_h);
    const WColor ink = myColorTheme().neutral9;
    auto* row = WRow::center({ new WIcon(QStringLiteral("plus"), 20_w, ink),
                                 new WText(wTr(Msg::pageFolderNewFolder),
                                     { .style = myTextTheme().buttonLarge.copyWith({ .color = ink }) }) },
        { .mainAxisSize = WMainAxisSize::min, .gap = 4_w });
    // The service call is a coroutine and a tap cannot wait for it, so it is spawned.
    m_new = new TButton({
        .type = TButtonTypes::largeSolidButton,
        .child = row,
        .onTap = [this] { spawn(Services::get<FolderServices>().add(this), QStringLiteral("FolderPage.add")); },
        .padding = QMarginsF(28_w, 14_h, 32_w, 14_h),
    });
    m_new->setObjectName(QStringLiteral("newFolder"));
    m_layout = new PageLayout({
        .title = wTr(Msg::pageFolderFolders),
        .body = m_rows,
        .floatingButton = m_new,
        .floatingButtonLocation = PageFloatingButtonLocation::centerFloat,
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the frame to the layout makes this page its parent, and so its owner.
    layout->addWidget(m_layout);
}

