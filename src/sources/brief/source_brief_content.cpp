/*
 * Builds the widgets that show a source in brief, either one source in full or several as a list
 * of rows. The single form picks a builder by source type; each builder stacks its parts in plain
 * columns, and most show a shorter form when the notebook has notes than when it has none. Parts
 * are made without a parent and get one when they join a column, so each must be added or
 * returned. Long transcripts are cut before layout, to spare shaping text that cannot be seen. The
 * list form pairs a small picture or painted symbol with one or two lines of text.
 */
#include "sources/brief/source_brief_content.h"

#include "data/catalog/app_message_keys.h"
#include "data/extensions/source_model_extension.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme.h"
#include "kit/theme/w_theme_context.h"
#include "kit/w_device_utils.h"
#include "kit/w_i18n.h"
#include "kit/w_string_utils.h"
#include "shell/services/export_services.h"
#include "shell/services/services.h"
#include "sources/brief/source_brief_rules.h"
#include "sources/card/source_card.h"
#include "sources/files/source_files.h"
#include "sources/model/note_source_model_extension.h"
#include "sources/model/source_display_values.h"
#include "sources/views/player_wrapper.h"
#include "sources/views/source_details.h"
#include "sources/views/source_views.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/controls/w_image.h"
#include "ui_kit/widgets/w_text.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

using namespace NoteSourceModelExtension;
using namespace SourceTraits;
using SourceBriefRules::isBlank;

namespace {

// A column has no margins of its own, so distances come from its gap alone. Nested columns are how
// the builders give groups of items different gaps.
QWidget* briefColumn(QWidget* parent, double gap)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(qRound(gap));
    return box;
}

// Ignores a null item, which lets callers pass an absent audio player without a test. The item
// gets the column as its parent, and with it its owner.
void briefAdd(QWidget* column, QWidget* item)
{
    if (!item)
        return;
    item->setParent(column);
    column->layout()->addWidget(item);
}

// A line limit brings an ellipsis; without one, text that does not fit is clipped.
WText* briefText(const QString& text, const WTextStyle& style, std::optional<int> maxLines = std::nullopt)
{
    return new WText(text,
        { .style = style, .maxLines = maxLines, .overflow = maxLines ? WTextOverflow::ellipsis : WTextOverflow::clip });
}

// The head of a transcript that the pane can show. The pane cuts its content to the window, so
// the rest of a long transcript would be shaped only to be hidden. Each line of a transcript
// takes at least one line on screen: the head keeps as many as the tallest screen holds; for a
// text of at most `maxLines` lines, cut with an ellipsis, one line more and a screen's width of
// characters after it (a character is at least a pixel wide), so that the cut line reads the same.
QString briefTranscriptHead(const QString& script, const WTextStyle& style, std::optional<int> maxLines = std::nullopt)
{
    // Width and height grow separately: a screen of 1080 by 1920 makes this 1920 by 1920. The
    // starting size also serves when there is no screen.
    QSize largest(1920, 1080);
    for (const QScreen* screen : QGuiApplication::screens())
        largest = largest.expandedTo(screen->geometry().size());
    const double fontLine = QFontMetricsF(style.toFont()).height();
    // The smaller of the two heights is used, so the line count errs towards too many. The floor
    // of 1 keeps the division below from running away on a tiny height.
    const double line = std::max(1.0, std::min(fontLine, style.lineHeightPixels().value_or(fontLine)));
    // A height of 1080 with lines of 20 gives 54 + 2 = 56 lines; a limit of 4 gives 5.
    const int lines = maxLines ? *maxLines + 1 : int(std::ceil(largest.height() / line)) + 2;
    const qsizetype chars = maxLines ? largest.width() : 0;
    qsizetype end = 0;
    for (int n = 0; n < lines; ++n) {
        // After each step this is the start of the next line. A failed search gives -1 + 1 = 0,
        // meaning the script has fewer line breaks than wanted and is returned whole.
        end = script.indexOf(QLatin1Char('\n'), end) + 1;
        if (end == 0)
            return script;
    }
    const qsizetype after = end;
    // Adds whole lines until enough characters follow the counted ones. Without a line limit the
    // amount is 0 and the loop does not run.
    while (end - after < chars) {
        end = script.indexOf(QLatin1Char('\n'), end) + 1;
        if (end == 0)
            return script;
    }
    // Drops the last line break: for "ab\ncd\nef" and two lines the position is 6, and the first 5
    // characters are "ab\ncd".
    return script.left(end - 1);
}

// Changes its own copy of the style. A style without a colour fades the theme's text colour.
WTextStyle briefFaded(WTextStyle style, double opacity)
{
    style.color = style.color.value_or(myColorTheme().text).withOpacity(opacity);
    return style;
}

bool briefHasTags(const NotebookModel& notebook)
{
    return !notebook.tag_list.value_or(QStringList()).isEmpty();
}

// The snippet (when not blank) and then the tags (when any), as separate items.
QList<QWidget*> briefSnippetAndTags(const SourceBriefContentInputs& in)
{
    // The widgets have no parent yet, so the caller must place each of them. An empty list is a
    // normal result.
    QList<QWidget*> items;
    if (!isBlank(in.notebook.snippet))
        items << SourceSnippet(false, *in.notebook.snippet, in.textStyle);
    if (briefHasTags(in.notebook))
        items << new HashTags(false, in.notebook);
    return items;
}

// With notes, the card is a preview of at most four lines and the tags. Without notes, it is the
// whole text, with the snippet and tags above it or, when there is no snippet, the tags below.
QWidget* briefTextContent(const SourceBriefContentInputs& in)
{
    const std::optional<QString>& snippet = in.notebook.snippet;
    if (!in.isNotesEmpty) {
        QWidget* column = briefColumn(nullptr, 4_h);
        const QString preview = SourceBriefRules::textPreview(snippet, in.source.content);
        if (!isBlank(preview))
            briefAdd(column, briefText(preview, in.textStyle, 4));
        if (briefHasTags(in.notebook))
            briefAdd(column, new HashTags(false, in.notebook));
        return column;
    }
    const bool blank = isBlank(snippet);
    QWidget* column = briefColumn(nullptr, snippet && !snippet->isEmpty() ? 10_h : 0);
    // Snippet and tags lead when there is a snippet. Otherwise they follow the body, and since the
    // snippet is then left out, just the tags can appear there.
    if (!blank)
        for (QWidget* item : briefSnippetAndTags(in))
            briefAdd(column, item);
    // Being a child of the column does not place it: its position comes from the later call that
    // adds it to the layout, after any snippet and tags.
    QWidget* body = briefColumn(column, 10_h);
    if (!blank)
        briefAdd(body, SourceTitle(wTr(Msg::detailsSourceCopiedText)));
    // Missing content is rendered as an empty text.
    briefAdd(body,
        Services::get<ExportServices>().buildMarkdownView(
            { .text = in.source.content.value_or(QString()), .style = in.textStyle, .selectable = false }, nullptr));
    column->layout()->addWidget(body);
    if (blank)
        for (QWidget* item : briefSnippetAndTags(in))
            briefAdd(column, item);
    return column;
}

// The link comes first in both forms. With notes, a short preview and the tags follow, closer
// together; without notes, the snippet, the tags and the page's text.
QWidget* briefWebContent(const SourceBriefContentInputs& in)
{
    // A missing payload or address gives an empty string, and the link button is still built.
    const QString url = in.source.payload ? in.source.payload->remote_url.value_or(QString()) : QString();
    auto* link = new LinkButton(url, true);
    if (!in.isNotesEmpty) {
        QWidget* column = briefColumn(nullptr, 8_h);
        briefAdd(column, link);
        QWidget* rest = briefColumn(column, 4_h);
        const QString preview = SourceBriefRules::textPreview(in.notebook.snippet, in.source.content);
        if (!isBlank(preview))
            briefAdd(rest, briefText(preview, in.textStyle, 4));
        if (briefHasTags(in.notebook))
            briefAdd(rest, new HashTags(false, in.notebook));
        column->layout()->addWidget(rest);
        return column;
    }
    QWidget* column = briefColumn(nullptr, 10_h);
    briefAdd(column, link);
    for (QWidget* item : briefSnippetAndTags(in))
        briefAdd(column, item);
    // The heading belongs to the text, so both are left out when the content is blank. The
    // markdown is turned into display text first.
    if (!isBlank(in.source.content)) {
        briefAdd(column, SourceTitle(wTr(Msg::detailsSourceCopiedText)));
        briefAdd(column, briefText(WStringUtils::markdownToDisplay(*in.source.content), in.textStyle));
    }
    return column;
}

// The same card with or without notes: cover, title and page count in a row, then snippet and
// tags.
QWidget* briefPdfContent(const SourceBriefContentInputs& in)
{
    const bool snippet = !isBlank(in.notebook.snippet);
    // The distance below the row is larger when a snippet follows than when tags do.
    QWidget* column = briefColumn(nullptr, snippet ? 28_h : 16_h);
    auto* row = new QWidget(column);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(qRound(10_w));
    const std::optional<QString> key = in.source.payload ? in.source.payload->thumbnail_url : std::nullopt;
    rowLayout->addWidget(new PdfFileImage(key, getThumbnailUrl(in.source), 44_w, row), 0, Qt::AlignVCenter);
    QWidget* lines = briefColumn(row, 2_h);
    WTextStyle titleStyle = briefFaded(in.textStyle, 1);
    titleStyle.fontSize = 14_sp;
    titleStyle.color = myColorTheme().text.withOpacity(0.8);
    briefAdd(lines, briefText(in.source.title.value_or(displayTitle(in.source)), titleStyle, 1));
    // The page line copies the title's style and then makes it smaller and paler. It is left out
    // when the page count is unknown.
    if (in.source.payload && in.source.payload->pdf_page) {
        WTextStyle pagesStyle = titleStyle;
        pagesStyle.fontSize = 13_sp;
        pagesStyle.color = myColorTheme().text.withOpacity(0.4);
        briefAdd(lines, briefText(wTrCount(Msg::pageSourceDetailsXPages, *in.source.payload->pdf_page), pagesStyle, 1));
    }
    // The text takes the width that the cover leaves.
    rowLayout->addWidget(lines, 1, Qt::AlignVCenter);
    column->layout()->addWidget(row);
    // The inner column is made only when it will hold something; an empty one would still add the
    // outer gap below the row.
    if (briefHasTags(in.notebook) || snippet) {
        QWidget* rest = briefColumn(column, 10_h);
        for (QWidget* item : briefSnippetAndTags(in))
            briefAdd(rest, item);
        column->layout()->addWidget(rest);
    }
    return column;
}

// The notebook's tags on one line that scrolls sideways, in place of the video's author.
QWidget* briefTagLine(const NotebookModel& notebook)
{
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither the viewport nor the line paints a background, so what lies behind the tags shows
    // through.
    scroll->viewport()->setAutoFillBackground(false);
    auto* line = new QWidget;
    line->setAutoFillBackground(false);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, qRound(16_w), 0);
    layout->setSpacing(qRound(10_w));
    // Taken from the same source of style as the tag widget, so that the tags match those on other
    // cards.
    const WTextStyle style = HashTagsLook::resolve(false, notebook).style;
    for (const QString& tag : notebook.tag_list.value_or(QStringList()))
        layout->addWidget(new WText(tag, { .style = style, .maxLines = 1, .softWrap = false }, line));
    // The line is stretched to the visible width, and this takes up the spare room so that a few
    // tags stay at the left.
    layout->addStretch(1);
    scroll->setWidget(line);
    scroll->setWidgetResizable(true);
    // Measured after the tags are in, because the height comes from their layout. A scroll area
    // does not shrink to its content by itself.
    scroll->setFixedHeight(line->sizeHint().height());
    return scroll;
}

// The "Transcript" heading and the transcript's head, under what `column` holds.
void briefAddTranscript(QWidget* column, const QString& transcript, const WTextStyle& style)
{
    QWidget* section = briefColumn(column, 10_h);
    briefAdd(section, SourceTitle(wTr(Msg::detailsSourceTranscript)));
    // No line limit is set, so the head is cut by the height of the tallest screen.
    briefAdd(section, briefText(briefTranscriptHead(transcript, style), style));
    column->layout()->addWidget(section);
}

// The video block comes first, with the tags in its subtitle place when there are any. The
// transcript is added just for a notebook without notes.
QWidget* briefYoutubeContent(const SourceBriefContentInputs& in)
{
    QWidget* column = briefColumn(nullptr, 14_h);
    SourceYoutubeUrl::SubtitleBuilder subtitle;
    if (briefHasTags(in.notebook)) {
        // The builder may run after the inputs are gone, so it captures its own copy of the
        // notebook.
        const NotebookModel notebook = in.notebook;
        subtitle = [notebook](const YoutubeDetailModel&) { return briefTagLine(notebook); };
    }
    briefAdd(column, new SourceYoutubeUrl(in.source, QMarginsF(), subtitle));
    if (in.isNotesEmpty) {
        // The script is read through a local copy, which leaves the inputs unchanged.
        SourceModel source = in.source;
        briefAddTranscript(column, lazyScript(source), in.textStyle);
    }
    return column;
}

// One picture tile: the image under a light foot shade; a tap opens the preview there.
QWidget* briefImageTile(const SourceImage& image, double height, std::function<void()> onTap, QWidget* parent)
{
    auto* tile = new SourceTapArea(std::move(onTap), parent);
    auto* layout = new QVBoxLayout(tile);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SCImage(SourceImageExtension::displayUrl(image),
        { .cacheKey = image.url.value_or(QString()),
            .fallbackUrl = SourceImageExtension::fallbackUrl(image),
            .height = height,
            .mask = true },
        tile));
    // The width may grow and, with a minimum of 0, also shrink, so the row's weights decide it.
    // The height stays that of the picture.
    tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    tile->setMinimumWidth(0);
    return tile;
}

// Without images a single line of text stands for the whole card, and snippet and tags are left
// out.
QWidget* briefImageContent(const SourceBriefContentInputs& in)
{
    const QList<SourceImage> images = lazySourceImages(in.source);
    if (images.isEmpty())
        return briefText(wTr(Msg::widgetsTNotebookCardNoImageFound), myTheme().cardTheme().contentStyle);
    QWidget* column = briefColumn(nullptr, 8_h);
    auto* row = new QWidget(column);
    row->setObjectName(QStringLiteral("briefTiles"));
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(qRound(10_w));
    const int shown = SourceBriefRules::shownImageCount(images.size());
    // One weight is read for each shown tile, so this list must be at least as long as the shown
    // count.
    const QList<int> weights = SourceBriefRules::tileWeights(shown);
    const std::optional<QString> overflow = SourceBriefRules::overflowLabel(images.size());
    // The pictures' own height (as SCImage sizes itself); the tiles share the width.
    const double tileHeight = WDeviceUtils::isTablet() ? 144_w : 96_w;
    for (int i = 0; i < shown; ++i) {
        QWidget* tile = nullptr;
        // The overflow label goes on the third tile, which then becomes a "more" cell without a
        // tap handler from here. With no label, or fewer than three tiles, the tiles are plain
        // pictures.
        if (i == 2 && overflow) {
            tile = new SourceCardMoreCell(images.at(i), *overflow, QSizeF(tileHeight, tileHeight),
                { 5, myTextTheme().headingSmallHighlight(), myTextTheme().buttonMediumHighlight(), false }, row);
            tile->setMinimumWidth(0);
        } else {
            // Handler, index and list are copied into the tap, which can come long after the
            // inputs are gone. The whole list is passed, so the preview can also reach images
            // without a tile.
            const auto onTapImage = in.onTapImage;
            tile = briefImageTile(
                images.at(i), tileHeight,
                [onTapImage, i, images] {
                    if (onTapImage)
                        onTapImage(i, images);
                },
                row);
        }
        // The weight is the layout's stretch factor: weights of 2 and 1 would split the free width
        // two to one.
        rowLayout->addWidget(tile, weights.at(i));
    }
    column->layout()->addWidget(row);
    for (QWidget* item : briefSnippetAndTags(in))
        briefAdd(column, item);
    return column;
}

// Returns null when there is neither a file on disk nor a public address, as there would be
// nothing to play. Callers must allow for that.
QWidget* briefAudioPlayer(const SourceBriefContentInputs& in)
{
    const bool local = QFileInfo::exists(getLocalAudioPath(in.source));
    if (!local && !getPublicUrl(in.source, false))
        return nullptr;
    return new PlayerWrapper(in.source, in.player, std::nullopt, QMarginsF());
}

// Tests the states in order: failed transcription, transcription running, no notes, then the short
// preview. The player is made once at the top, and each branch places it or returns it.
QWidget* briefAudioContent(const SourceBriefContentInputs& in)
{
    QWidget* player = briefAudioPlayer(in);
    // Comes first so that a failure is shown whether or not there are notes. Snippet, tags and
    // transcript are left out.
    if (uploadedAudioTranscribeStat(in.source) == WStat::error) {
        QWidget* column = briefColumn(nullptr, 8_h);
        briefAdd(column, player);
        // Any missing step on the way to the server's message gives no value, and the general
        // error text takes its place.
        const std::optional<QString> message = in.source.payload && in.source.payload->transcribe
            ? in.source.payload->transcribe->error_message
            : std::nullopt;
        WTextStyle style = in.textStyle;
        style.color = WColors::systemRed;
        briefAdd(column,
            briefText(wTr(Msg::detailsSourceTranscribeError,
                          { { QStringLiteral("error"), message.value_or(wTr(Msg::messageTmpError)) } }),
                style));
        return column;
    }
    // The copy is what the script is read from; the inputs stay as they were passed.
    SourceModel source = in.source;
    const QString transcript = lazyScript(source);
    if (isTranscribing(in.source)) {
        // The lines heard while recording stay until the server's transcript takes their place.
        if (isBlank(transcript))
            return player ? player : briefColumn(nullptr, 0);
        QWidget* column = briefColumn(nullptr, 10_h);
        briefAdd(column, player);
        briefAddTranscript(column, transcript, in.textStyle);
        return column;
    }
    if (in.isNotesEmpty) {
        QWidget* column = briefColumn(nullptr, 10_h);
        briefAdd(column, player);
        for (QWidget* item : briefSnippetAndTags(in))
            briefAdd(column, item);
        // Three outcomes: a transcript is shown under its heading, an empty one gives a faded
        // note, and one that is blank but not empty gives neither.
        if (!isBlank(transcript)) {
            briefAddTranscript(column, transcript, in.textStyle);
        } else if (transcript.isEmpty()) {
            briefAdd(column, briefText(wTr(Msg::detailsSourceNoTranscriptYet), briefFaded(in.textStyle, 0.5)));
        }
        return column;
    }
    // The snippet and the transcript go in together, and the result tells which text to show,
    // whether it is dimmed and whether a note must replace it.
    const SourceBriefRules::AudioPreview preview = SourceBriefRules::audioPreview(in.notebook.snippet, transcript);
    QWidget* column = briefColumn(nullptr, 8_h);
    briefAdd(column, player);
    QWidget* rest = briefColumn(column, 4_h);
    const QString text = preview.noTranscript ? wTr(Msg::detailsSourceNoTranscriptYet) : preview.text;
    // A dimmed text is shown faded and without a line limit. The other is cut to four lines, and
    // its head keeps at least a fifth line when there is one, so that the ellipsis still appears.
    briefAdd(rest,
        preview.dimmed ? briefText(text, briefFaded(in.textStyle, 0.5))
                       : briefText(briefTranscriptHead(text, in.textStyle, 4), in.textStyle, 4));
    if (briefHasTags(in.notebook))
        briefAdd(rest, new HashTags(false, in.notebook));
    column->layout()->addWidget(rest);
    return column;
}

// --- The multiple-source card's rows

// A painted symbol in a rounded box: play, globe, quotation marks or a picture frame.
class SourceBriefRowIcon : public QWidget {
public:
    SourceBriefRowIcon(SourceBriefRules::SourceRow::Visual visual, QWidget* parent)
        : QWidget(parent)
        , m_visual(visual)
    {
        // Matches the size of the row's pictures, so the texts of all rows begin at the same
        // place.
        setFixedSize(qRound(32_w), qRound(32_w));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        using Visual = SourceBriefRules::SourceRow::Visual;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 4, 4);
        painter.fillPath(box, myColorTheme().neutral8.toQColor());
        const QColor ink = myColorTheme().text.withOpacity(0.7).toQColor();
        // Leaves 6 pixels on each side: a box of 32 keeps 20 for the symbol.
        const QRectF glyph = QRectF(rect()).adjusted(6, 6, -6, -6);
        const QPointF c = glyph.center();
        // Half the symbol's size, capped by a scaled 20. A symbol 20 wide gives 10, and the shapes
        // below are fractions of it.
        const double r = std::min(glyph.width(), 20_w) / 2;
        painter.setPen(QPen(ink, 1.4));
        painter.setBrush(Qt::NoBrush);
        switch (m_visual) {
        case Visual::play: {
            QPainterPath triangle;
            // The tip reaches further from the centre than the left edge does. For a radius of 10
            // the triangle runs from 6 left to 8 right and 8 up and down.
            triangle.moveTo(c.x() - r * 0.6, c.y() - r * 0.8);
            triangle.lineTo(c.x() + r * 0.8, c.y());
            triangle.lineTo(c.x() - r * 0.6, c.y() + r * 0.8);
            triangle.closeSubpath();
            painter.fillPath(triangle, ink);
            break;
        }
        case Visual::globe:
            // The outer circle, a narrow ellipse as a meridian and a line as the equator make the
            // globe.
            painter.drawEllipse(c, r, r);
            painter.drawEllipse(c, r * 0.45, r);
            painter.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
            break;
        case Visual::imageMissing:
            // A frame four wide to three high: a radius of 10 gives 20 by 15. The small circle
            // sits up and left of the centre.
            painter.drawRoundedRect(QRectF(c.x() - r, c.y() - r * 0.75, 2 * r, 1.5 * r), 2, 2);
            painter.drawEllipse(QPointF(c.x() - r * 0.35, c.y() - r * 0.2), r * 0.18, r * 0.18);
            break;
        // Each visual not named above ends as a quotation mark.
        default: {
            QFont font = painter.font();
            font.setPixelSize(qRound(r * 2.2));
            font.setBold(true);
            painter.setFont(font);
            // The mark sits high in its line of text, so the area is moved down by about a third
            // of the radius to make it look centred.
            painter.drawText(glyph.translated(0, r * 0.35), Qt::AlignCenter, QStringLiteral("\u201C"));
            break;
        }
        }
    }

private:
    SourceBriefRules::SourceRow::Visual m_visual;
};

// Rows with a picture load it, a PDF without a cover gets the default one, and the remaining
// visuals are painted symbols.
QWidget* briefRowVisual(const SourceBriefRules::SourceRow& row, QWidget* parent)
{
    using Visual = SourceBriefRules::SourceRow::Visual;
    switch (row.visual) {
    case Visual::pdfCover:
    case Visual::image:
    case Visual::videoThumb:
        // An empty cache key is replaced by the picture's address, so that different pictures do
        // not share the empty key.
        return new SCImage(row.picture,
            { .cacheKey = row.cacheKey.isEmpty() ? std::optional<QString>(row.picture) : row.cacheKey,
                .width = 32_w,
                .height = 32_w },
            parent);
    case Visual::pdfDefault:
        return new PdfFileImage(std::nullopt, std::nullopt, 32_w, parent);
    default:
        return new SourceBriefRowIcon(row.visual, parent);
    }
}

QWidget* briefSourceRow(const SourceModel& source, QWidget* parent)
{
    const SourceBriefRules::SourceRow row = SourceBriefRules::sourceRow(source);
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("briefSourceRow"));
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, qRound(12_h));
    layout->setSpacing(qRound(12_w));
    layout->addWidget(briefRowVisual(row, box), 0, Qt::AlignVCenter);
    // This paler style serves the second line and also a row's single text.
    WTextStyle second = myTextTheme().titleSmallMedium();
    second.color = second.color.value_or(myColorTheme().text).withOpacity(0.4);
    QWidget* texts = briefColumn(box, 2_h);
    texts->setMinimumHeight(qRound(37_h));
    // Together with the stretch after the texts, this centres them vertically when they are lower
    // than the minimum height.
    static_cast<QVBoxLayout*>(texts->layout())->addStretch(1);
    // A single text may run to two lines. Otherwise each text gets one line, and an empty second
    // one is left out so that the first stays centred.
    if (row.singleText) {
        briefAdd(texts, briefText(row.line1, second, 2));
    } else {
        WTextStyle first = myTextTheme().defaultRegularBody();
        first.color = myColorTheme().text;
        briefAdd(texts, briefText(row.line1, first, 1));
        if (!row.line2.isEmpty())
            briefAdd(texts, briefText(row.line2, second, 1));
    }
    static_cast<QVBoxLayout*>(texts->layout())->addStretch(1);
    layout->addWidget(texts, 1);
    return box;
}

// The full-width line between rows.
class SourceBriefDivider : public QWidget {
public:
    explicit SourceBriefDivider(QWidget* parent)
        : QWidget(parent)
    {
        // One pixel for the line and the rest as space below it. The row above has the same amount
        // as its bottom margin, so the line stands midway between two rows.
        setFixedHeight(1 + qRound(12_h));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, width(), 1), myColorTheme().text.withOpacity(0.1).toQColor());
    }
};

} // namespace

// The first matching type wins, and a source that matches none is treated as text. Each builder
// returns a widget, so the parent can be set without a null test.
QWidget* buildSourceBriefContent(const SourceBriefContentInputs& inputs, QWidget* parent)
{
    QWidget* content = nullptr;
    if (isAudio(inputs.source))
        content = briefAudioContent(inputs);
    else if (isYoutube(inputs.source))
        content = briefYoutubeContent(inputs);
    else if (isImage(inputs.source))
        content = briefImageContent(inputs);
    else if (isWebsite(inputs.source))
        content = briefWebContent(inputs);
    else if (isPdfFile(inputs.source))
        content = briefPdfContent(inputs);
    else
        content = briefTextContent(inputs);
    content->setParent(parent);
    return content;
}

QWidget* buildSourceBriefList(const QList<SourceModel>& sources, QWidget* parent)
{
    QWidget* column = briefColumn(parent, 0);
    column->setObjectName(QStringLiteral("briefSourceList"));
    for (qsizetype i = 0; i < sources.size(); ++i) {
        // Dividers go between rows and not around them: three sources give two, one source gives
        // none. An empty list returns an empty column.
        if (i > 0)
            column->layout()->addWidget(new SourceBriefDivider(column));
        column->layout()->addWidget(briefSourceRow(sources.at(i), column));
    }
    return column;
}
