/*
 * Lets the user mark a stretch of a recording on a waveform and hands it to the coroutine that
 * awaits the sheet. The waveform's callback keeps the latest selection in the sheet, submit()
 * packs it into a QPointF and pops the sheet with it, and show() unpacks the point again once the
 * sheet has closed.
 */
#include "notes/pages/clip_summary_sheet.h"

#include "data/catalog/app_message_keys.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_i18n.h"
#include "recording/views/wave_views.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/sheets/title_sheet.h"
#include "ui_kit/widgets/w_text.h"

#include <QPointF>
#include <QPointer>
#include <QVBoxLayout>

ClipSummarySheet::ClipSummarySheet(qint64 durationSeconds, std::optional<QString> audioPath, QWidget* parent)
    : QWidget(parent)
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, int(8_h), 0, int(16_h));
    column->setSpacing(int(16_h));
    // Both callbacks go through this guarded pointer, so one that fires after the sheet is gone
    // does nothing.
    QPointer<ClipSummarySheet> self(this);
    // The waveform reports the whole recording once laid out, then every changed selection.
    m_waveForm = new WWaveForm(std::move(audioPath), double(durationSeconds) * 1000.0, [self](Range range) {
        if (self)
            self->m_range = range;
    });
    column->addWidget(m_waveForm);
    auto* button = new TCTAButton({ .type = TCTAButtonTypes::gradient,
        .child = new WText(wTr(Msg::commonContinue), { .textAlign = WTextAlign::center }),
        .onTap =
            [self] {
                if (self)
                    self->submit();
            },
        .radius = 999 });
    button->setObjectName(QStringLiteral("continue"));
    m_continue = button;
    column->addWidget(button);
    m_frame = new TitleSheet(body, wTr(Msg::sheetClipClipSummary));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
}

void ClipSummarySheet::submit()
{
    // The pair travels through QVariant as a point, start in x and end in y: a selection from 1500
    // to 4000 ms leaves as (1500, 4000). show() relies on that order.
    const std::optional<QVariant> result
        = m_range ? std::optional(QVariant(QPointF(m_range->first, m_range->second))) : std::optional<QVariant>();
    WNavigatorUtils::safePop(this, result);
}

QCoro::Task<std::optional<ClipSummarySheet::Range>> ClipSummarySheet::show(
    QWidget* context, qint64 durationSeconds, std::optional<QString> audioPath)
{
    auto* sheet = new ClipSummarySheet(durationSeconds, std::move(audioPath));
    QCoro::Task<std::optional<QVariant>> closing = WNavigatorUtils::showModalBottomSheet(context, sheet);
    const std::optional<QVariant> result = co_await closing;
    // No result and a result that holds no point both count as no range.
    if (!result || !result->canConvert<QPointF>())
        co_return std::nullopt;
    const QPointF range = result->toPointF();
    co_return Range { range.x(), range.y() };
}
