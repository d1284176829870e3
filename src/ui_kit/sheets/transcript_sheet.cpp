/*
 * Collects export options in one TranscriptSheetResult that the rows edit in place. Each row is
 * tied to a bool member of that struct; a tap flips the member and the checkbox is rebuilt from
 * it. The continue button reports the result and then pops the sheet, and show() wraps this into
 * an awaitable call.
 */
#include "ui_kit/sheets/transcript_sheet.h"

#include "data/catalog/app_message_keys.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_layout_items.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_i18n.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/controls/w_toggles.h"
#include "ui_kit/sheets/title_sheet.h"
#include "ui_kit/tiles/w_list_tile.h"
#include "ui_kit/widgets/w_text.h"

#include <QBoxLayout>
#include <QPointer>

#include <cmath>

namespace {

int transcriptSheetPx(double value)
{
    return int(std::lround(value));
}

} // namespace

TranscriptSheet::TranscriptSheet(CommonShareItem item, bool showTitle, bool showTimestamp,
    std::function<void(const TranscriptSheetResult&)> onResult, QWidget* parent)
    : QWidget(parent)
    , m_onResult(std::move(onResult))
{
    m_result.id = item.id;
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, transcriptSheetPx(24_h));
    column->setSpacing(transcriptSheetPx(12_h));
    // An option that is not offered keeps its default in the result: timestamps stay off, while
    // the title stays on even without a row.
    if (showTimestamp)
        addRow(Msg::sheetShareWithTimestamp, &TranscriptSheetResult::withTimestamp, column);
    if (showTitle)
        addRow(Msg::sheetShareWithTitle, &TranscriptSheetResult::withTitle, column);
    addRow(Msg::sheetShareWithWatermark, &TranscriptSheetResult::withWatermark, column);
    column->addSpacing(transcriptSheetPx(12_h));
    m_continue = new TCTAButton({
        .type = TCTAButtonTypes::gradient,
        .child = new WText(wTr(Msg::commonContinue), { .textAlign = WTextAlign::center }),
        .onTap =
            [this] {
                // The callback runs before the pop, because show() reads what the callback stored
                // as soon as the sheet has closed.
                const TranscriptSheetResult result = m_result;
                if (m_onResult)
                    m_onResult(result);
                WNavigatorUtils::safePop(this, QVariant(true));
            },
    });
    column->addWidget(m_continue);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new TitleSheet(body, item.title));
}

void TranscriptSheet::addRow(QLatin1StringView key, bool TranscriptSheetResult::*value, QBoxLayout* layout)
{
    // The index is the list size before appending, so the first row gets 0. Rows, keys, values and
    // checks must grow together, as one index addresses all four.
    const int index = int(m_rows.size());
    auto* check = new QWidget;
    auto* checkLayout = new QHBoxLayout(check);
    checkLayout->setContentsMargins(0, 0, 0, 0);
    auto* row = new TListTile({
        .trailing = check,
        .title = wTr(key),
        .contentPadding = QMarginsF(16_w, 14_h, 16_w, 14_h),
        .radius = 12_r,
        .onTap = [this, index] { flip(index); },
    });
    layout->addWidget(row);
    m_rows.append(row);
    m_keys.append(QString(key));
    m_values.append(value);
    m_checks.append(check);
    // Comes after the appends, since placeCheck() looks up this index in m_checks and m_values.
    placeCheck(index);
}

void TranscriptSheet::flip(int index)
{
    // A pointer to member names the field to flip, so one handler serves all options: a tap on the
    // watermark row turns withWatermark from true to false.
    bool TranscriptSheetResult::*value = m_values.at(index);
    m_result.*value = !(m_result.*value);
    placeCheck(index);
}

// The check shows the option's value; a tap on the row or the box flips it.
void TranscriptSheet::placeCheck(int index)
{
    QLayout* holder = m_checks.at(index)->layout();
    WLayoutItems::clear(holder);
    holder->addWidget(new TCheckbox({ .value = m_result.*(m_values.at(index)), .onChanged = [this, index] { flip(index); } }));
}

QCoro::Task<std::optional<TranscriptSheetResult>> TranscriptSheet::show(
    QWidget* context, CommonShareItem item, bool showTitle, bool showTimestamp)
{
    // Shared between the callback and this coroutine, so it stays valid whichever ends first. It
    // remains empty unless the continue button is used, which makes a dismissal return no value.
    auto chosen = std::make_shared<std::optional<TranscriptSheetResult>>();
    auto* sheet = new TranscriptSheet(std::move(item), showTitle, showTimestamp,
        [chosen](const TranscriptSheetResult& result) { *chosen = result; });
    QCoro::Task<std::optional<QVariant>> closed = WNavigatorUtils::showModalBottomSheet(
        context, sheet, WNavigatorUtils::SheetOptions { .barrierColor = myColorTheme().shareSheetBarrierColor().toQColor() });
    // The value the sheet was popped with is ignored; the answer comes from `chosen`.
    co_await std::move(closed);
    co_return *chosen;
}
