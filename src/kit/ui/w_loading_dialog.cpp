/*
 * Builds the modal loading card and shows it through the navigator. LoadingDialog paints the card
 * and leaves the content, the bar and the cancel button to a WCustomLoading, which it also asks
 * for their state. showLoadingDialog() opens the card and completes when it has closed.
 * showLoadingDialogCancelable() builds on it with a cancel callback that closes the card before
 * calling the caller's.
 */
#include "kit/ui/w_loading_dialog.h"

#include "kit/async/spawn.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_custom_loading.h"
#include "kit/ui/w_navigator_utils.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QColor loadingDialogText()
{
    return myColorTheme().text.toQColor();
}

QColor loadingDialogTrack()
{
    QColor track = myColorTheme().neutral1.toQColor();
    // Scales the theme colour's own alpha, so one that is already half transparent ends at 0.05.
    track.setAlphaF(track.alphaF() * 0.1);
    return track;
}

} // namespace

LoadingDialog::LoadingDialog(Params params, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("LoadingDialog"));
    setAttribute(Qt::WA_TranslucentBackground);
    // The bar is asked for only when there is a progress stream, and a negative delay counts as
    // zero.
    m_content = new WCustomLoading(
        WCustomLoadingOptions {
            .title = params.title,
            .description = params.description,
            .showPercent = params.percent.has_value(),
            .cancelDelayMs = std::max(0, params.delayMs),
            .percent = params.percent,
            .onCancel = params.onCancel,
            .color = loadingDialogText(),
            .textColor = loadingDialogText(),
            .trackColor = loadingDialogTrack(),
            .progressPadding = WScreenUtil::instance().h(12),
        },
        this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->addWidget(m_content);
    setMinimumWidth(int(std::lround(WScreenUtil::instance().w(270))));
    setMaximumWidth(int(std::lround(WScreenUtil::instance().w(300))));
}

bool LoadingDialog::isCancelVisible() const
{
    return m_content->isCancelOffered();
}

QPushButton* LoadingDialog::cancelButton() const
{
    return m_content->cancelButton();
}

std::optional<double> LoadingDialog::progressValue() const
{
    if (!m_content->progressBar())
        return std::nullopt;
    return m_content->progressBar()->value();
}

QSize LoadingDialog::sizeHint() const
{
    const QSize hint = layout()->sizeHint();
    // Only the width is limited: where the scaled limits are 270 and 300, a layout asking for 400
    // gets 300 and one asking for 200 gets 270.
    return QSize(std::clamp(hint.width(), minimumWidth(), maximumWidth()), hint.height());
}

void LoadingDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The widget's background is translucent, so the corners outside this path show what lies
    // beneath.
    path.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(path, myColorTheme().indicatorBackground().toQColor());
}

QCoro::Task<void> PageUtilsExtension::showLoadingDialog(QWidget* context, std::optional<QString> description,
    std::function<void()> onCancel, QString title, std::chrono::milliseconds delay,
    std::optional<WStream<double>> percent)
{
    auto* view = new LoadingDialog({
        .title = title,
        .description = description,
        .delayMs = int(delay.count()),
        .percent = percent,
        .onCancel =
            [onCancel = std::move(onCancel)] {
                // The callback starts from a user's click, and an exception must not pass through
                // Qt's event handling, so it is reported here.
                try {
                    if (onCancel)
                        onCancel();
                } catch (...) {
                    reportUncaughtError(std::current_exception(), QStringLiteral("showLoadingDialog"));
                }
            },
    });
    // A tap on the barrier does not close the card, so this task stays suspended until something
    // else closes the dialog.
    QCoro::Task<std::optional<QVariant>> closed = WNavigatorUtils::showDialog(context, view,
        WNavigatorUtils::DialogOptions { .barrierColor = QColor(0, 0, 0, 102), .barrierDismissible = false });
    co_await closed;
}

QCoro::Task<void> PageUtilsExtension::showLoadingDialogCancelable(
    QWidget* context, std::function<void()> cancel, WStream<double> progress, QString title)
{
    // The dialog leaves the page's navigator first, so the canceller finds it gone.
    QPointer<QWidget> page(context);
    // A null page pointer later can mean a destroyed page or a call made without one; this flag
    // tells them apart.
    const bool onRoot = context == nullptr;
    QCoro::Task<void> shown = showLoadingDialog(
        context, QString(),
        [page, onRoot, cancel = std::move(cancel)] {
            // With the page destroyed nothing is popped, as a null context would stand for the
            // root. The caller's cancel still runs.
            if (page || onRoot)
                WNavigatorUtils::safePop(page);
            if (cancel)
                cancel();
        },
        title, std::chrono::milliseconds(0), progress);
    co_await shown;
}
