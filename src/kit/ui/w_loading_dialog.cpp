#include "kit/ui/w_loading_dialog.h"

#include "kit/async/spawn.h"
#include "kit/ui/w_custom_loading.h"
#include "kit/ui/w_loading.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_i18n.h"
#include "kit/w_messages.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kWidth = 270;

QLabel* label(const QString& text, int pixelSize, int weight, QColor color, QWidget* parent)
{
    auto* created = new QLabel(text, parent);
    created->setAlignment(Qt::AlignCenter);
    created->setWordWrap(true);
    QFont font = created->font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    created->setFont(font);
    QPalette palette = created->palette();
    palette.setColor(QPalette::WindowText, color);
    created->setPalette(palette);
    return created;
}

} // namespace

WLoadingDialogView::WLoadingDialogView(const QString& text, WStream<double> progress, WDialogLook look, QWidget* parent)
    : QWidget(parent)
    , m_look(look)
{
    setObjectName(QStringLiteral("WLoadingDialogView"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(10);
    column->addWidget(new WLoading(12, m_look.title, true, this), 0, Qt::AlignHCenter);
    QLabel* message = label(text, 14, 500, m_look.title, this);
    message->setObjectName(QStringLiteral("text"));
    column->addWidget(message);
    m_percent = label(QStringLiteral("0%"), 13, 400, m_look.message, this);
    m_percent->setObjectName(QStringLiteral("percent"));
    column->addWidget(m_percent);
    m_bar = new WProgressBarView(m_look.systemBlue, this);
    column->addWidget(m_bar);
    m_cancel = new WPillButton(wTr(WMessages::instance().commonCancel), m_look.systemBlue, this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    column->addWidget(m_cancel, 0, Qt::AlignHCenter);
    setFixedWidth(kWidth);

    QPointer<WLoadingDialogView> self = this;
    m_subscription = progress.listen([self](const double& value) {
        if (!self)
            return;
        const double fraction = std::clamp(std::isfinite(value) ? value : 0.0, 0.0, 1.0);
        self->m_bar->setValue(fraction);
        self->m_percent->setText(QStringLiteral("%1%").arg(int(std::lround(fraction * 100))));
    });
}

WLoadingDialogView::~WLoadingDialogView()
{
    m_subscription.cancel();
}

QString WLoadingDialogView::percentText() const
{
    return m_percent->text();
}

QSize WLoadingDialogView::sizeHint() const
{
    return QSize(kWidth, layout()->sizeHint().height());
}

void WLoadingDialogView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 14, 14);
    painter.fillPath(path, m_look.surface);
}

QCoro::Task<void> PageUtilsExtension::showLoadingDialogCancelable(
    QWidget* context, std::function<void()> cancel, WStream<double> progress, QString text)
{
    const WDialogLook look = WDialogLook::current();
    auto* view = new WLoadingDialogView(text, progress, look);
    QObject::connect(view->cancelButton(), &QPushButton::clicked, view, [view, cancel]() {
        // The dialog closes itself first, so `cancel` finds it gone.
        WRoute::close(view);
        try {
            if (cancel)
                cancel();
        } catch (...) {
            reportUncaughtError(std::current_exception(), QStringLiteral("showLoadingDialogCancelable"));
        }
    });
    QCoro::Task<std::optional<QVariant>> closed = WNavigatorUtils::showDialog(
        context, view, WNavigatorUtils::DialogOptions { .barrierColor = look.barrier, .barrierDismissible = false });
    co_await closed;
}
