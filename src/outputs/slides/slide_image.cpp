/*
 * Shows one picture above its watermark strip and turns the same layout into a PNG for sharing.
 * The view computes widths from the space around it, positions a hidden image widget with them,
 * and paints that widget's decoded picture into its box. The outer widget wraps the view for
 * zooming, lays it out again on resize and times long presses. Sharing waits briefly, renders a
 * separate copy from the view's current widths, writes it to a temporary folder and awaits the
 * share call. The view must therefore be laid out before a capture, and code after each wait
 * checks that the widget still exists.
 */
#include "outputs/slides/slide_image.h"

#include "data/catalog/app_message_keys.h"
#include "kit/async/spawn.h"
#include "kit/theme/w_screen_util.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_share_utils.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "kit/w_path_utils.h"
#include "outputs/slides/slide_png.h"
#include "ui_kit/controls/animated_views.h"
#include "ui_kit/controls/w_image.h"
#include "ui_kit/widgets/image_watermark.h"

#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QPen>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The tolerance absorbs floating-point noise only: 1.7777 is about 0.00008 away from 16/9 and does
// not match.
bool slideImageSameRatio(double a, double b)
{
    return std::abs(a - b) < 1e-6;
}

QWidget* slideImageLoading(double width, double ratio)
{
    auto* box = new QWidget;
    // Height is width divided by ratio; the floor of 1 keeps a zero or tiny width from giving an
    // empty box.
    box->setFixedSize(std::max(1, int(std::lround(width))), std::max(1, int(std::lround(width / ratio))));
    return box;
}

// The unshown copy a capture draws: the full-size picture scaled into the image box, the
// watermark strip under it when asked.
class SlideCaptureView : public QWidget {
public:
    // Fixes the copy's size up front, as no layout runs on it. With both widths 400, ratio 1 and a
    // strip 30 high, it is 400 x 430 with the watermark and 400 x 400 without.
    SlideCaptureView(QImage picture, SlideImageView::Widths widths, double ratio, bool watermark)
        : m_picture(std::move(picture))
        , m_widths(widths)
        , m_ratio(ratio)
    {
        setAttribute(Qt::WA_DontShowOnScreen);
        const double width = std::max(widths.image, watermark ? widths.watermark : 0.0);
        double height = widths.image / ratio;
        if (watermark) {
            m_strip = new ImageWatermark(this);
            const int stripHeight = m_strip->sizeHint().height();
            m_strip->setGeometry(int(std::lround((width - widths.watermark) / 2)), int(std::lround(height)),
                int(std::lround(widths.watermark)), stripHeight);
            height += stripHeight;
        }
        resize(int(std::lround(width)), int(std::lround(height)));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Centres the picture when the strip is wider; the strip is a child widget and paints
        // itself.
        const double x = (width() - m_widths.image) / 2;
        const QRectF box(x, 0, m_widths.image, m_widths.image / m_ratio);
        // With no decoded picture the box is filled black, so a capture still has the full layout.
        if (m_picture.isNull())
            painter.fillRect(box, Qt::black);
        else
            painter.drawImage(box, m_picture);
    }

private:
    QImage m_picture;
    SlideImageView::Widths m_widths;
    double m_ratio;
    ImageWatermark* m_strip = nullptr;
};

} // namespace

// --- SlideImageView

SlideImageView::Widths SlideImageView::widthsFor(
    double ratio, double imageWidth, const QSizeF& available, bool tablet)
{
    Widths widths { imageWidth, imageWidth };
    // In a tall or square space outside the tablet layout, both widths stay at the given image
    // width.
    if (!(available.width() > available.height() || tablet))
        return widths;
    const double height = available.height();
    const double h = WScreenUtil::instance().h(1);
    // A square picture takes its width from the height, but the strip keeps the given image width.
    // Height 420 with h = 1 gives an image width of 400.
    if (slideImageSameRatio(ratio, 1)) {
        widths.image = height - 20 * h;
    } else if (slideImageSameRatio(ratio, 16.0 / 9.0)) {
        // Width follows from the height left over: height 382 with h = 1 leaves 360, and 360 * 16
        // / 9 = 640 for picture and strip alike.
        widths.image = widths.watermark = (height - 22 * h) * ratio;
    } else if (slideImageSameRatio(ratio, 0.5625)) {
        widths.image = widths.watermark = (height - 20 * h) * ratio;
    }
    // A very low space makes the subtraction negative: height 10 with h = 1 gives -12 before
    // scaling. Zero keeps the geometry valid, and capture() treats a zero image width as nothing
    // to draw.
    widths.image = std::max(widths.image, 0.0);
    widths.watermark = std::max(widths.watermark, 0.0);
    return widths;
}

SlideImageView::SlideImageView(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
    , m_imageWidth(m_params.width)
{
    const double r = ratio();
    // Copied into locals so that the placeholder lambda holds plain values and no pointer to this
    // view.
    const double startWidth = m_imageWidth;
    m_image = new WImage({ .source = m_params.url,
                             .cached = true,
                             .cacheKey = m_params.cacheKey,
                             .placeholder = [startWidth, r] { return slideImageLoading(startWidth, r); },
                             .fit = WBoxFit::contain },
        this);
    m_image->setObjectName(QStringLiteral("slideImage"));
    // Stays hidden because paintEvent() draws its picture; its geometry still serves as the
    // picture box and its state decides on the spinner.
    m_image->hide();
    if (m_params.showWatermark) {
        m_watermark = new ImageWatermark(this);
        m_watermark->setObjectName(QStringLiteral("slideWatermark"));
    }
    m_widths = { m_imageWidth, m_imageWidth };
    connect(m_image, &WImage::stateChanged, this, [this] {
        relayout();
        update();
    });
}

void SlideImageView::readImageWidth()
{
    // Until a picture has loaded, the earlier width stays. The new value takes effect at the next
    // place(), as nothing is laid out here.
    if (m_image->state() == WImage::State::loaded && m_image->width() > 0)
        m_imageWidth = m_image->width();
}

void SlideImageView::relayout()
{
    // The first pass refreshes the widths that sizeHint() reads. The second is needed because a
    // view without a parent measures itself, and its size has just changed.
    place();
    resize(sizeHint());
    place();
}

QSize SlideImageView::sizeHint() const
{
    // Must agree with the width in place(), which centres both parts within it.
    const double width = std::max(m_widths.image, m_watermark ? m_widths.watermark : 0.0);
    double height = m_widths.image / ratio();
    if (m_watermark)
        height += m_watermark->sizeHint().height();
    return QSize(int(std::lround(width)), int(std::lround(height)));
}

void SlideImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = m_image->geometry();
    const QImage& picture = m_image->picture();
    if (!picture.isNull()) {
        painter.drawImage(box, picture);
        return;
    }
    // Loading (or nothing to load): a black box with a small white spinner.
    painter.fillRect(box, Qt::black);
    if (m_image->state() == WImage::State::loading) {
        const double size = 16;
        painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree: this starts at twelve o'clock and runs
        // three quarters of a turn clockwise.
        painter.drawArc(QRectF(box.center() - QPointF(size / 2, size / 2), QSizeF(size, size)), 90 * 16, -270 * 16);
    }
}

void SlideImageView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void SlideImageView::place()
{
    // Laid out for the space of the parent that holds it (or its own when it has none).
    const QWidget* space = parentWidget() ? parentWidget() : this;
    // Kept in a member because sizeHint() and capture() work from the result of the last layout.
    m_widths = widthsFor(ratio(), m_imageWidth, QSizeF(space->size()), WScreenUtil::instance().tabletLayout());
    const double width = std::max(m_widths.image, m_watermark ? m_widths.watermark : 0.0);
    const double imageHeight = m_widths.image / ratio();
    m_image->setGeometry(int(std::lround((width - m_widths.image) / 2)), 0, int(std::lround(m_widths.image)),
        int(std::lround(imageHeight)));
    if (m_watermark) {
        m_watermark->setGeometry(int(std::lround((width - m_widths.watermark) / 2)), int(std::lround(imageHeight)),
            int(std::lround(m_widths.watermark)), m_watermark->sizeHint().height());
    }
}

// --- SlideImage

SlideImage::SlideImage(std::optional<double> ratio, QString url, std::optional<QString> cacheKey,
    std::function<void()> shareAction, QWidget* parent)
    : QWidget(parent)
    , m_ratio(ratio)
    , m_url(std::move(url))
    , m_cacheKey(std::move(cacheKey))
    , m_shareAction(std::move(shareAction))
{
    setObjectName(QStringLiteral("SlideImage"));
    const double screenWidth = WScreenUtil::instance().screenWidth();
    m_view = new SlideImageView(
        { .ratio = m_ratio, .url = m_url, .cacheKey = m_cacheKey, .width = screenWidth, .showWatermark = true });
    m_zoom = new ExpandableWidget(m_view);
    m_zoom->setObjectName(QStringLiteral("slideZoom"));
    m_zoom->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_zoom);
    // The view connected to this signal first, in its constructor, so it has already laid itself
    // out when the zoom widget repaints.
    connect(m_view->image(), &WImage::stateChanged, m_zoom, [this] { m_zoom->update(); });
}

bool SlideImage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_zoom) {
        switch (event->type()) {
        case QEvent::Resize: {
            // The window's metrics changed: lay the picture out for the new space, then read
            // what the loaded picture took.
            m_view->relayout();
            // Must follow relayout(), which sets the width read here.
            m_view->readImageWidth();
            m_zoom->update();
            break;
        }
        case QEvent::MouseButtonPress:
            if (m_shareAction) {
                QPointer<SlideImage> self(this);
                // The timer is kept in a member so that a release or move can cancel it; the
                // guarded pointer covers a widget deleted before it fires.
                m_longPress = WUiClock::instance().singleShot(kLongPressMs, this, [self] {
                    if (self && self->m_shareAction)
                        self->m_shareAction();
                });
            }
            break;
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
            // Any move at all ends the long press, so a drag does not trigger the share action.
            m_longPress.cancel();
            break;
        default:
            break;
        }
    }
    // Events are only observed, not consumed, so the zoom widget still receives them.
    return QWidget::eventFilter(watched, event);
}

QByteArray SlideImage::capture(bool watermark, double pixelRatio) const
{
    SlideImageView::Widths widths = m_view->widths();
    if (widths.image <= 0)
        return {};
    SlideCaptureView copy(m_view->image()->picture(), widths, m_view->ratio(), watermark);
    // Rounded up so that no partial pixel is cut off: a width of 393 at 3.5 is 1375.5 and becomes
    // 1376.
    QImage image(QSize(int(std::ceil(copy.width() * pixelRatio)), int(std::ceil(copy.height() * pixelRatio))),
        QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    // Lets the copy paint in its own units while filling the enlarged image.
    image.setDevicePixelRatio(pixelRatio);
    // A new QImage holds uninitialised pixels, and areas beside a narrower picture or strip are
    // never painted.
    image.fill(Qt::transparent);
    // Leaving out the window background flag keeps those areas transparent.
    copy.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Some 13 million pixels: the usual PNG writer takes over a second for them.
    return slidePngFast(image);
}

QCoro::Task<void> SlideImage::share(bool watermark)
{
    if (!isVisible())
        co_return;
    QPointer<SlideImage> self(this);
    WLoadingUtils::showLoading(true);
    if (!watermark)
        m_captureWatermark = false;
    // Failures are held here so that the loading display and the watermark flag are reset before
    // the error reaches the caller.
    std::exception_ptr failure;
    try {
        co_await WUiClock::instance().delay(kCaptureDelayMs);
        // The widget may be destroyed during the delay; throwing, rather than returning, still
        // passes through the cleanup below.
        if (!self)
            throw WException::createCancelException();
        // The tablet layout is always on here: the portrait ratio.
        const bool landscape = self->window()->width() > self->window()->height();
        const double pixelRatio
            = (!landscape || WScreenUtil::instance().tabletLayout()) ? kCaptureRatio : kLandscapeCaptureRatio;
        const QByteArray bytes = self->capture(self->m_captureWatermark, pixelRatio);
        // An empty capture ends the share quietly, with no file and no error.
        if (!bytes.isEmpty()) {
            // A folder of its own, so that two shares never delete each other's file.
            QTemporaryDir folder(QDir(WPathUtils::instance().temporaryDirectoryPath()).filePath(QStringLiteral("slide-XXXXXX")));
            if (!folder.isValid())
                throw WException(QStringLiteral("error"), wTr(Msg::messageTmpError));
            // The folder object goes out of scope at the end of this block, but the file must
            // outlast it; the timer below removes the folder.
            folder.setAutoRemove(false);
            const QString dir = folder.path();
            QString name = WPathUtils::normalizeFileName(self->m_shareName + QStringLiteral(".png"));
            // The raw name is tested as well, because a blank one still yields text once the
            // extension is added.
            if (self->m_shareName.trimmed().isEmpty() || name.isEmpty())
                name = wTr(Msg::sheetSlideConfigThemeInfographic) + QStringLiteral(".png");
            const QString path = QDir(dir).filePath(name);
            QFile::remove(path);
            QFile file(path);
            // A short write counts as a failure, so a truncated PNG is not shared.
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                throw WException(QStringLiteral("error"), wTr(Msg::messageTmpError));
            // Flushes buffered data before the path is handed over.
            file.close();
            WUiClock::instance().singleShot(kWatermarkBackMs, self, [self] {
                if (self && self->isVisible())
                    self->m_captureWatermark = true;
            });
            std::exception_ptr shareFailure;
            try {
                QCoro::Task<std::optional<WShareResult>> sharing = WShareUtils::instance().shareFile(path);
                co_await std::move(sharing);
            } catch (...) {
                // Held back so that the folder's removal is scheduled whether sharing succeeded or
                // failed.
                shareFailure = std::current_exception();
            }
            // Captures only the path, so removal does not depend on the widget still existing.
            WUiClock::instance().singleShot(kDeleteDelayMs, nullptr, [dir] { QDir(dir).removeRecursively(); });
            if (shareFailure)
                std::rethrow_exception(shareFailure);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    WLoadingUtils::dismiss();
    // The widget may have gone while the share was awaited.
    if (self)
        self->m_captureWatermark = true;
    if (failure)
        std::rethrow_exception(failure);
}
