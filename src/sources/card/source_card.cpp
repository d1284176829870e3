/*
 * Builds the card for a cited source: the source's type picks a text, audio, video, web or image
 * body, and a date line goes under it. The citation's start and end travel into the body, where
 * they count characters for text but milliseconds for transcripts. Text gets its passage marked in
 * the string itself, while the audio and video bodies hand it to a RealtimeTranscript through
 * shared options. The audio body also holds a player and registers under a key, so that other code
 * can seek it without a pointer.
 */
#include "sources/card/source_card.h"

#include "data/catalog/app_message_keys.h"
#include "data/extensions/source_model_extension.h"
#include "kit/async/spawn.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme.h"
#include "kit/theme/w_theme_context.h"
#include "kit/w_day_utils.h"
#include "kit/w_device_utils.h"
#include "kit/w_i18n.h"
#include "kit/w_keys.h"
#include "recording/views/realtime_transcript.h"
#include "shell/services/export_services.h"
#include "sources/brief/source_seek_targets.h"
#include "sources/details/image_preview_page.h"
#include "sources/files/source_files.h"
#include "sources/model/note_source_model_extension.h"
#include "sources/model/source_display_values.h"
#include "platform/media/i_audio_player.h"
#include "sources/video/w_youtube_utils.h"
#include "sources/views/audio_content.h"
#include "sources/views/player_wrapper.h"
#include "sources/views/source_details.h"
#include "sources/views/source_views.h"
#include "ui_kit/controls/image_item.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/controls/w_image.h"
#include "ui_kit/widgets/w_blur.h"
#include "ui_kit/widgets/w_box_shadow_painter.h"
#include "ui_kit/widgets/w_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace NoteSourceModelExtension;
using namespace SourceTraits;

namespace {

constexpr double kCardImageGap = 10;
constexpr double kCardBlurSigma = 8;

// Shared by the cells of all cards and emptied only by clearBlurCache.
QHash<QString, QImage>& cardBlurCache()
{
    static QHash<QString, QImage> cache;
    return cache;
}

// The blur with the image mirrored past its edges, so the rim keeps the picture's colours.
QImage cardMirroredBlur(const QImage& image, double sigma)
{
    // Three sigmas hold nearly all of a Gaussian's weight, so the margin covers the blur's reach.
    // A sigma of 8 gives 24 pixels on each side.
    const int pad = int(std::ceil(3 * sigma));
    const int w = image.width();
    const int h = image.height();
    QImage padded(w + 2 * pad, h + 2 * pad, QImage::Format_ARGB32_Premultiplied);
    padded.fill(Qt::transparent);
    {
        QPainter painter(&padded);
        const QImage flippedH = image.mirrored(true, false);
        const QImage flippedV = image.mirrored(false, true);
        const QImage flippedBoth = image.mirrored(true, true);
        for (int row = -1; row <= 1; ++row) {
            for (int column = -1; column <= 1; ++column) {
                // Tiles beside the picture flip left to right, those above and below flip top to
                // bottom, and corner tiles flip both ways, so that adjoining edges hold the same
                // pixels.
                const QImage& tile = row != 0 && column != 0 ? flippedBoth : row != 0 ? flippedV : column != 0 ? flippedH : image;
                painter.drawImage(QPoint(pad + column * w, pad + row * h), tile);
            }
        }
    }
    // The margin is cut off after the blur, because its outer edge fades towards transparent.
    return wGaussianBlur(padded, sigma).copy(pad, pad, w, h);
}

// A box that scrolls its one child within a minimum and a maximum height.
class SourceCardScroll : public QScrollArea {
public:
    SourceCardScroll(QWidget* child, double minHeight, double maxHeight, QWidget* parent)
        : QScrollArea(parent)
        , m_min(minHeight)
        , m_max(std::max(minHeight, maxHeight))
    {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidget(child);
        viewport()->setAutoFillBackground(false);
        child->setAutoFillBackground(false);
        setMinimumHeight(int(std::ceil(m_min)));
        setMaximumHeight(int(std::ceil(m_max)));
        // Maximum makes sizeHint a ceiling: a layout may shrink the box down to its minimum but
        // does not stretch it past its content.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    }
    QSize sizeHint() const override
    {
        // Before the first layout the viewport may have no width, so 400 stands in. Wrapping
        // content is measured at that width. With limits of 30 and 200, content 120 tall gives
        // 120, and content 500 tall gives 200 and scrolls.
        const int width = viewport()->width() > 0 ? viewport()->width() : 400;
        const int content = widget()->hasHeightForWidth() ? widget()->heightForWidth(width) : widget()->sizeHint().height();
        return { width, int(std::clamp(double(content), m_min, m_max)) };
    }
    QSize minimumSizeHint() const override { return { 0, int(std::ceil(m_min)) }; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QScrollArea::resizeEvent(event);
        // A new width can wrap the child to another height, so the surrounding layout has to ask
        // for sizeHint again.
        updateGeometry();
    }

private:
    double m_min;
    double m_max;
};

// The card's date line, which takes a tap and does nothing with it.
class SourceCardFooter : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Accepting the press and the release stops Qt from passing them on to the parent widgets.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
};

// The card's transcript: in list order, 8 apart, marking and scrolling to the cited moment.
RealtimeTranscript::Options cardTranscriptOptions(
    const Citation& citation, const SourceModel& source, double inset, double contentMaxHeight)
{
    // The video and audio bodies start from these options and add their own onTap; audio also sets
    // its starting position. A citation without a start leaves the highlight empty.
    RealtimeTranscript::Options options;
    options.padding = QMarginsF(inset, 0, inset, 0);
    options.gap = 8;
    options.minHeight = 60;
    options.maxHeight = contentMaxHeight;
    options.reverse = false;
    // The list marks nothing at 0 (its rule for an idle player): a passage cited from the very
    // start is marked through its first millisecond, which lies in the same segment.
    options.highlineStart = citation.start ? std::optional<qint64>(std::max<qint64>(*citation.start, 1)) : std::nullopt;
    options.jumToHighline = true;
    options.source = AudioContent::jobOf(source);
    return options;
}

void cardTextColour(QLabel* label, const WTextStyle& style)
{
    // The theme is read once, at this call, so a later theme change needs another call. A style
    // without a colour takes the theme's text colour.
    label->setFont(style.toFont());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.color.value_or(myColorTheme().text).toQColor());
    label->setPalette(palette);
}

} // namespace

// --- Rules

QString SourceCardRules::highlight(const QString& text, qint64 start, qint64 end)
{
    // The end is inclusive and must be a valid index: in "abcdef", 1 and 3 put backticks round
    // "bcd". An empty, reversed or out of range passage returns the text unchanged, and so does a
    // start equal to the end.
    if (start < 0 || start >= end || end >= text.size())
        return text;
    return text.left(start) + QLatin1Char('`') + text.mid(start, end - start + 1) + QLatin1Char('`')
        + text.mid(end + 1);
}

QList<int> SourceCardRules::imageCellFlex(int imageCount)
{
    // The row stops growing at three cells: 7 images are laid out like 3. Two images share the
    // width 2 to 1, while a single one fills the row whatever its factor.
    switch (std::min(imageCount, 3)) {
    case 0:
        return {};
    case 1:
        return { 2 };
    case 2:
        return { 2, 1 };
    default:
        return { 1, 1, 1 };
    }
}

std::optional<QString> SourceCardRules::moreLabel(int imageCount)
{
    // Counts the images past the third: 5 images give "+2", and 3 give no label because each has a
    // cell. SourceCardMoreCell builds the same text from its own count, so a new wording has to be
    // changed in both places.
    if (imageCount <= 3)
        return std::nullopt;
    return QStringLiteral("+%1").arg(imageCount - 3);
}

// --- SCImage

SCImage::SCImage(QString url, Options options, QWidget* parent)
    : QWidget(parent)
    , m_url(std::move(url))
    , m_options(std::move(options))
    , m_radius(m_options.radius.value_or(6))
{
    setObjectName(m_url); // a new address builds a new image view
    m_image = new WImage({ .source = m_url,
                             .cacheKey = m_options.cacheKey,
                             .fallbackUrl = m_options.fallbackUrl,
                             .fit = WBoxFit::cover },
        this);
    const QSizeF box = boxSize();
    // Without a given width the view can shrink to nothing and expand, which leaves its share of
    // the row to the layout's stretch factors.
    if (m_options.width)
        setFixedWidth(qRound(box.width()));
    else
        setMinimumWidth(0);
    setFixedHeight(qRound(box.height()));
    setSizePolicy(m_options.width ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSizeF SCImage::boxSize() const
{
    // This size fills in for whichever side has no value of its own. The height that results is
    // fixed by the constructor, while a width taken from here serves only as a size hint.
    const double size = m_options.size.value_or(WDeviceUtils::isTablet() ? 144_w : 96_w);
    return { m_options.width.value_or(size), m_options.height.value_or(size) };
}

QSize SCImage::sizeHint() const
{
    return boxSize().toSize();
}

void SCImage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_image->setGeometry(rect());
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    // The picture is a child widget that paints its own full rectangle, so its corners have to be
    // masked off. The region depends on the size and is rebuilt on each resize.
    m_image->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void SCImage::paintEvent(QPaintEvent*)
{
    if (!m_options.mask)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient shade(0, 0, 0, height());
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 26));
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.fillPath(path, shade);
}

// --- The blurred third cell

SourceCardMoreCell::SourceCardMoreCell(const SourceImage& image, int hidden, QSizeF size, QWidget* parent)
    : SourceCardMoreCell(image, QStringLiteral("+%1").arg(hidden), size,
          { kCardBlurSigma, myTextTheme().titleLarge, myTextTheme().mainbodySmall }, parent)
{ }

SourceCardMoreCell::SourceCardMoreCell(const SourceImage& image, QString label, QSizeF size, Style style, QWidget* parent)
    : QWidget(parent)
    , m_label(std::move(label))
    , m_size(size)
    , m_style(std::move(style))
{
    const QString url = SourceImageExtension::displayUrl(image);
    // The blur is made at the cell's size, so size and sigma belong in the key beside the address.
    // Sizes are rounded: 99.6 and 100.2 both become 100 and share one entry.
    m_cacheKey = image.url.value_or(url)
        + QStringLiteral("@%1x%2~%3").arg(qRound(size.width())).arg(qRound(size.height())).arg(m_style.sigma);
    setFixedHeight(qRound(size.height()));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (auto cached = cardBlurCache().constFind(m_cacheKey); cached != cardBlurCache().constEnd()) {
        // A hit ends the constructor here, before any picture is requested.
        m_blurred = *cached;
        return;
    }
    // The picture is loaded once, off screen, and kept only as its blur.
    m_source = new WImage({ .source = url,
                              .cacheKey = image.url,
                              .fallbackUrl = SourceImageExtension::fallbackUrl(image),
                              .fit = WBoxFit::cover },
        nullptr);
    // takeBlur has to show this parentless picture to render it; the attribute keeps that from
    // opening a window.
    m_source->setAttribute(Qt::WA_DontShowOnScreen);
    m_source->resize(size.toSize());
    connect(m_source, &WImage::stateChanged, this, [this](WImage::State state) {
        if (state != WImage::State::loading)
            takeBlur();
    });
    // With no parent to delete it, a picture still loading when the cell goes away has to be
    // deleted from here. Once takeBlur has disposed of the picture, this connection disappears
    // with it.
    connect(this, &QObject::destroyed, m_source, &QObject::deleteLater);
    // A picture that was ready before the connect may send no further signal, so its state is also
    // tested directly.
    if (m_source->state() != WImage::State::loading)
        takeBlur();
}

void SourceCardMoreCell::takeBlur()
{
    if (!m_source)
        return;
    // Clearing the member before any work turns a second call into a no-op, so a state change
    // raised during rendering cannot start the blur again.
    WImage* source = std::exchange(m_source, nullptr);
    // A loaded fallback counts as success too. If neither loaded, nothing is cached: this cell
    // keeps the placeholder colour, and the next cell built for the image tries again.
    if (source->state() == WImage::State::loaded || (source->fallbackImage()
            && source->fallbackImage()->state() == WImage::State::loaded)) {
        // Showing makes Qt deliver the pending resize, so that the grab renders the picture at the
        // cell's size.
        source->show();
        m_blurred = cardMirroredBlur(
            source->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), m_style.sigma);
        cardBlurCache().insert(m_cacheKey, m_blurred);
    }
    // Deletion is deferred because this may be running inside a signal sent by the very object to
    // be deleted.
    source->deleteLater();
    update();
}

int SourceCardMoreCell::cachedBlurCount()
{
    return int(cardBlurCache().size());
}

void SourceCardMoreCell::clearBlurCache()
{
    cardBlurCache().clear();
}

QSize SourceCardMoreCell::sizeHint() const
{
    return m_size.toSize();
}

void SourceCardMoreCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 6, 6);
    painter.setClipPath(clip);
    if (m_blurred.isNull()) {
        painter.fillRect(rect(), WImage::placeholderColor().toQColor());
    } else {
        // Cover the cell with the blurred picture.
        const QSizeF scaled = QSizeF(m_blurred.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        // The scaled picture covers the cell and is centred, so the offset is negative on the side
        // that overflows: a 96 by 96 blur in a 120 by 96 cell becomes 120 by 120 and starts at y =
        // -12. The clip cuts off the rest.
        const QRectF target(QPointF((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
        painter.drawImage(target, m_blurred);
    }
    // A fifth of black, 51 of 255, lies over picture and placeholder alike and gives the white
    // text its contrast.
    painter.fillRect(rect(), QColor(0, 0, 0, 51));
    painter.setPen(Qt::white);
    const QFont bigFont = m_style.label.toFont();
    const QFont smallFont = m_style.caption.toFont();
    const QFontMetricsF bigMetrics(bigFont);
    const QFontMetricsF smallMetrics(smallFont);
    const double total = bigMetrics.height() + smallMetrics.height();
    // The two lines are centred as one block: heights of 28 and 16 in a cell 100 tall start at
    // (100 - 44) / 2 = 28, and the second line follows at 56.
    const double top = (height() - total) / 2;
    painter.setFont(bigFont);
    painter.drawText(QRectF(0, top, width(), bigMetrics.height()), Qt::AlignCenter, m_label);
    painter.setFont(smallFont);
    painter.drawText(QRectF(0, top + bigMetrics.height(), width(), smallMetrics.height()), Qt::AlignCenter,
        wTr(Msg::widgetsSourceCardImages));
}

void SourceCardMoreCell::mousePressEvent(QMouseEvent* event)
{
    // Qt passes a mouse event that is not accepted on to the parent widget, so this flag decides
    // whether the tap ends at the cell or reaches what surrounds it.
    event->setAccepted(m_style.keepsTaps);
}

void SourceCardMoreCell::mouseReleaseEvent(QMouseEvent* event)
{
    event->setAccepted(m_style.keepsTaps);
}

// --- Text content

SourceCardTextContent::SourceCardTextContent(
    const Citation& citation, const SourceModel& source, double inset, double contentMaxHeight, QWidget* parent)
    : QWidget(parent)
{
    // Missing bounds become 0 and 0, a range that highlight rejects, so the text stays unmarked.
    const qint64 start = citation.start.value_or(0);
    const qint64 end = citation.end.value_or(0);
    m_text = SourceCardRules::highlight(source.content.value_or(QString()), start, end);
    // Another citation of the same source builds a view of its own.
    setObjectName(QStringLiteral("%1_%2_%3").arg(source.id.value_or(0)).arg(start).arg(end));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(qRound(inset), 0, qRound(inset), 0);
    // The backticks from highlight reach the Markdown view as inline code, which is what sets the
    // cited passage apart.
    QWidget* markdown = Services::get<ExportServices>().buildMarkdownView(
        { .text = m_text, .style = myTheme().cardTheme().contentStyle, .selectable = true }, nullptr);
    // The view was made without a parent; the scroll box takes ownership of it through setWidget.
    layout->addWidget(new SourceCardScroll(markdown, 30_sp, contentMaxHeight, this));
}

// --- Video content

SourceCardYoutubeContent::SourceCardYoutubeContent(
    const Citation& citation, const SourceModel& source, double inset, double contentMaxHeight, QWidget* parent)
    : QWidget(parent)
    , m_source(source)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const QPointer<SourceCardYoutubeContent> self(this);
    RealtimeTranscript::Options options = cardTranscriptOptions(citation, source, inset, contentMaxHeight);
    // The callback is stored in the options, so it holds a guarded pointer: a call that comes
    // after this view is gone does nothing.
    options.onTap = [self](const AudioTranscript& segment) {
        if (self)
            self->handleTapSegment(segment);
    };
    m_transcript = new RealtimeTranscript(lazyAudioTranscripts(source), std::move(options), this);
    layout->addWidget(m_transcript);
}

void SourceCardYoutubeContent::handleTapSegment(const AudioTranscript& segment)
{
    const QString url = m_source.payload ? m_source.payload->url.value_or(QString()) : QString();
    if (url.isEmpty())
        return;
    // A segment's start is in seconds and goes out unchanged, unlike the citation's start, which
    // is in milliseconds. A segment without a start opens the video from the beginning.
    spawn(WYoutubeUtils::instance().open(url, segment.start.value_or(0)), QStringLiteral("SourceCard.video"));
}

// --- Audio content

SourceCardAudioContent::SourceCardAudioContent(
    const Citation& citation, const SourceModel& source, double inset, double contentMaxHeight, QWidget* parent)
    : QWidget(parent)
    , m_key(keyOf(source, citation))
    , m_player(IAudioPlayer::create())
{
    // Seek targets are called with seconds, which handleSeek converts: 75 becomes 75000 for the
    // player. Two cards for the same source and range have the same key, and the one built last
    // receives the seeks.
    SourceSeekTargets::attach(m_key, this, [this](qint64 seconds) { handleSeek(seconds); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* bar = new QWidget(this);
    auto* barLayout = new QVBoxLayout(bar);
    barLayout->setContentsMargins(qRound(inset), 0, qRound(inset), 0);
    auto* wrapper = new CardPlayerWrapper(m_player.get(), source, bar);
    barLayout->addWidget(wrapper);
    // Without a bar in the wrapper the padded container is hidden as well. A hidden widget takes
    // neither height nor the layout's spacing of 8, so the transcript moves up.
    m_bar = wrapper->bar() ? bar : nullptr;
    bar->setVisible(m_bar != nullptr);
    layout->addWidget(bar);

    // The card opens at the cited moment: the player stands there, not playing, so its time and
    // its play start from the passage the answer refers to.
    m_positionMs = std::max<qint64>(citation.start.value_or(0), 0);
    if (m_positionMs > 0) {
        m_player->seek(m_positionMs);
        // A player still loading its file may forget that seek: it is asked again once loaded,
        // unless the user has moved or played meanwhile.
        const qint64 cited = m_positionMs;
        connect(
            m_player.get(), &IAudioPlayer::loaded, this,
            [this, cited] {
                if (m_player->position() == 0 && m_player->state() != IAudioPlayer::State::playing)
                    m_player->seek(cited);
            },
            Qt::SingleShotConnection);
    }

    const QPointer<SourceCardAudioContent> self(this);
    RealtimeTranscript::Options options = cardTranscriptOptions(citation, source, inset, contentMaxHeight);
    options.isPlaying = false;
    // The seek above ran before positionChanged was connected, so the list has to be given its
    // starting position here.
    options.ts = m_positionMs;
    options.onTap = [self](const AudioTranscript& segment) {
        if (self)
            self->handleSeek(segment.start.value_or(0));
    };
    // Copied before std::move gives the options away. Each position update passes this same cited
    // moment again, so the highlight does not follow the player.
    const std::optional<qint64> highline = options.highlineStart;
    m_transcript = new RealtimeTranscript(lazyAudioTranscripts(source), std::move(options), this);
    layout->addWidget(m_transcript);
    connect(m_player.get(), &IAudioPlayer::positionChanged, this, [this, highline](qint64 ms) {
        m_positionMs = ms;
        m_transcript->setPositions(ms, false, highline);
    });
}

SourceCardAudioContent::~SourceCardAudioContent()
{
    // Unregistering comes first, so that no seek can reach a released player. The destroyed signal
    // would be too late for this, because it is sent from the QObject destructor, after this
    // class's members are gone. Disconnecting next keeps signals raised by the release out of the
    // lambdas above.
    SourceSeekTargets::detach(m_key, this);
    m_player->disconnect(this);
    m_player->release();
}

QString SourceCardAudioContent::keyOf(const SourceModel& source, const Citation& citation)
{
    // A missing id, start or end counts as 0. Source 7 cited from 61000 to 65000 gives
    // source_card_audio_7_61000_65000.
    return QStringLiteral("source_card_audio_%1_%2_%3")
        .arg(source.id.value_or(0))
        .arg(citation.start.value_or(0))
        .arg(citation.end.value_or(0));
}

SourceCardAudioContent* SourceCardAudioContent::find(const QString& key)
{
    // The table holds plain QObjects, so the cast gives nullptr for a view of another type, as it
    // does for a key that nobody holds.
    return qobject_cast<SourceCardAudioContent*>(SourceSeekTargets::owner(key));
}

void SourceCardAudioContent::handleSeek(qint64 seconds)
{
    // The player's seek is done when it returns; only then is playing resumed.
    m_player->seek(seconds * 1000);
    m_player->resume();
}

// --- The card

SourceCard::SourceCard(Citation citation, std::optional<SourceModel> source, double contentMaxHeight, QWidget* parent)
    : QWidget(parent)
    , m_citation(std::move(citation))
    , m_source(std::move(source))
{
    const WCardTheme& card = myTheme().cardTheme();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(2, qRound(16_h), 2, qRound(12_h));
    column->setSpacing(qRound(12_h));
    const SourceModel shown = m_source.value_or(SourceModel {});
    // The missing source has to be ruled out first, because buildWeb and buildImages dereference
    // m_source. The kinds are then tried in this order, and a source that matches none is shown as
    // text.
    if (!m_source) {
        m_content = new SourceCardTextContent(m_citation, shown, kInset, contentMaxHeight, this);
    } else if (isAudio(shown)) {
        m_content = new SourceCardAudioContent(m_citation, shown, kInset, contentMaxHeight, this);
    } else if (isYoutube(shown)) {
        m_content = new SourceCardYoutubeContent(m_citation, shown, kInset, contentMaxHeight, this);
    } else if (isWebsite(shown)) {
        m_content = buildWeb();
    } else if (isImage(shown)) {
        m_content = buildImages(contentMaxHeight);
    } else {
        m_content = new SourceCardTextContent(m_citation, shown, kInset, contentMaxHeight, this);
    }
    column->addWidget(m_content);

    if (shown.created_time)
        m_footer = WDateTimeExtension::displayText(shown.created_time->toQDateTime());
    auto* footer = new SourceCardFooter(m_footer, this);
    footer->setTextFormat(Qt::PlainText);
    cardTextColour(footer, card.footerStyle);
    footer->setContentsMargins(qRound(kInset), 0, qRound(kInset), 0);
    // A source without a creation time leaves the label empty; the minimum keeps one line of
    // height for it all the same.
    footer->setMinimumHeight(QFontMetrics(card.footerStyle.toFont()).height());
    column->addWidget(footer);
    // Spare height collects below the date instead of spreading between it and the content.
    column->addStretch(1);
}

QWidget* SourceCard::buildWeb()
{
    const SourceModel& source = *m_source;
    auto* box = new QWidget(this);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(qRound(kInset), 0, qRound(kInset), 0);
    layout->setSpacing(8);
    // A web page's address is read from remote_url, not from the url that the video body uses.
    // Without one the button gets an empty string.
    const QString url = source.payload ? source.payload->remote_url.value_or(QString()) : QString();
    layout->addWidget(new LinkButton(url, true, std::nullopt, box));
    // The raw content decides whether there is a text at all, but what appears is the
    // displayContent form, cut to two lines.
    if (!source.content.value_or(QString()).isEmpty()) {
        layout->addWidget(new WText(displayContent(source).value_or(QString()),
            { .style = myTheme().cardTheme().contentStyle, .maxLines = 2, .overflow = WTextOverflow::ellipsis },
            box));
    }
    return box;
}

QWidget* SourceCard::buildImages(double contentMaxHeight)
{
    Q_UNUSED(contentMaxHeight);
    const QList<SourceImage> images = lazySourceImages(*m_source);
    auto* box = new QWidget(this);
    if (images.isEmpty()) {
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(qRound(kInset), 0, qRound(kInset), 0);
        auto* label = new QLabel(wTr(Msg::widgetsTNotebookCardNoImageFound), box);
        cardTextColour(label, myTheme().cardTheme().contentStyle);
        layout->addWidget(label);
        return box;
    }
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(qRound(kCardImageGap), 0, qRound(kCardImageGap), 0);
    row->setSpacing(qRound(kCardImageGap));
    const QList<int> flex = SourceCardRules::imageCellFlex(int(images.size()));
    // Without the tablet layout the cells are a third of the row (or the screen) less two gaps.
    const double rowWidth = std::min(double(width() > 0 ? width() : 400), WScreenUtil::instance().screenWidth());
    const std::optional<double> height = WDeviceUtils::isTablet()
        ? std::nullopt
        : std::optional<double>((rowWidth - 2 * kCardImageGap) / 3);
    // On a tablet no height is passed on and SCImage falls back to its own 144_w; the same value
    // here keeps a blurred cell level with its neighbours. Elsewhere a row width of 320 gives (320
    // - 20) / 3 = 100.
    const double cellHeight = height.value_or(144_w);
    const QPointer<SourceCard> self(this);
    // The flex list has at most three entries and no more than there are images, so the lookup by
    // index stays in range.
    for (int i = 0; i < flex.size(); ++i) {
        const SourceImage& image = images.at(i);
        QWidget* cell = nullptr;
        // Exactly three images give three plain pictures; from four on the third is blurred under
        // the count, which is 2 for five images. That cell gets no SourceTapArea, so it does not
        // call handleTapImage.
        if (i == 2 && images.size() > 3) {
            cell = new SourceCardMoreCell(image, int(images.size()) - 3, QSizeF(cellHeight, cellHeight), box);
        } else {
            auto* picture = new SCImage(SourceImageExtension::displayUrl(image),
                { .cacheKey = image.url.value_or(QString()),
                    .fallbackUrl = SourceImageExtension::fallbackUrl(image),
                    .height = height },
                nullptr);
            cell = new SourceTapArea([self, i] {
                if (self)
                    self->handleTapImage(i);
            }, box);
            auto* cellLayout = new QVBoxLayout(cell);
            cellLayout->setContentsMargins(0, 0, 0, 0);
            cellLayout->addWidget(picture);
        }
        m_cells.append(cell);
        row->addWidget(cell, flex.at(i));
    }
    return box;
}

void SourceCard::handleTapImage(int index)
{
    // The preview opens from the navigator's widget, not from the card. The index counts in the
    // list from lazySourceImages, which buildImages also used, and the whole list is passed on,
    // including images without a cell.
    QWidget* context = WKeys::instance().navigatorKey.currentWidget();
    if (!context || !m_source)
        return;
    spawn(ImagePreviewPage::open(context, SourceDetailsRules::previewItems(lazySourceImages(*m_source)), index, false),
        QStringLiteral("SourceCard.preview"));
}

void SourceCard::paintEvent(QPaintEvent*)
{
    const WCardTheme& card = myTheme().cardTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The painted box is smaller than the widget to leave room for the shadow, with the most
    // below: a widget of 300 by 200 gets a box of 296 by 196 starting at (2, 1). The side insets
    // equal the column's side margins.
    const QRectF box = QRectF(rect()).adjusted(2, 1, -2, -3);
    const double radius = card.borderRadius.radius;
    // The shadow is painted first, so that the fill covers whatever part of it falls inside the
    // box.
    WBoxShadowPainter::paint(painter, box, radius, card.shadows);
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    // The theme's card colour is its accent: the card itself is a raised surface.
    painter.fillPath(path, theming<WColor>(WColors::white, WColor(0xFF1C1C1E)).toQColor());
}
