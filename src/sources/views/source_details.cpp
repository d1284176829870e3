/*
 * Shows one source in full, in one of six layouts chosen by layoutOf. Audio and YouTube sources
 * get a content widget that fills the view and brings its own scrolling. For the other four, a
 * build method fills m_blocks, and the constructor then stacks those blocks, in list order, inside
 * one scroll area. Image taps and deletions travel from the tiles through SourceImageGrid to the
 * handlers at the end, which use the navigator's current widget as context, so the preview and the
 * delete question do not depend on this view.
 */
#include "sources/views/source_details.h"

#include "data/catalog/app_message_keys.h"
#include "data/extensions/source_model_extension.h"
#include "kit/async/spawn.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_page_utils.h"
#include "kit/w_i18n.h"
#include "kit/w_keys.h"
#include "kit/w_number_utils.h"
#include "recording/views/realtime_transcript.h"
#include "shell/services/export_services.h"
#include "sources/details/image_preview_page.h"
#include "sources/files/source_files.h"
#include "sources/model/source_display_values.h"
#include "sources/video/w_youtube_utils.h"
#include "sources/views/audio_content.h"
#include "sources/views/source_views.h"
#include "sources/views/youtube_details_builder.h"
#include "sources/wizard/source_utils.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/controls/w_image.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/scroll/w_masonry_layout.h"
#include "ui_kit/w_style_utils.h"
#include "ui_kit/widgets/w_text.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace NoteSourceModelExtension;
using namespace SourceTraits;

namespace {

// One image of the grid at the tile's width, as tall as the picture's proportions ask.
class DetailsImageTile : public SourceTapArea {
public:
    DetailsImageTile(const SourceImage& image, std::function<void()> onTap, std::function<void()> onDelete,
        QWidget* parent)
        : SourceTapArea(std::move(onTap), parent)
    {
        // The cache key is the stored url and not the display url, so the cached picture is still
        // found when the two differ.
        m_image = new WImage({ .source = SourceImageExtension::displayUrl(image),
                                 .cacheKey = image.url,
                                 .fallbackUrl = SourceImageExtension::fallbackUrl(image),
                                 .fit = WBoxFit::fitWidth },
            this);
        auto* icon = new WIcon(QStringLiteral("trash"), 14_w, WColors::white);
        m_delete = new WContainer({ .child = icon,
                                      .onTap = std::move(onDelete),
                                      .size = 28_w,
                                      .radius = 14_w,
                                      .color = WColor(0xB3000000),
                                      .center = true },
            this);
        // Marks the height as depending on the width, in line with hasHeightForWidth and
        // heightForWidth below.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    QWidget* deleteButton() const { return m_delete; }
    bool hasHeightForWidth() const override { return true; }
    // Tiles keep one proportion; the picture is fitted to the width inside.
    int heightForWidth(int width) const override { return width * 3 / 4; }
    // Follows the same proportion as heightForWidth, which makes it 200 by 150.
    QSize sizeHint() const override { return { 200, heightForWidth(200) }; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // No layout manages the picture and the button, so each resize has to place both by hand.
        m_image->setGeometry(rect());
        const int side = m_delete->width();
        const int inset = qRound(8_w);
        // Sits in the bottom right corner: in a tile of 400 by 300, with a side of 28 and an inset
        // of 8, the button lands at 364, 264.
        m_delete->move(width() - side - inset, height() - side - inset);
        // Keeps the button above the picture, which covers the whole tile.
        m_delete->raise();
    }

private:
    WImage* m_image = nullptr;
    QWidget* m_delete = nullptr;
};

WTextStyle detailsOpacity(WTextStyle style, double opacity)
{
    return wWithOpacity(style, opacity);
}

// Makes a box with a vertical layout. With a null parent the caller must put the box into a layout
// or hand it on, as nothing owns it until then. YoutubeContent casts the layout back to
// QVBoxLayout, so the layout type must stay.
QWidget* detailsColumn(QWidget* parent, double spacing, QMarginsF margins = {})
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(margins.toMargins());
    layout->setSpacing(qRound(spacing));
    return box;
}

} // namespace

// --- Rules

QString SourceDetailsRules::pdfInfoLine(const SourceModel& source)
{
    // Only the known parts are joined: with one of them there is no dash, and with neither the
    // line is empty. The test is for presence, so a stored 0 is still shown.
    QStringList parts;
    if (source.payload && source.payload->pdf_page)
        parts << wTrCount(Msg::pageSourceDetailsXPages, *source.payload->pdf_page);
    if (source.payload && source.payload->file_size)
        parts << WIntExtension::toKbOrMbWithUnit(*source.payload->file_size);
    return parts.join(QStringLiteral(" - "));
}

// Counts how many columns of 343_w fit, and never returns less than one. Where 343_w is 343, a
// width of 700 gives 2, 1000 still gives 2, and 300 gives 1.
int SourceDetailsRules::gridColumns(double width)
{
    return std::max(1, int(std::floor(width / 343_w)));
}

// Keeps the order of the images, so an index into the grid is valid in the preview too. The url
// set here is also what openImagePreview compares to find a deleted image.
QList<ImageItem> SourceDetailsRules::previewItems(const QList<SourceImage>& images)
{
    QList<ImageItem> items;
    for (const SourceImage& image : images) {
        items.append({ .url = SourceImageExtension::displayUrl(image),
            .cached = true,
            .fallbackUrl = SourceImageExtension::fallbackUrl(image),
            .cacheKey = image.url.value_or(QString()) });
    }
    return items;
}

// --- PdfFileImage

PdfFileImage::PdfFileImage(std::optional<QString> cacheKey, std::optional<QString> url, double size, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
{
    // The size must be fixed first, because the cover below takes its geometry and its mask from
    // rect(). As the size then stays the same, no resize handler is needed.
    setFixedSize(QSize(qRound(size), qRound(size)));
    // An empty url counts as missing, and both show the default cover.
    m_default = !url || url->isEmpty();
    if (m_default) {
        // Scales the icon with the tile at 32 to 74: a size of 74 gives 32, and the 44 of the
        // details row gives about 19 with some 12.5 left on each side.
        const double side = size * 32 / 74;
        m_image = new WImage(
            { .source = QStringLiteral("images/default_pdf_cover.webp"), .width = side, .height = side, .fit = WBoxFit::contain },
            this);
        m_image->setGeometry(QRectF((size - side) / 2, (size - side) / 2, side, side).toRect());
    } else {
        m_image = new WImage({ .source = *url, .cacheKey = cacheKey, .fit = WBoxFit::cover }, this);
        m_image->setGeometry(rect());
        // The child paints over this widget's rounded background, so it needs a mask of its own to
        // get the same corners.
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        m_image->setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
}

QSize PdfFileImage::sizeHint() const
{
    return { qRound(m_size), qRound(m_size) };
}

void PdfFileImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 6, 6);
    // The default icon covers only the middle of the tile, so this background stays visible around
    // it.
    painter.fillPath(path, myColorTheme().neutral8.toQColor());
    if (!m_default) {
        // The cover's foot shade, as on image cards.
        QLinearGradient shade(0, height() * 0.6, 0, height());
        shade.setColorAt(0, QColor(0, 0, 0, 0));
        shade.setColorAt(1, QColor(0, 0, 0, 40));
        painter.fillPath(path, shade);
    }
}

// --- SourceYoutubeUrl

SourceYoutubeUrl::SourceYoutubeUrl(SourceModel source, std::optional<QMarginsF> padding,
    SubtitleBuilder subtitleBuilder, std::optional<WColor> background, QWidget* parent)
    : QWidget(parent)
    , m_source(std::move(source))
    , m_subtitleBuilder(std::move(subtitleBuilder))
    , m_background(background)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding.value_or(QMarginsF(16_w, 0, 16_w, 0)).toMargins());
    const QPointer<SourceYoutubeUrl> self(this);
    m_builder = new YoutubeDetailsBuilder(
        m_source,
        [self](QWidget* parent, const std::optional<YoutubeDetailModel>& details) -> QWidget* {
            return self ? self->build(parent, details) : nullptr;
        },
        this);
    layout->addWidget(m_builder);
}

// Makes what the details builder shows: a plain link button while there are no details, otherwise
// a row with the thumbnail, the title and a subtitle.
QWidget* SourceYoutubeUrl::build(QWidget* parent, const std::optional<YoutubeDetailModel>& details)
{
    const QString url = m_source.payload ? m_source.payload->url.value_or(QString()) : QString();
    if (!details)
        return new LinkButton(url, true, m_background, parent);
    // Captures the url and not the view, so the thumbnail and the title can each keep a copy that
    // does not rely on this object.
    auto openVideo = [url] { spawn(WYoutubeUtils::instance().open(url), QStringLiteral("SourceYoutubeUrl.open")); };
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(qRound(16_w));
    // A thumbnail stored in the payload wins over the one from the fetched details.
    const QString thumbnail = m_source.payload && m_source.payload->thumbnail_url
        ? *m_source.payload->thumbnail_url
        : details->thumbnail_url.value_or(QString());
    auto* thumb = new SourceTapArea(openVideo, row);
    // Comes before the picture, whose geometry and mask are read from the rect this call sets.
    thumb->setFixedSize(QSize(qRound(108_w), qRound(64_w)));
    auto* picture = new WImage({ .source = thumbnail, .width = 108_w, .height = 64_w, .fit = WBoxFit::fitHeight }, thumb);
    picture->setGeometry(thumb->rect());
    QPainterPath path;
    path.addRoundedRect(QRectF(thumb->rect()), 6, 6);
    picture->setMask(QRegion(path.toFillPolygon().toPolygon()));
    layout->addWidget(thumb, 0, Qt::AlignVCenter);

    QWidget* texts = detailsColumn(row, 4_h);
    WTextStyle titleStyle = myTextTheme().mainbodyMedium;
    titleStyle.color = myColorTheme().text;
    auto* titleTap = new SourceTapArea(openVideo, texts);
    auto* titleLayout = new QVBoxLayout(titleTap);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->addWidget(new WText(details->title.value_or(QString()),
        { .style = titleStyle, .maxLines = 2, .overflow = WTextOverflow::ellipsis }, titleTap));
    texts->layout()->addWidget(titleTap);
    // The caller's builder may return null to decline, and the author line below then takes its
    // place.
    QWidget* subtitle = m_subtitleBuilder ? m_subtitleBuilder(*details) : nullptr;
    if (!subtitle) {
        const QString authorUrl = details->author_url.value_or(QString());
        // Without an author link the name is still shown, but a tap on it does nothing.
        auto* author = new SourceTapArea([authorUrl] {
            if (!authorUrl.isEmpty())
                spawn(WYoutubeUtils::instance().open(authorUrl), QStringLiteral("SourceYoutubeUrl.author"));
        }, texts);
        auto* authorLayout = new QVBoxLayout(author);
        authorLayout->setContentsMargins(0, 0, 0, 0);
        WTextStyle authorStyle = detailsOpacity(myTextTheme().mainbodySmall, 0.4);
        authorStyle.color = myColorTheme().text.withOpacity(0.4);
        authorLayout->addWidget(new WText(details->author_name.value_or(QString()),
            { .style = authorStyle, .maxLines = 1, .overflow = WTextOverflow::ellipsis }, author));
        subtitle = author;
    }
    // A subtitle from the builder may have another parent or none; this brings it under the text
    // column, which then owns it.
    subtitle->setParent(texts);
    texts->layout()->addWidget(subtitle);
    layout->addWidget(texts, 1, Qt::AlignVCenter);
    return row;
}

// --- SourceImageGrid

SourceImageGrid::SourceImageGrid(QList<SourceImage> images, OnTap onTap, OnDelete onDelete, QWidget* parent)
    : QWidget(parent)
    , m_images(std::move(images))
    , m_onTap(std::move(onTap))
    , m_onDelete(std::move(onDelete))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // This widget has no laid-out width yet, so the first count is asked of the parent. showEvent
    // and resizeEvent correct it through fitColumns.
    build(WStyleUtils::getResponsiveCrossAxisCount(parent, 343_w));
}

// Replaces the whole grid with one of the given column count. Tiles and delete buttons handed out
// before are destroyed, so pointers to them must not be kept across a call.
void SourceImageGrid::build(int columns)
{
    // Takes the old tiles, their buttons and the layout along; on the first call m_body is null
    // and this does nothing. The two lists must be cleared with it, or they would keep dangling
    // pointers.
    delete m_body;
    m_tiles.clear();
    m_deleteButtons.clear();
    m_body = new QWidget(this);
    const double gap = 20_w;
    m_grid = new WMasonryLayout(columns, gap, gap, m_body);
    m_grid->setContentsMargins(0, 0, 0, 0);
    const QPointer<SourceImageGrid> self(this);
    for (int index = 0; index < m_images.size(); ++index) {
        const SourceImage image = m_images.at(index);
        // Each callback holds this copy of the list, so the index it reports always fits the list
        // it reports.
        const QList<SourceImage> all = m_images;
        auto* tile = new DetailsImageTile(
            image,
            [self, index, all] {
                if (self && self->m_onTap)
                    self->m_onTap(index, all);
            },
            [self, image, index, all] {
                if (self && self->m_onDelete)
                    self->m_onDelete(image, index, all);
            },
            m_body);
        m_grid->addWidget(tile);
        m_tiles.append(tile);
        m_deleteButtons.append(tile->deleteButton());
    }
    layout()->addWidget(m_body);
    // Qt does not show a child by itself when it is added to a parent that is already visible, as
    // happens when fitColumns rebuilds.
    m_body->show();
    // Another column count changes the height needed, so the parent's layout has to ask again.
    updateGeometry();
}

void SourceImageGrid::fitColumns()
{
    // Rebuilds only when the count changes. A rebuild can cause another resize and lead back here,
    // and the equal count then ends the round.
    const int wanted = WStyleUtils::getResponsiveCrossAxisCount(this, 343_w);
    if (wanted != columns())
        build(wanted);
}

void SourceImageGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitColumns();
}

int SourceImageGrid::heightForWidth(int width) const
{
    return m_grid->heightForWidth(width);
}

void SourceImageGrid::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    fitColumns();
}

int SourceImageGrid::columns() const
{
    // The live grid is the only record of the count, so it cannot drift from what is shown. The
    // constructor runs build, so m_grid is set by the time this can be called.
    return m_grid->crossAxisCount();
}

// --- YoutubeContent

YoutubeContent::YoutubeContent(SourceModel source, QMarginsF padding, NotebookModel notebook, QWidget* parent)
    : QWidget(parent)
    , m_source(std::move(source))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Without a url the link block is left out and m_link keeps no widget; handleTapTimeLine
    // ignores taps for the same sources.
    const QString url = m_source.payload ? m_source.payload->url.value_or(QString()) : QString();
    if (!url.isEmpty()) {
        auto* holder = new QWidget(this);
        auto* holderLayout = new QVBoxLayout(holder);
        holderLayout->setContentsMargins(qRound(4_w), 0, qRound(4_w), 0);
        m_link = new SourceYoutubeUrl(m_source, std::nullopt, {}, std::nullopt, holder);
        holderLayout->addWidget(m_link);
        column->addWidget(holder);
    }
    // The tags and the heading are handed to the list as its prefix instead of being added to this
    // column. They carry their own side margins, taken from the same padding.
    QWidget* prefix = detailsColumn(nullptr, 0, QMarginsF(padding.left(), 20_h, padding.right(), 12_h));
    prefix->layout()->addWidget(new HashTags(true, notebook, prefix));
    // The cast holds because detailsColumn always creates a QVBoxLayout; QLayout itself has no
    // addSpacing.
    static_cast<QVBoxLayout*>(prefix->layout())->addSpacing(qRound(20_h));
    prefix->layout()->addWidget(SourceTitle(wTr(Msg::detailsSourceTranscript), prefix));

    const QPointer<YoutubeContent> self(this);
    RealtimeTranscript::Options options;
    // The top is 0 because the prefix brings the space above the first row; the 100 leaves room
    // below the last one.
    options.padding = QMarginsF(padding.left(), 0, padding.right(), 100);
    options.gap = 16;
    options.minHeight = 60;
    options.maxHeight = 1e6; // the remaining height wins over the list's own bounds
    options.reverse = false;
    options.showPlayIcon = false;
    options.prefix = prefix;
    options.onTap = [self](const AudioTranscript& segment) {
        if (self)
            self->handleTapTimeLine(segment);
    };
    m_transcript = new RealtimeTranscript(lazyAudioTranscripts(m_source), std::move(options), this);
    column->addWidget(m_transcript, 1);
}

// Opens the video at the segment's start, or from 0 when the segment has none.
void YoutubeContent::handleTapTimeLine(const AudioTranscript& segment)
{
    const QString url = m_source.payload ? m_source.payload->url.value_or(QString()) : QString();
    if (url.isEmpty())
        return;
    spawn(WYoutubeUtils::instance().open(url, segment.start.value_or(0)), QStringLiteral("YoutubeContent.open"));
}

// --- SourceDetails

SourceDetails::Layout SourceDetails::layoutOf(const SourceModel& source)
{
    // The tests run in this order and the first match wins. A source that matches none of them is
    // shown as text, so a new kind needs its own test here to get another layout.
    if (isAudio(source))
        return Layout::audio;
    if (isYoutube(source))
        return Layout::youtube;
    if (isImage(source))
        return Layout::image;
    if (isWebsite(source))
        return Layout::web;
    if (isPdfFile(source))
        return Layout::pdf;
    return Layout::text;
}

SourceDetails::SourceDetails(SourceModel source, NotebookModel notebook, QMarginsF padding,
    OnTapSpeakers onTapSpeakers, OnDeleteImage onDeleteImage, double height, QWidget* parent)
    : QWidget(parent)
    , m_source(std::move(source))
    , m_notebook(std::move(notebook))
    , m_padding(padding)
    , m_onDeleteImage(std::move(onDeleteImage))
    , m_layout(layoutOf(m_source))
{
    // A height of zero or less means the caller sets none, and the surrounding layout decides.
    if (height > 0)
        setFixedHeight(qRound(height));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Audio and YouTube return early because their content scrolls by itself and would otherwise
    // sit inside a second scroll area. m_blocks stays empty for them, and only the audio view
    // receives onTapSpeakers.
    if (m_layout == Layout::audio) {
        m_content = new AudioContent(m_source, m_notebook, m_padding, std::move(onTapSpeakers), this);
        column->addWidget(m_content);
        return;
    }
    if (m_layout == Layout::youtube) {
        m_content = new YoutubeContent(m_source, m_padding, m_notebook, this);
        column->addWidget(m_content);
        return;
    }
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, qRound(16_h));
    // The build methods only fill m_blocks, so they must run before the loop that adds the blocks
    // to the page. The spacing depends on the layout: 20 for text and web, 24 for PDF and images.
    switch (m_layout) {
    case Layout::text:
        buildText();
        pageLayout->setSpacing(qRound(20_h));
        break;
    case Layout::web:
        buildWeb();
        pageLayout->setSpacing(qRound(20_h));
        break;
    case Layout::pdf:
        buildPdf();
        pageLayout->setSpacing(qRound(24_h));
        break;
    // Only the image layout can get here, since audio and YouTube have already returned.
    default:
        buildImage();
        pageLayout->setSpacing(qRound(24_h));
        break;
    }
    // The blocks were made without a parent; adding them to the page's layout gives them one.
    for (QWidget* block : std::as_const(m_blocks))
        pageLayout->addWidget(block);
    // Takes up the spare height, so short content stays at the top instead of being spread out.
    pageLayout->addStretch(1);
    scroll->setWidget(page);
    m_content = scroll;
    column->addWidget(scroll);
}

// Returns null when there is no snippet, unless always is set, in which case even an empty text
// gets its box. A caller that passes false must check the result.
QWidget* SourceDetails::snippet(bool always)
{
    const QString text = m_notebook.snippet.value_or(QString());
    if (text.isEmpty() && !always)
        return nullptr;
    QWidget* box = detailsColumn(nullptr, 0, m_padding);
    box->layout()->addWidget(SourceSnippet(true, text, std::nullopt, box));
    return box;
}

// Builds a heading with the text as a selectable markdown view below it. The untrusted flag is
// passed on to that view, which is how buildWeb marks a page's text.
QWidget* SourceDetails::section(QLatin1StringView titleKey, const QString& text, bool untrusted)
{
    QWidget* box = detailsColumn(nullptr, 12_h, m_padding);
    box->layout()->addWidget(SourceTitle(wTr(titleKey), box));
    box->layout()->addWidget(Services::get<ExportServices>().buildMarkdownView(
        { .text = text, .style = myTextTheme().mainbodyMedium, .selectable = true, .untrusted = untrusted }, box));
    return box;
}

void SourceDetails::buildText()
{
    // Skips the block when there is no snippet, because a null entry in m_blocks would reach the
    // page's layout.
    if (QWidget* block = snippet(false))
        m_blocks << block;
    QWidget* tags = detailsColumn(nullptr, 0, m_padding);
    tags->layout()->addWidget(new HashTags(true, m_notebook, tags));
    m_blocks << tags;
    // The section is added even when the source has no content, so the heading then stands over an
    // empty text.
    m_blocks << section(Msg::detailsSourceCopiedText, m_source.content.value_or(QString()), false);
}

void SourceDetails::buildWeb()
{
    // The address comes from remote_url here, whereas the YouTube views read url.
    const QString url = m_source.payload ? m_source.payload->remote_url.value_or(QString()) : QString();
    QWidget* link = detailsColumn(nullptr, 0, m_padding);
    link->layout()->addWidget(new LinkButton(url, true, std::nullopt, link));
    // The snippet can be appended without a check because always is true, so the result is never
    // null.
    m_blocks << link << snippet(true);
    QWidget* tags = detailsColumn(nullptr, 0, m_padding);
    tags->layout()->addWidget(new HashTags(true, m_notebook, tags));
    m_blocks << tags;
    // The page's text comes from outside: its HTML stays text.
    m_blocks << section(Msg::detailsSourceTranscript, m_source.content.value_or(QString()), true);
}

void SourceDetails::buildPdf()
{
    QWidget* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(qRound(16_w), 0, qRound(16_w), 0);
    rowLayout->setSpacing(qRound(10_w));
    // The stored thumbnail_url serves as the cache key, while the address to load comes from
    // getThumbnailUrl, so the cached cover does not hang on that address.
    const std::optional<QString> key = m_source.payload ? m_source.payload->thumbnail_url : std::nullopt;
    rowLayout->addWidget(new PdfFileImage(key, getThumbnailUrl(m_source), 44_w, row));
    QWidget* lines = detailsColumn(row, 2_h);
    WTextStyle titleStyle = myTextTheme().mainbodyMedium;
    titleStyle.color = myColorTheme().text.withOpacity(0.8);
    // The stored title wins, even an empty one; displayTitle fills in only when there is none.
    lines->layout()->addWidget(new WText(m_source.title.value_or(displayTitle(m_source)),
        { .style = titleStyle, .maxLines = 1, .overflow = WTextOverflow::ellipsis }, lines));
    m_infoLine = SourceDetailsRules::pdfInfoLine(m_source);
    WTextStyle infoStyle = myTextTheme().mainbodySmall;
    infoStyle.color = myColorTheme().text.withOpacity(0.4);
    lines->layout()->addWidget(new WText(m_infoLine, { .style = infoStyle, .maxLines = 1 }, lines));
    rowLayout->addWidget(lines, 1, Qt::AlignVCenter);
    m_blocks << row;

    // Snippet and tags share one block, which keeps them 12 apart instead of the 24 between
    // blocks.
    QWidget* rest = detailsColumn(nullptr, 12_h, m_padding);
    const QString text = m_notebook.snippet.value_or(QString());
    if (!text.isEmpty())
        rest->layout()->addWidget(SourceSnippet(true, text, std::nullopt, rest));
    rest->layout()->addWidget(new HashTags(true, m_notebook, rest));
    m_blocks << rest;
}

void SourceDetails::buildImage()
{
    QWidget* tags = detailsColumn(nullptr, 0, m_padding);
    tags->layout()->addWidget(new HashTags(true, m_notebook, tags));
    m_blocks << tags;
    const QPointer<SourceDetails> self(this);
    // Created without a parent and adopted by the box's layout below. Both callbacks go through
    // the QPointer, so a tap that arrives after the view is gone is dropped.
    m_grid = new SourceImageGrid(
        lazySourceImages(m_source),
        [self](int index, const QList<SourceImage>& images) {
            if (self)
                self->handleTapImage(index, images);
        },
        [self](const SourceImage& image, int index, const QList<SourceImage>& images) {
            if (self)
                spawn(self->handleDeleteImage(image, index, images), QStringLiteral("SourceDetails.deleteImage"));
        });
    QWidget* box = detailsColumn(nullptr, 0, m_padding);
    box->layout()->addWidget(m_grid);
    m_blocks << box;
}

void SourceDetails::handleTapImage(int index, const QList<SourceImage>& images)
{
    openImagePreview(m_source, index, images);
}

// Works from its arguments alone and keeps no pointer to a details view, so the preview and its
// deletions carry on after that view has closed.
void SourceDetails::openImagePreview(const SourceModel& source, int index, const QList<SourceImage>& images)
{
    QWidget* context = WKeys::instance().navigatorKey.currentWidget();
    if (!context)
        return;
    // Each deletion finds its image in the list as it stands after the ones before.
    auto current = std::make_shared<QList<SourceImage>>(images);
    auto onDelete = [current, source](const ImageItem& item) {
        // Positions shift with each deletion. With A, B and C, deleting A leaves B and C, so C is
        // then found at 1 and not at its first index 2.
        qsizetype found = -1;
        for (qsizetype i = 0; i < current->size() && found < 0; ++i) {
            // Compares the same display url that previewItems put into the item. If two images
            // share it, the first one is taken.
            if (SourceImageExtension::displayUrl(current->at(i)) == item.url)
                found = i;
        }
        // An image that is no longer in the list, such as one deleted a moment ago, is ignored.
        if (found < 0)
            return;
        // The index fits only the list before the removal, so that state is copied first and
        // passed along with it. The shared list is shortened at once, without waiting for the
        // spawned deletion to finish.
        const QList<SourceImage> before = *current;
        current->removeAt(found);
        spawn(SourceUtils::handleDeleteSourceImage(source, before.at(found), found, before),
            QStringLiteral("SourceDetails.previewDelete"));
    };
    spawn(ImagePreviewPage::open(context, SourceDetailsRules::previewItems(images), index, true, std::move(onDelete)),
        QStringLiteral("SourceDetails.preview"));
}

// The arguments are taken by value because the coroutine pauses at the question, and references
// from the tile's callback could be gone when it resumes.
QCoro::Task<void> SourceDetails::handleDeleteImage(SourceImage image, int index, QList<SourceImage> images)
{
    QWidget* context = WKeys::instance().navigatorKey.currentWidget();
    if (!context)
        co_return;
    const QPointer<SourceDetails> self(this);
    // Copied before the question opens, since the view may be destroyed while it waits for an
    // answer. After the co_await only locals and parameters are used.
    OnDeleteImage onDelete = m_onDeleteImage;
    QCoro::Task<bool> asking
        = ImagePreviewPage::askDeleteImage(context, Msg::widgetsSourceDetailsDeleteThisImageQuestionMask);
    const bool confirmed = co_await std::move(asking);
    // The index belongs to the list passed with it, as both come from the tile that was tapped.
    if (confirmed && onDelete)
        onDelete(image, index, images);
}
