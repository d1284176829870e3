/*
 * Shows a list of images over the whole window, turns through them, and shares or deletes the one
 * on view. The constructor makes just the fixed layers; the first show event copies the list and
 * has buildController make the gallery and its dots, and a delete rebuilds both from the shortened
 * list. Page changes come back through handlePageChanged, which keeps m_index and the dots in step
 * with the gallery. The bar's buttons start the delete and share coroutines, which pick their
 * image from m_list by position.
 */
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
#include "sources/details/image_preview_gallery.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/controls/w_image.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/widgets/w_blur_container.h"
#include "ui_kit/widgets/w_tap_handler.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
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
        // Dots are 8 pixels wide with 8 between them, so three take 3 * 8 + 2 * 8 = 40. A count of
        // 0 would give -8, which the max turns into 0.
        setFixedSize(QSize(std::max(0, count * 8 + (count - 1) * 8), 8));
        // The dots lie over the gallery, so without this they would take presses and drags meant
        // for it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    int current() const { return m_current; }
    void setCurrent(int current)
    {
        m_current = current;
        update();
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
            // The step of 16 is a dot plus its gap and must match the width set in the
            // constructor: the third of three dots spans 32 to 40, the widget's right edge.
            painter.drawEllipse(QRectF(i * 16, 0, 8, 8));
        }
    }

private:
    int m_count;
    int m_current;
};

// The transparent top bar: a press released on the bar itself, beside its buttons, and near where
// it landed, is a tap; a drag across it is none.
class ImagePreviewBar : public QWidget {
public:
    ImagePreviewBar(std::function<void()> onTap, QWidget* parent)
        : QWidget(parent)
    {
        WTapTracker::attach(this,
            { .onTap = std::move(onTap),
                .press = WTapTracker::Take::all,
                .release = WTapTracker::Take::all,
                // Every press starts a tap; where it landed is kept for its release.
                .pressArea =
                    [this](const QPointF& at) {
                        m_pressAt = at;
                        return true;
                    },
                .releaseArea =
                    [this](const QPointF& at) {
                        // The distance is across plus down: with a drag distance of 10, a release
                        // 4 across and 3 down counts 7 and is a tap, while 6 and 4 count 10 and is
                        // none.
                        return (at - m_pressAt).manhattanLength() < QApplication::startDragDistance();
                    },
                .keyboard = false });
    }

private:
    QPointF m_pressAt;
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
    // The callbacks below are kept by other objects; the guarded pointer turns null with the page,
    // so a late call does nothing.
    const QPointer<ImagePreviewPage> self(this);
    auto close = [self] {
        if (self)
            WRoute::close(self);
    };

    // Bottom to top: the blurred backdrop holding the gallery, the dots, the bar.
    m_galleryHolder = new QWidget;
    m_galleryHolder->setLayout(new QVBoxLayout);
    m_galleryHolder->layout()->setContentsMargins(0, 0, 0, 0);
    m_backdrop = new WBlurContainer(m_galleryHolder, this);

    m_bar = new ImagePreviewBar(close, this);
    auto* row = new QHBoxLayout(m_bar);
    row->setContentsMargins(qRound(12_w), qRound(12_h), qRound(12_w), qRound(4_h));
    m_backButton = imagePreviewButton(QStringLiteral("chevron.left"), close, m_bar);
    row->addWidget(m_backButton);
    row->addStretch(1);
    // Without deletion no button is made and m_deleteButton stays nullptr, which deleteButton()
    // then returns.
    if (m_deletable) {
        m_deleteButton = imagePreviewButton(QStringLiteral("trash"), [self] {
            if (self)
                spawn(self->handleDelete(), QStringLiteral("ImagePreviewPage.delete"));
        }, m_bar);
        row->addWidget(m_deleteButton);
    }
    m_shareButton = imagePreviewButton(QStringLiteral("square.and.arrow.up"), [self] {
        if (self)
            spawn(self->handleShare(), QStringLiteral("ImagePreviewPage.share"));
    }, m_bar);
    row->addWidget(m_shareButton);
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
    // The copy is made once: taking m_images again on a later show would bring back images already
    // deleted from m_list.
    if (!m_listMade) {
        m_listMade = true;
        m_list = m_images;
        // An index of 7 with three images opens at 2, and -1 opens at 0. The empty list is split
        // off first because its upper bound would be -1, and std::clamp must not get a bound below
        // the lower one.
        m_index = m_list.isEmpty() ? 0 : std::clamp(m_initialIndex, 0, int(m_list.size()) - 1);
        buildController(m_index);
    }
    // The page itself handles the arrow keys and Escape, so it asks for the focus on every show,
    // not just the first.
    setFocus(Qt::OtherFocusReason);
}

void ImagePreviewPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeLayers();
}

// Runs on each resize and after each gallery build, because newly made dots have no position yet.
// The backdrop fills the whole page, so the bar and the dots are raised to stay above it.
void ImagePreviewPage::placeLayers()
{
    m_backdrop->setGeometry(rect());
    const int barHeight = m_bar->sizeHint().height();
    m_bar->setGeometry(0, 0, width(), barHeight);
    m_bar->raise();
    if (m_dots) {
        m_dots->move((width() - m_dots->width()) / 2, height() - qRound(16_h) - m_dots->height());
        m_dots->raise();
    }
}

// Makes the gallery and dots anew from m_list, which must be set before the call; nothing of the
// previous gallery, such as its zoom, is carried over.
void ImagePreviewPage::buildController(int initialPage)
{
    disposeController();
    m_controller = new ImagePreviewGallery(m_list, initialPage, m_galleryHolder);
    m_galleryHolder->layout()->addWidget(m_controller);
    const QPointer<ImagePreviewPage> self(this);
    connect(m_controller, &ImagePreviewGallery::pageChanged, this, &ImagePreviewPage::handlePageChanged);
    connect(m_controller, &ImagePreviewGallery::tapped, this, [self] {
        if (self)
            WRoute::close(self);
    });
    // The position is read back from the gallery, so that m_index and the new dots agree with the
    // page it really shows.
    m_index = m_controller->currentPage();
    if (m_list.size() >= 2) {
        m_dots = new ImagePreviewDots(int(m_list.size()), m_index, this);
        m_dots->show();
    }
    placeLayers();
}

void ImagePreviewPage::disposeController()
{
    // Deleting nullptr does nothing, so this also works before the first build. The pointers are
    // cleared because placeLayers, showPage and the key handler test them, and deleting a child
    // takes it out of its parent, so it is not freed twice.
    delete m_controller;
    m_controller = nullptr;
    delete m_dots;
    m_dots = nullptr;
}

int ImagePreviewPage::shownDot() const
{
    auto* dots = static_cast<ImagePreviewDots*>(m_dots);
    return dots ? dots->current() : -1;
}

void ImagePreviewPage::handlePageChanged(int page)
{
    m_index = page;
    if (m_dots)
        static_cast<ImagePreviewDots*>(m_dots)->setCurrent(page);
}

WImage* ImagePreviewPage::currentImage() const
{
    return m_controller ? m_controller->image(m_controller->currentPage()) : nullptr;
}

void ImagePreviewPage::showPage(int index)
{
    if (!m_controller || m_list.isEmpty())
        return;
    m_controller->jumpToPage(index);
    // The position is taken over directly, so m_index and the dots are right whether or not the
    // jump emitted pageChanged.
    handlePageChanged(m_controller->currentPage());
}

QCoro::Task<bool> ImagePreviewPage::askDeleteImage(QWidget* context, QLatin1StringView titleKey)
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
    // The page may be gone once the question is answered, so self is tested before any member is
    // read.
    if (!self || !confirmed || m_list.isEmpty())
        co_return;
    const int position = m_index;
    // The item is copied because removeAt below would leave a reference into the list dangling,
    // and the callback needs it after that.
    const ImageItem item = m_list.at(position);
    OnDelete onDelete = m_onDelete;
    if (m_list.size() == 1) {
        WRoute::close(this);
    } else {
        m_list.removeAt(position);
        // The image that followed moves into the freed position and is shown next; the remainder
        // wraps past the end. Deleting position 1 of three shows 1 % 2 = 1, deleting position 2
        // shows 2 % 2 = 0, the first image.
        buildController(position % int(m_list.size()));
    }
    if (onDelete)
        onDelete(item);
}

QCoro::Task<void> ImagePreviewPage::handleShare()
{
    if (m_list.isEmpty())
        co_return;
    const int position = m_controller ? std::clamp(m_controller->currentPage(), 0, int(m_list.size()) - 1) : 0;
    // The address is copied before the wait, and no member is read after it, so the page may close
    // while sharing goes on.
    const QString url = m_list.at(position).url;
    QCoro::Task<std::optional<WShareResult>> sharing
        = WShareUtils::instance().shareFilesMayContainsNetworkFile({ url });
    co_await std::move(sharing);
}

void ImagePreviewPage::keyPressEvent(QKeyEvent* event)
{
    // With no gallery yet, the arrow keys fall through to the base class, like any key not handled
    // here.
    if (event->key() == Qt::Key_Left && m_controller)
        m_controller->animateToPage(m_controller->currentPage() - 1);
    else if (event->key() == Qt::Key_Right && m_controller)
        m_controller->animateToPage(m_controller->currentPage() + 1);
    else if (event->key() == Qt::Key_Escape)
        WRoute::close(this);
    else
        QWidget::keyPressEvent(event);
}
