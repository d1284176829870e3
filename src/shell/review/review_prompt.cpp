/*
 * Asks the review question in a dialog, reduces whatever comes back to a non-empty answer, starts
 * the report, and on "confirm" waits for the store page call before handing the answer to the
 * caller.
 */
#include "shell/review/review_prompt.h"

#include "kit/async/spawn.h"
#include "kit/net/common_apis.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_review_utils.h"
#include "ui_kit/dialogs/standard_dialogs.h"

#include <nlohmann/json.hpp>

QCoro::Task<QString> ReviewPrompt::showCustomizeReview(QWidget* context)
{
    const QColor barrier = myColorTheme().shareSheetBarrierColor().toQColor();
    QCoro::Task<std::optional<QVariant>> closed = WNavigatorUtils::showDialog(context, new ReviewDialog,
        WNavigatorUtils::DialogOptions { .barrierColor = barrier, .barrierDismissible = true });
    const std::optional<QVariant> result = co_await closed;
    // No result, an invalid variant and an empty string all become "dismiss"; "later" passes
    // through unchanged.
    const QString answer
        = result && result->isValid() && !result->toString().isEmpty() ? result->toString() : QStringLiteral("dismiss");
    // Spawned rather than awaited, so neither the store page nor the caller waits for the report.
    spawn(CommonApis::track({ { "page", "review_dialog" }, { "type", answer.toStdString() } }),
        QStringLiteral("ReviewPrompt.track"));
    if (answer == QLatin1String("confirm")) {
        QCoro::Task<void> opening = WReviewUtils::instance().toStoreReview();
        co_await opening;
    }
    co_return answer;
}
