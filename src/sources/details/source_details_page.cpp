/*
 * Shows a notebook's sources in full: a single one in a SourceDetails view, several as a lazily
 * built list of collapsible tiles. Nearly all state is derived in rebuild, which runs at
 * construction and whenever the source store or the stored notebook changes, and which replaces
 * the whole frame instead of patching it. What outlasts a rebuild of the list is m_closedTiles,
 * the keys of tiles the user has closed. Menu and share choices go out through m_onAction, while
 * renaming a speaker and deleting an image go to SourceUtils.
 */
#include "sources/details/source_details_page.h"

#include "data/catalog/app_message_keys.h"
#include "data/config/config_provider_extension.h"
#include "data/extensions/source_model_extension.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_route.h"
#include "kit/w_i18n.h"
#include "kit/w_keys.h"
#include "recording/views/realtime_transcript.h"
#include "shell/layout/page_layout.h"
#include "shell/services/export_services.h"
#include "shell/services/notebook_services.h"
#include "sources/details/image_preview_page.h"
#include "sources/details/share_sheet.h"
#include "sources/files/source_files.h"
#include "sources/model/note_source_model_extension.h"
#include "sources/model/source_display_values.h"
#include "sources/store/source_provider.h"
#include "sources/views/player_wrapper.h"
#include "sources/views/source_details.h"
#include "sources/wizard/source_utils.h"
#include "ui_kit/controls/animated_views.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/controls/w_popup_menu.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/scroll/w_masonry_grid_view.h"
#include "ui_kit/sheets/rename_sheet.h"
#include "ui_kit/tiles/t_chips.h"
#include "ui_kit/widgets/w_text.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace NoteSourceModelExtension;
using namespace SourceTraits;

namespace {

// The text form of the id serves both as the key for the store lookup and as the entry in
// m_closedTiles, so the two must stay the same; a source without an id gets "0".
QString detailsPageKey(const SourceModel& source)
{
    return QString::number(source.id.value_or(0));
}

// The tile header's chevron, turned with the tile (0 closed to 0.5 open) at 20 % opacity.
class DetailsPageChevron : public QWidget {
public:
    explicit DetailsPageChevron(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(QSize(qRound(24_w), qRound(24_w)));
    }
    void setTurns(double turns)
    {
        m_turns = turns;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(0.2);
        // The origin is moved to the centre for the turn and back again, so the chevron spins in
        // place; without this it would swing around the top left corner.
        painter.translate(width() / 2.0, height() / 2.0);
        // Turns are whole circles: an open tile at 0.5 gives 180 degrees, so the chevron that
        // points down when closed points up.
        painter.rotate(m_turns * 360);
        painter.translate(-width() / 2.0, -height() / 2.0);
        QPen pen(myColorTheme().text.toQColor(), 2);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        const double w = width();
        // The points are fractions of the width, which equals the height: at 24 pixels they are
        // (7.2, 9.6), (12, 14.4) and (16.8, 9.6).
        painter.drawPolyline(QPolygonF({ QPointF(w * 0.3, w * 0.4), QPointF(w * 0.5, w * 0.6), QPointF(w * 0.7, w * 0.4) }));
    }

private:
    double m_turns = 0;
};

// The header of a tile: a tap anywhere toggles it.
class DetailsPageHeader : public QWidget {
public:
    DetailsPageHeader(const QString& title, MyExpansionTile* tile, std::function<void()> toggle)
        : m_toggle(std::move(toggle))
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        auto* row = new QHBoxLayout;
        WTextStyle style = myTextTheme().titleMedium;
        style.fontSize = 19_sp;
        style.color = myColorTheme().text;
        row->addWidget(new WText(title, { .style = style, .maxLines = 1, .overflow = WTextOverflow::ellipsis }, this), 1);
        m_chevron = new DetailsPageChevron(this);
        row->addWidget(m_chevron);
        column->addLayout(row);
        m_gap = new QWidget(this);
        column->addWidget(m_gap);
        setCursor(Qt::PointingHandCursor);
        // This sets the chevron and the gap for the tile's present state, so the header is right
        // before the first turnsChanged arrives.
        update(tile->iconTurns());
        QObject::connect(tile, &MyExpansionTile::turnsChanged, this, [this](double turns) { update(turns); });
    }
    // Follows the tile's turning, step by step during its animation. The name hides
    // QWidget::update() within this class, so a plain repaint of the header would need the
    // qualified call.
    void update(double turns)
    {
        m_chevron->setTurns(turns);
        // The gap under the title shrinks as the tile opens: 32 * 0.5 = 16 when closed, 8 at a
        // quarter turn and 0 when open, before screen scaling.
        m_gap->setFixedHeight(qRound(32_h * std::abs(turns - 0.5)));
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && m_toggle)
            m_toggle();
    }

private:
    std::function<void()> m_toggle;
    DetailsPageChevron* m_chevron = nullptr;
    QWidget* m_gap = nullptr;
};

// Every segment as a plain row: no play mark, no highlight, no taps, labels whenever set.
RealtimeTranscript* detailsPageRows(const SourceModel& source, QWidget* parent)
{
    RealtimeTranscript::Options options;
    options.gap = 20;
    options.reverse = false;
    options.showPlayIcon = false;
    options.showSpeaker = true;
    options.scrollable = false;
    return new RealtimeTranscript(lazyAudioTranscripts(source), std::move(options), parent);
}

QWidget* detailsPageMarkdown(const QString& text, bool untrusted, QWidget* parent)
{
    return Services::get<ExportServices>().buildMarkdownView(
        { .text = text, .style = myTextTheme().mainbodyMedium, .selectable = true, .untrusted = untrusted }, parent);
}

} // namespace

SourceDetailsPage::SourceDetailsPage(SourceModel source, NotebookModel notebook, OnAction onAction, QWidget* parent)
    : QWidget(parent)
    , m_source(std::move(source))
    , m_notebook(std::move(notebook))
    , m_onAction(std::move(onAction))
{
    // The layout has to exist before the rebuild at the end of the constructor, which puts the
    // frame into it.
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    if (SourceProvider* store = WKeys::instance().holder<SourceProvider>())
        connect(store, &SourceProvider::changed, this, &SourceDetailsPage::rebuild);
    // A tag or a title saved meanwhile (the hashtag page opens over this one) shows at once.
    connect(&Services::get<NotebookServices>(), &NotebookServices::changed, this, [this] {
        const std::optional<NotebookModel> stored = Services::get<NotebookServices>().getBySource(m_source);
        // The service signals every change it makes, so the notebook is compared first; a rebuild
        // for an unrelated change would throw away the view and its scroll position for nothing.
        if (stored && *stored != m_notebook) {
            m_notebook = *stored;
            rebuild();
        }
    });
    rebuild();
}

QString SourceDetailsPage::title() const
{
    return Services::get<NotebookServices>().displayTitle(m_notebook);
}

// Derives the page again from the store and the notebook. The order matters: m_current and
// m_sources are read first, since the title, the menu and the body depend on them, and the old
// frame goes last, once its replacement exists.
void SourceDetailsPage::rebuild()
{
    SourceProvider* store = WKeys::instance().holder<SourceProvider>();
    // The source given at construction is the fallback when there is no store or it no longer
    // holds the key; m_source itself is left unchanged, so its key stays good for the next lookup.
    m_current = m_source;
    m_sources.clear();
    if (store) {
        if (std::optional<SourceModel> fresh = store->getItemByKey(detailsPageKey(m_source)))
            m_current = *fresh;
        m_sources = store->getSourcesByNotebook(m_notebook);
    }
    const qsizetype count = m_sources.size();
    // Up to three sources keep the notebook's title and get a menu for m_current; from four on the
    // page has the general title and no menu. The limit here and the one for m_tailing below have
    // to change together.
    m_shownTitle = count < 4 ? title() : wTr(Msg::pageSourceDetailsAllSources);
    m_tiles.clear();
    m_tileTitles.clear();
    // Raising the serial makes the builder of the previous list return nothing, even when the new
    // body is a single view and buildList does not run.
    ++m_listSerial;
    m_single = nullptr;
    m_menuIds.clear();
    m_menuTitles.clear();
    m_tailing = count <= 3 ? buildTailing(m_current) : nullptr;

    QWidget* body = nullptr;
    if (count > 1) {
        body = buildList();
    } else {
        // Closed tiles are forgotten once the list is gone, so if the notebook grows to several
        // sources again, all of its tiles start open.
        m_closedTiles.clear();
        const QPointer<SourceDetailsPage> self(this);
        m_single = new SourceDetails(
            m_current, m_notebook, QMarginsF(),
            [self](const QString& name, int index, const QStringList& names) {
                if (self)
                    spawn(self->handleTapSpeaker(name, index, names), QStringLiteral("SourceDetailsPage.speaker"));
            },
            [self](const SourceImage& image, int index, const QList<SourceImage>& images) {
                if (self)
                    self->handleDeleteImage(image, index, images);
            },
            0);
        body = m_single;
    }
    PageLayout* old = m_frame;
    m_frame = new PageLayout(
        { .title = m_shownTitle, .suffix = m_tailing, .body = body, .alignBodyWithTitle = true }, this);
    if (old) {
        // replaceWidget hands back the old layout item, which the caller owns, and leaves the old
        // widget alone; that is why the item is deleted here and the frame separately below.
        delete m_layout->replaceWidget(old, m_frame);
        old->hide();
        // The deletion waits for the event loop, so code of the old frame that is still running,
        // such as a handler that led to this rebuild, can finish first. Hiding it keeps it from
        // showing until then.
        old->deleteLater();
    } else {
        m_layout->addWidget(m_frame);
    }
}

// Makes the control at the title's right: for audio and video links a button that opens the share
// sheet, for other kinds a popup menu. With the button, m_menuIds and m_menuTitles stay empty, as
// rebuild cleared them.
QWidget* SourceDetailsPage::buildTailing(const SourceModel& source)
{
    const QPointer<SourceDetailsPage> self(this);
    if (isAudio(source) || isYoutube(source)) {
        return new WIconButtonContainer(new WIcon(QStringLiteral("ellipsis.circle"), 22_w, myColorTheme().text),
            [self] {
                if (self)
                    spawn(self->openShareSheet(), QStringLiteral("SourceDetailsPage.share"));
            });
    }
    QList<WPopupMenuItem> items;
    if (editable(source))
        items.append(WPopupMenuItem::make(QStringLiteral("edit"), wTr(Msg::commonEdit), QStringLiteral("pencil")));
    if (isImage(source)) {
        const QMap<QString, QString> args { { QStringLiteral("x"), QString::number(lazySourceImages(source).size()) },
            { QStringLiteral("y"), QString::number(ConfigProviderExtension::inForce().sourceMaxImage()) } };
        items.append(WPopupMenuItem::make(
            QStringLiteral("add"), wTr(Msg::pageSourceDetailsAddImageXY, args), QStringLiteral("plus")));
    }
    if (copyable(source))
        items.append(WPopupMenuItem::make(
            QStringLiteral("copy"), wTr(Msg::detailsNotebookCopyText), QStringLiteral("square.on.square")));
    // Sharing is the one entry added without a condition, so the popup menu is never empty.
    items.append(WPopupMenuItem::make(QStringLiteral("share"),
        wTr(isImage(source) ? Msg::detailsNotebookShareImage : Msg::detailsNotebookShareText),
        QStringLiteral("square.and.arrow.up")));
    // The ids and titles are recorded in menu order, so an index means the same entry in both
    // lists. They are appended, which relies on rebuild having cleared them.
    for (const WPopupMenuItem& item : std::as_const(items)) {
        m_menuIds << item.id;
        m_menuTitles << item.title;
    }
    return new TPopupMenu({ .items = items, .onChanged = [self](const QString& id) {
                               if (!self || !self->m_onAction)
                                   return;
                               // The menu yields just an id; it is wrapped in the record the share
                               // sheet also reports, so m_onAction handles both in one form.
                               TranscriptSheetResult choice;
                               choice.id = id;
                               self->m_onAction(choice);
                           } });
}

QCoro::Task<void> SourceDetailsPage::openShareSheet()
{
    const QPointer<SourceDetailsPage> self(this);
    auto* sheet = new ShareSheet(
        [self](const TranscriptSheetResult& choice) {
            // The sheet can outlive the page, so the page is tested before its callback is used.
            if (self && self->m_onAction)
                self->m_onAction(choice);
        },
        m_current);
    WNavigatorUtils::SheetOptions options;
    options.barrierColor = myColorTheme().shareSheetBarrierColor().toQColor();
    co_await WNavigatorUtils::showModalBottomSheet(this, sheet, options); // nothing of the page is used after
}

// Returns the tiles that exist at the moment, in source order but without gaps, so a position here
// need not be a source's index: with ten sources and just the third and fourth built, the result
// holds two tiles, and its first belongs to index 2.
QList<MyExpansionTile*> SourceDetailsPage::tiles() const
{
    QList<MyExpansionTile*> built;
    for (const QPointer<MyExpansionTile>& tile : m_tiles)
        if (tile)
            built.append(tile);
    return built;
}

QWidget* SourceDetailsPage::buildList()
{
    for (const SourceModel& source : std::as_const(m_sources))
        m_tileTitles << source.title.value_or(wTr(Msg::commonUntitled));
    // One empty slot per source is made up front, so buildListEntry can store a tile at its index
    // in whatever order the entries are built.
    m_tiles = QList<QPointer<MyExpansionTile>>(m_sources.size());
    // A notebook may hold any number of sources, each shown in full: only the tiles near the
    // viewport are built. The list lies on the page's own background.
    const QPointer<SourceDetailsPage> self(this);
    // The builder works on its own copy, because m_sources may be replaced while the old list
    // still exists and its indices would then point at other sources.
    const QList<SourceModel> sources = m_sources;
    const quint64 serial = ++m_listSerial;
    auto* list = new WMasonryGridView(1,
        [self, sources, serial](int index) -> QWidget* {
            // A list the page has replaced builds nothing more.
            if (!self || self->m_listSerial != serial)
                return nullptr;
            return self->buildListEntry(sources.at(index), index);
        },
        int(sources.size()), { .gap = 0, .padding = QMarginsF(0, 0, 0, qRound(64_h)) });
    // The scroll area turned its content's fill on, in the application palette's colour, which
    // is not the theme's.
    list->content()->setAutoFillBackground(false);
    return list;
}

// Builds one row of the list when the grid asks for it: a divider, except above the first, and the
// tile with its header and body. It reads m_tileTitles and writes m_tiles by index, so it must be
// called for the current list, which the serial check in buildList ensures.
QWidget* SourceDetailsPage::buildListEntry(const SourceModel& source, int index)
{
    auto* entry = new QWidget;
    auto* column = new QVBoxLayout(entry);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (index > 0) {
        column->addSpacing(qRound(32_h));
        column->addWidget(new TDivider(std::nullopt, 1, entry));
        column->addSpacing(qRound(32_h));
    }
    const QString title = m_tileTitles.value(index);
    auto* body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, qRound(24_h), 0, 0);
    bodyLayout->addWidget(buildTileBody(source));
    const QString key = detailsPageKey(source);
    const QPointer<SourceDetailsPage> self(this);
    auto* tile = new MyExpansionTile(
        [title](MyExpansionTile* tile, bool, std::function<void()> toggle) -> QWidget* {
            // The header gets the toggle from the tile and follows its turns, so the tile alone
            // holds the open state.
            return new DetailsPageHeader(title, tile, std::move(toggle));
        },
        body, !m_closedTiles.contains(key),
        [self, key](bool open) {
            if (!self)
                return;
            if (open)
                self->m_closedTiles.remove(key);
            else
                self->m_closedTiles.insert(key);
        },
        entry);
    m_tiles[index] = tile;
    column->addWidget(tile);
    return entry;
}

// Fills a tile according to the kind of source. The first matching test decides, and whatever
// matches none of them is shown as its text content.
QWidget* SourceDetailsPage::buildTileBody(const SourceModel& source)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(qRound(24_h));
    const QPointer<SourceDetailsPage> self(this);
    if (isAudio(source)) {
        const QString local = getLocalAudioPath(source);
        // The player needs something to play: a local file that really exists, or else a public
        // address. A recorded path whose file is gone does not count, so the address is then
        // tried.
        if ((!local.isEmpty() && QFileInfo(local).isFile()) || getPublicUrl(source, false))
            column->addWidget(new PlayerWrapper(source, nullptr, std::nullopt, {}, box));
        // The heading goes with its rows: audio without a transcript shows neither.
        if (!lazyAudioTranscripts(source).isEmpty()) {
            auto* part = new QWidget(box);
            auto* partLayout = new QVBoxLayout(part);
            partLayout->setContentsMargins(0, 0, 0, 0);
            partLayout->setSpacing(qRound(12_h));
            WTextStyle heading = myTextTheme().titleMedium;
            heading.fontSize = 18_sp;
            heading.color = myColorTheme().primary;
            partLayout->addWidget(new WText(wTr(Msg::detailsSourceTranscript), { .style = heading }, part));
            partLayout->addWidget(detailsPageRows(source, part));
            column->addWidget(part);
        }
    } else if (isYoutube(source)) {
        column->addWidget(new SourceYoutubeUrl(source, QMarginsF(), {}, std::nullopt, box));
        column->addWidget(detailsPageRows(source, box));
    } else if (isImage(source)) {
        column->addWidget(new SourceImageGrid(
            lazySourceImages(source),
            [self](int index, const QList<SourceImage>& images) {
                if (self)
                    self->handleTapImage(index, images);
            },
            [self, source](const SourceImage& image, int index, const QList<SourceImage>& images) {
                if (self)
                    self->handleDeleteImage(image, index, images, source);
            },
            box));
    } else if (isWebsite(source)) {
        column->setSpacing(qRound(20_h));
        // A source without a payload or address gives an empty text, so the link button is made in
        // either case.
        const QString url = source.payload ? source.payload->remote_url.value_or(QString()) : QString();
        column->addWidget(new LinkButton(url, true, std::nullopt, box));
        // Text taken from a web page is rendered with the untrusted flag set; the plain text
        // branch at the end leaves it off.
        column->addWidget(detailsPageMarkdown(source.content.value_or(QString()), true, box));
    } else if (isPdfFile(source)) {
        auto* row = new QWidget(box);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(qRound(10_w));
        const std::optional<QString> key = source.payload ? source.payload->thumbnail_url : std::nullopt;
        rowLayout->addWidget(new PdfFileImage(key, getThumbnailUrl(source), 44_w, row));
        auto* lines = new QWidget(row);
        auto* linesLayout = new QVBoxLayout(lines);
        linesLayout->setContentsMargins(0, 0, 0, 0);
        linesLayout->setSpacing(qRound(2_h));
        WTextStyle titleStyle = myTextTheme().mainbodyMedium;
        titleStyle.fontSize = 14_sp;
        titleStyle.color = myColorTheme().text.withOpacity(0.8);
        linesLayout->addWidget(new WText(source.title.value_or(displayTitle(source)),
            { .style = titleStyle, .maxLines = 1, .overflow = WTextOverflow::ellipsis }, lines));
        WTextStyle infoStyle = myTextTheme().mainbodySmall;
        infoStyle.fontSize = 13_sp;
        infoStyle.color = myColorTheme().text.withOpacity(0.4);
        linesLayout->addWidget(new WText(SourceDetailsRules::pdfInfoLine(source), { .style = infoStyle }, lines));
        // The stretch gives the lines all the width left beside the thumbnail, and the title is
        // cut with an ellipsis where that is not enough.
        rowLayout->addWidget(lines, 1, Qt::AlignVCenter);
        column->addWidget(row);
    } else {
        column->addWidget(detailsPageMarkdown(source.content.value_or(QString()), false, box));
    }
    return box;
}

// Asks for a new speaker name in a sheet and closes it once the renaming is done. The parameters
// are taken by value because the coroutine keeps running after the caller's strings may be gone.
QCoro::Task<void> SourceDetailsPage::handleTapSpeaker(QString name, int index, QStringList names)
{
    Q_UNUSED(index);
    Q_UNUSED(names);
    // The source is fixed at the moment of the tap, so a rebuild while the sheet is open does not
    // change which one is renamed.
    const SourceModel source = m_current;
    // The submit callback must close the sheet, but it is made before the sheet exists. Both share
    // this holder, which is filled right after construction; its guarded pointer turns null if the
    // sheet is destroyed first.
    auto holder = std::make_shared<QPointer<RenameSheet>>();
    auto* sheet
        = new RenameSheet({ .title = wTr(Msg::pageSourceDetailsSpeakers),
            .label = wTr(Msg::pageSourceDetailsEnterTheSpeakerName),
            .note = wTr(Msg::pageSourceDetailsRenamesEveryLine, { { QStringLiteral("name"), name } }),
            .initialText = name,
            .placeholder = wTr(Msg::pageSourceDetailsSpeaker),
            .onSubmit = [holder, source, name](const QString& newName) {
                spawn(
                    [](auto holder, SourceModel source, QString oldName, QString newName) -> QCoro::Task<void> {
                        // An unchanged name skips the update and just closes the sheet. With a new
                        // name the sheet stays open until the update has finished, and if that
                        // throws, the close is not reached.
                        if (newName != oldName) {
                            QCoro::Task<void> renaming = SourceUtils::handleUpdateSpeaker(source, oldName, newName);
                            co_await std::move(renaming);
                        }
                        if (*holder)
                            WRoute::close(*holder);
                    }(holder, source, name, newName),
                    QStringLiteral("SourceDetailsPage.rename"));
            } });
    *holder = sheet;
    co_await WNavigatorUtils::showModalBottomSheet(this, sheet); // nothing of the page is used after
}

void SourceDetailsPage::handleDeleteImage(
    const SourceImage& image, int index, const QList<SourceImage>& images, std::optional<SourceModel> source)
{
    // The single view passes no source, so m_current is meant; the tiles of a list pass their own.
    spawn(SourceUtils::handleDeleteSourceImage(source.value_or(m_current), image, index, images),
        QStringLiteral("SourceDetailsPage.deleteImage"));
}

void SourceDetailsPage::handleTapImage(int index, const QList<SourceImage>& images)
{
    // The preview opens from the application's navigator instead of this page; when there is none,
    // the tap does nothing.
    QWidget* context = WKeys::instance().navigatorKey.currentWidget();
    if (!context)
        return;
    // Deletion is switched off, so the preview shows no delete button and the empty callback
    // merely fills the parameter. Images are deleted through handleDeleteImage instead.
    spawn(ImagePreviewPage::open(context, SourceDetailsRules::previewItems(images), index, false, [](const ImageItem&) { }),
        QStringLiteral("SourceDetailsPage.preview"));
}
