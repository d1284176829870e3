#include "sources/details/image_preview_page.h"

#include "data/catalog/app_message_keys.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_page_utils.h"
#include "kit/ui/w_route.h"
#include "kit/ui/w_share_utils.h"
#include "kit/w_i18n.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/controls/w_image.h"
#include "ui_kit/controls/w_svg_picture.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// The row of page dots: the current one white, the others white at 40 %.
class ImagePreviewDots : public QWidget {
public:
    ImagePreviewDots(int count, int current, QWidget* parent)
        : QWidget(parent)
        , m_count(count)
        , m_current(current)
    {
        setFixedSize(QSize(std::max(0, count * 8 + (count - 1) * 8), 8));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < m_count; ++i) {
            QColor colour(Qt::white);
            if (i != m_current)
                colour.setAlphaF(0.4f);
            painter.setBrush(colour);
            painter.drawEllipse(QRectF(i * 16, 0, 8, 8));
        }
    }

private:
    int m_count;
    int m_current;
};

QWidget* imagePreviewButton(const QString& symbol, std::function<void()> onTap, QWidget* parent)
{
    auto* button = new WIconButtonContainer(new WIcon(symbol, 22_w, WColors::white), std::move(onTap), 40_w, parent);
    return button;
}

} // namespace

ImagePreviewPage::ImagePreviewPage(
    QList<ImageItem> images, int initialIndex, bool deletable, OnDelete onDelete, QWidget* parent)
    : QWidget(parent)
    , m_images(std::move(images))
    , m_initialIndex(initialIndex)
    , m_deletable(deletable)
    , m_onDelete(std::move(onDelete))
{
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, qRound(16_h));
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(qRound(12_w), qRound(12_h), qRound(12_w), 0);
    const QPointer<ImagePreviewPage> self(this);
    m_backButton = imagePreviewButton(QStringLiteral("chevron.left"), [self] {
        if (self)
            WRoute::close(self);
    }, bar);
    row->addWidget(m_backButton);
    row->addStretch(1);
    if (m_deletable) {
        m_deleteButton = imagePreviewButton(QStringLiteral("trash"), [self] {
            if (self)
                spawn(self->handleDelete(), QStringLiteral("ImagePreviewPage.delete"));
        }, bar);
        row->addWidget(m_deleteButton);
    }
    m_shareButton = imagePreviewButton(QStringLiteral("square.and.arrow.up"), [self] {
        if (self)
            spawn(self->handleShare(), QStringLiteral("ImagePreviewPage.share"));
    }, bar);
    row->addWidget(m_shareButton);
    column->addWidget(bar);

    m_gallery = new QWidget(this);
    new QVBoxLayout(m_gallery);
    m_gallery->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_gallery, 1);
}

ImagePreviewPage::~ImagePreviewPage()
{
    disposeController();
}

QCoro::Task<void> ImagePreviewPage::open(
    QWidget* context, QList<ImageItem> images, int initialIndex, bool deletable, OnDelete onDelete)
{
    auto* page = new ImagePreviewPage(std::move(images), initialIndex, deletable, std::move(onDelete));
    WNavigatorUtils::DialogOptions options;
    options.useSafeArea = false;
    co_await WNavigatorUtils::showDialog(context, page, options);
}

void ImagePreviewPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_listMade) {
        m_listMade = true;
        m_list = m_images;
        m_index = m_list.isEmpty() ? 0 : std::clamp(m_initialIndex, 0, int(m_list.size()) - 1);
        buildController(m_index);
    }
}

void ImagePreviewPage::buildController(int initialPage)
{
    disposeController();
    m_pages = new QWidget(m_gallery);
    auto* column = new QVBoxLayout(m_pages);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(qRound(16_h));
    auto* holder = new QWidget(m_pages);
    m_stack = new QStackedLayout(holder);
    const double maxHeight = WScreenUtil::instance().screenHeight() * 0.75;
    for (const ImageItem& item : std::as_const(m_list)) {
        auto* image = new WImage({ .source = item.url,
                                     .cached = item.cached,
                                     .cacheKey = item.cacheKey,
                                     .fallbackUrl = item.fallbackUrl,
                                     .fit = WBoxFit::contain },
            holder);
        image->setMaximumHeight(int(maxHeight));
        m_stack->addWidget(image);
    }
    column->addWidget(holder, 1);
    m_dots = m_list.size() >= 2 ? new ImagePreviewDots(int(m_list.size()), initialPage, m_pages) : nullptr;
    if (m_dots)
        column->addWidget(m_dots, 0, Qt::AlignHCenter);
    m_gallery->layout()->addWidget(m_pages);
    showPage(initialPage);
}

void ImagePreviewPage::disposeController()
{
    delete m_pages;
    m_pages = nullptr;
    m_stack = nullptr;
    m_dots = nullptr;
}

WImage* ImagePreviewPage::currentImage() const
{
    return m_stack ? qobject_cast<WImage*>(m_stack->currentWidget()) : nullptr;
}

void ImagePreviewPage::showPage(int index)
{
    if (!m_stack || m_list.isEmpty())
        return;
    m_index = std::clamp(index, 0, int(m_list.size()) - 1);
    m_stack->setCurrentIndex(m_index);
    if (m_dots) {
        // The dots are cheap: draw them again for the new position.
        auto* dots = new ImagePreviewDots(int(m_list.size()), m_index, m_pages);
        delete m_pages->layout()->replaceWidget(m_dots, dots);
        delete m_dots;
        m_dots = dots;
    }
}

QCoro::Task<bool> ImagePreviewPage::askDeleteImage(QWidget* context, QString titleKey)
{
    WConfirmDialogOptions options;
    options.title = wTr(titleKey);
    options.confirmText = wTr(Msg::commonDelete);
    options.description = wTr(Msg::commonActionCannotBeUndone);
    QCoro::Task<bool> asking = WPageUtils::showCenterConfirmDialog(context, std::move(options));
    co_return co_await std::move(asking);
}

QCoro::Task<void> ImagePreviewPage::handleDelete()
{
    const QPointer<ImagePreviewPage> self(this);
    QCoro::Task<bool> asking = askDeleteImage(this, Msg::pageImagePreviewDeleteThisImageQuestionMask);
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed || m_list.isEmpty())
        co_return;
    const int position = m_index;
    const ImageItem item = m_list.at(position);
    OnDelete onDelete = m_onDelete;
    if (m_list.size() == 1) {
        WRoute::close(this);
    } else {
        m_list.removeAt(position);
        buildController(position % int(m_list.size()));
    }
    if (onDelete)
        onDelete(item);
}

QCoro::Task<void> ImagePreviewPage::handleShare()
{
    if (m_list.isEmpty())
        co_return;
    const QString url = m_list.at(std::max(0, m_index)).url;
    QCoro::Task<std::optional<WShareResult>> sharing
        = WShareUtils::instance().shareFilesMayContainsNetworkFile({ url });
    co_await std::move(sharing);
}

void ImagePreviewPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 230));
}

void ImagePreviewPage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Left)
        showPage(m_index - 1);
    else if (event->key() == Qt::Key_Right)
        showPage(m_index + 1);
    else if (event->key() == Qt::Key_Escape)
        WRoute::close(this);
    else
        QWidget::keyPressEvent(event);
}
