/*
 * Lets the user pick the folder that notebooks move to. The selection lives in the sheet as an
 * optional id, and the rows are redrawn from it after each choice, so the tiles hold no selection
 * of their own. The button passes the selection to the submit callback and leaves closing to that
 * callback. The picker function wraps this in a modal sheet and turns the callback into a value
 * that can be awaited.
 */
#include "notebooks/folders/folder_sheet.h"

#include "data/catalog/app_message_keys.h"
#include "data/extensions/folder_model_extension.h"
#include "kit/async/spawn.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_i18n.h"
#include "kit/w_keys.h"
#include "notebooks/folders/folder_provider.h"
#include "notebooks/folders/folder_row_list.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/sheets/common_sheets.h"
#include "ui_kit/tiles/t_fold_list_tile.h"

#include <QVBoxLayout>

#include <memory>

// `params` has been moved from by the time the selection is set, so the id is read from
// `m_params`. This relies on `m_params` being declared before `m_selection`.
FolderSheet::FolderSheet(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
    , m_selection(m_params.fid)
{
    setObjectName(QStringLiteral("FolderSheet"));
    m_rows = new FolderRowList(
        [this](const FolderModel& folder) {
            const bool all = FolderModelExtension::isAllNotebookFolder(folder);
            // An empty selection stands for the All-notebooks row: with 7 selected only the folder
            // with `fid` 7 is marked, with none the first row is.
            const bool selected = all ? !m_selection : m_selection == folder.fid;
            return FolderRowList::buildTile(folder, selected, false,
                [this, fid = all ? std::nullopt : folder.fid] { select(fid); }, {});
        },
        0);
    // Room for about five rows before the list scrolls.
    m_rows->setMinimumHeight(int(std::lround(380_h)));
    m_add = new WIcon(QStringLiteral("plus"), 22_w, myColorTheme().text);
    m_add->setObjectName(QStringLiteral("addFolder"));
    m_sheet = new ActionSheet({
        .title = wTr(Msg::sheetFolderFolders),
        .child = m_rows,
        .onTap =
            [this] {
                if (m_params.onSubmit)
                    m_params.onSubmit(m_selection);
            },
        .btnText = wTr(Msg::sheetFolderMoveTo),
        .trailing = m_add,
        .onTrailingTap = [this] { spawn(addFolder(), QStringLiteral("FolderSheet.add")); },
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_sheet);
}

void FolderSheet::select(std::optional<qint64> fid)
{
    m_selection = fid;
    m_rows->rebuild();
}

QCoro::Task<void> FolderSheet::addFolder()
{
    // The page can be destroyed while the name is being asked for, so `this` is not touched after
    // the wait unless `self` is still set.
    QPointer<FolderSheet> self(this);
    std::optional<qint64> created;
    // The store tells which folder it made, so the new row comes selected.
    if (FolderProvider* store = WKeys::instance().holder<FolderProvider>()) {
        const std::optional<FolderModel> folder = co_await store->addFolder(this);
        if (folder)
            created = folder->fid;
    } else {
        // The service reports no new id, so on this path `created` stays empty and the
        // All-notebooks row is selected.
        co_await Services::get<FolderServices>().add(this);
    }
    if (self)
        self->select(created);
}

QCoro::Task<std::optional<FolderChoice>> FolderPicker::show(QWidget* context, std::optional<qint64> current)
{
    // The outer optional says whether the user moved at all, the inner one which folder: a choice
    // holding no id means All notebooks, no choice means dismissed.
    auto chosen = std::make_shared<std::optional<FolderChoice>>();
    // The callback is made before the sheet exists, so it gets a shared slot that is filled right
    // after construction. The choice is stored before the sheet is popped, because the pop ends
    // the wait below.
    auto sheetRef = std::make_shared<QPointer<QWidget>>();
    auto* sheet = new FolderSheet({ .fid = current, .onSubmit = [chosen, sheetRef](std::optional<qint64> fid) {
                                       *chosen = FolderChoice { fid };
                                       if (*sheetRef)
                                           WNavigatorUtils::safePop(*sheetRef);
                                   } });
    *sheetRef = sheet;
    co_await WNavigatorUtils::showModalBottomSheet(context, sheet);
    co_return *chosen;
}
