/*
 * Builds the sheet for sharing a notebook from up to four groups of tiles: web link, publishing,
 * export and adding images. The constructor sets up the frame once; rebuild() refills the column
 * at the start and after each change of the notebook store, choosing tiles by whether the notebook
 * is local and what kind of source it has. Some taps close the sheet before their work starts, so
 * that work gets a widget from ShareSheetOpeners where there is one. A second, smaller sheet
 * offers three fixed tiles for the full notebook.
 */
#include "export/share/notebook_share_sheet.h"

#include "data/catalog/app_message_keys.h"
#include "data/config/config_provider_extension.h"
#include "data/extensions/notebook_model_extension.h"
#include "data/extensions/source_model_extension.h"
#include "export/share/notebook_share_tiles.h"
#include "export/share/share_sheet_openers.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_core_utils.h"
#include "kit/ui/w_layout_items.h"
#include "kit/ui/w_route.h"
#include "kit/w_i18n.h"
#include "notebooks/actions/notebook_utils.h"
#include "notebooks/store/notebook_provider.h"
#include "sources/model/note_source_model_extension.h"
#include "sources/wizard/source_utils.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/controls/w_toggles.h"
#include "ui_kit/scroll/fading_edge_scroll_view.h"
#include "ui_kit/scroll/w_scroll_bar2.h"
#include "ui_kit/scroll/w_scroll_controller.h"
#include "ui_kit/sheets/common_sheets.h"
#include "ui_kit/sheets/t_share_tile.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_text.h"

#include <QBoxLayout>

#include <cmath>

namespace {

namespace NSE = NoteSourceModelExtension;

// Rounds a scaled size to whole pixels for Qt layouts: 7.4 gives 7 and 7.5 gives 8.
int nbSharePx(double value)
{
    return int(std::lround(value));
}

WText* nbShareHeading(const QString& text)
{
    WTextStyle style = myTextTheme().titleMedium;
    style.color = myColorTheme().text;
    return new WText(text, { .style = style });
}

// "BETA" in green on a light green tag.
QWidget* nbShareBeta()
{
    WTextStyle style = myTextTheme().caption;
    style.color = WColor(0xFF34C759);
    return new WContainer({ .child = new WText(QStringLiteral("BETA"), { .style = style }),
        .radius = 4_r,
        .color = WColor(0xFF34C759).withOpacity(0.1),
        .padding = QMarginsF(6_w, 2_h, 6_w, 2_h) });
}

} // namespace

// The frame, the column and the scroll view are made once, and rebuild() works inside them, so
// they must exist before its first call. Without a source an empty SourceModel stands in, so the
// checks on the source need no null case.
NotebookShareSheet::NotebookShareSheet(NotebookModel notebook, std::optional<SourceModel> source, QWidget* parent)
    : QWidget(parent)
    , m_notebook(std::move(notebook))
    , m_latest(m_notebook)
    , m_source(source.value_or(SourceModel {}))
{
    m_content = new QWidget;
    m_column = new QVBoxLayout(m_content);
    // Room on the right for the thin scroll bar.
    m_column->setContentsMargins(0, 0, WScrollBar2::kThickness + 3, nbSharePx(16_h));
    m_column->setSpacing(nbSharePx(20_h));
    auto* scroll = new WFadingScrollView({ .child = m_content, .gradientFractionOnEnd = 0.1, .alwaysWrap = true });
    m_scroll = scroll;
    WScrollBar2::styleBar(scroll->fading()->child());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new CommonClosableSheet(wTr(Msg::commonShare), scroll));

    // Sharing a notebook for the first time opens its web link to anyone.
    if (!m_notebook.share_stat && m_notebook.is_local != true)
        spawn(NotebookUtils::handleToggleNotebookWebSharable(this, m_notebook),
            QStringLiteral("NotebookShareSheet.firstShare"));
    // With the sheet as the connection's context, Qt drops the connection when the sheet is
    // destroyed, so a later store change cannot reach a dead sheet.
    if (NotebookProvider* store = NotebookProvider::find())
        connect(store, &NotebookProvider::changed, this, [this] { rebuild(); });
    rebuild();
}

// Keys have the form "section:id". The id "share_notebook" occurs in both "web" and "export":
// without a section the first match wins, which is the web tile, or the export tile for a local
// notebook because that has no web section.
TShareTile* NotebookShareSheet::tile(const QString& id, const QString& section) const
{
    for (const auto& [key, tile] : m_tiles) {
        const qsizetype dot = key.indexOf(QLatin1Char(':'));
        if (key.mid(dot + 1) == id && (section.isEmpty() || key.left(dot) == section))
            return tile.data();
    }
    return nullptr;
}

WSwitch* NotebookShareSheet::accessSwitch() const
{
    return qobject_cast<WSwitch*>(m_switch.data());
}

// Starts from nothing each time: the widgets and both records of them are cleared together, so
// tile() and the section list do not describe tiles of an earlier pass.
void NotebookShareSheet::rebuild()
{
    // Without a store the notebook read last stays in use.
    if (NotebookProvider* store = NotebookProvider::find())
        m_latest = store->getLatest(m_notebook);
    WLayoutItems::clear(m_column, { .hide = true });
    m_sections.clear();
    m_tiles.clear();
    // The tap handlers below capture these copies, so a tap acts on the notebook as it was when
    // its tile was built. A store change makes new tiles with new copies.
    const NotebookModel notebook = m_latest;
    const SourceModel source = m_source;
    const bool local = notebook.is_local == true;
    const bool image = NoteSourceModelExtension::isImage(source);
    const QPointer<NotebookShareSheet> self(this);
    // Records a tile under the section appended last, so the section has to be added to m_sections
    // before its first tile; on an empty list last() would be invalid. A PDF tile in the export
    // group gets the key "export:share_pdf_file".
    const auto keep = [this](const QString& section, TShareTile* tile) {
        m_tiles.append({ section + QLatin1Char(':') + tile->item().id, tile });
        Section& shown = m_sections.last();
        shown.ids.append(tile->item().id);
        shown.titles.append(tile->item().title);
        return tile;
    };

    // A local notebook gets neither the web nor the publish group. An is_local without a value
    // does not equal true and so counts as not local.
    if (!local) {
        m_sections.append({ QStringLiteral("web"), QString(), {}, {} });
        WTextStyle pill = myTextTheme().buttonSmall;
        pill.fontSize = 10.3_sp;
        pill.color = myColorTheme().text;
        auto* copy = new TButton({
            .type = TButtonTypes::smallTag,
            .child = new WText(wTr(Msg::sheetShareCopyLink), { .style = pill }),
            .onTap =
                [notebook] {
                    spawn(NotebookUtils::handleCopyWebShareLink(notebook), QStringLiteral("NotebookShareSheet.copy"));
                },
            .backgroundColor = theming(WColor(0xFFEDEEF1), WColor(0xFF595959)),
        });
        m_copy = copy;
        // Shared by the switch and by a tap on the rest of its tile. The value the switch reports
        // is dropped, because the action works from the notebook; the position shown is read from
        // the notebook again at each rebuild.
        const auto toggle = [self, notebook] {
            if (self)
                spawn(NotebookUtils::handleToggleNotebookWebSharable(self, notebook),
                    QStringLiteral("NotebookShareSheet.toggle"));
        };
        auto* holder = new QWidget;
        auto* holderLayout = new QHBoxLayout(holder);
        holderLayout->setContentsMargins(0, 0, 0, 0);
        auto* toggleSwitch = new TSwitch(
            { .value = NotebookModelExtension::webSharable(notebook), .onChanged = [toggle](bool) { toggle(); } });
        holderLayout->addWidget(toggleSwitch);
        m_switch = toggleSwitch;
        WTextStyle access = myTextTheme().mainbodyMedium;
        access.fontSize = 14_sp;
        access.color = myColorTheme().text;
        // This tile carries two actions: the button at its end copies the link, and a tap on the
        // tile itself shares it.
        auto* share = keep(QStringLiteral("web"),
            new TShareTile({ .item = { .id = QStringLiteral("share_notebook"),
                                 .title = wTr(Msg::detailsNotebookShareWebLink),
                                 .icon = QStringLiteral("💻"),
                                 .trailing = copy },
                .onTap =
                    [notebook] {
                        spawn(NotebookUtils::handleShareWebShareLink(notebook),
                            QStringLiteral("NotebookShareSheet.share"));
                    },
                .radius = 0 }));
        auto* anyone = keep(QStringLiteral("web"),
            new TShareTile({ .item = { .id = QStringLiteral("anyone_can_access_web_link"),
                                 .title = wTr(Msg::detailsNotebookAnyoneCanAccess),
                                 .titleStyle = access,
                                 .trailing = holder },
                .onTap = toggle,
                .radius = 0 }));
        m_column->addWidget(new OptionsSection({ share, anyone }));
    }

    // Publishing is offered for notebooks that are not local and whose source is not an image.
    if (!local && !image) {
        m_sections.append({ QStringLiteral("publish"), wTr(Msg::sheetPublishTitle), {}, {} });
        auto* block = new QWidget;
        auto* blockColumn = new QVBoxLayout(block);
        blockColumn->setContentsMargins(0, 0, 0, 0);
        blockColumn->setSpacing(nbSharePx(8_h));
        auto* headingRow = new QHBoxLayout;
        headingRow->setSpacing(nbSharePx(6_w));
        headingRow->addWidget(nbShareHeading(wTr(Msg::sheetPublishTitle)));
        headingRow->addWidget(nbShareBeta());
        headingRow->addStretch(1);
        blockColumn->addLayout(headingRow);
        WTextStyle subtitle = myTextTheme().mainbodySmall;
        subtitle.color = myColorTheme().text.withOpacity(0.4);
        blockColumn->addWidget(
            new WText(wTr(Msg::detailsNotebookTurnYourNotesIntoPublishReadyContents), { .style = subtitle }));
        struct PublishRow {
            const char* id;
            const char* icon;
            QLatin1StringView title;
            std::optional<QLatin1StringView> description;
        };
        // The id serves as the tile's key, the sheet's result and the argument of handlePublish().
        // The "image" row alone has a description, and it alone passes true as the last argument.
        const PublishRow rows[] = {
            { "brainrot", "🧠", Msg::detailsNoteTitlesBrainrot, std::nullopt },
            { "podcast", "🔊", Msg::sheetPublishPodcast, std::nullopt },
            { "slide", "images/slide.png", Msg::sheetPublishSlideDeck, std::nullopt },
            { "image", "📈", Msg::sheetSlideConfigThemeInfographic, Msg::sheetSlideConfigInfographicDesc },
        };
        QList<QWidget*> tiles;
        for (const PublishRow& row : rows) {
            const QString id = QString::fromLatin1(row.id);
            CommonShareItem item { .id = id, .title = wTr(row.title), .icon = QString::fromUtf8(row.icon) };
            if (row.description)
                item.description = wTr(*row.description);
            tiles.append(keep(QStringLiteral("publish"),
                new TShareTile({ .item = item,
                    .onTap =
                        [self, notebook, id] {
                            if (!self)
                                return;
                            // Fetched before the sheet closes, because the publishing work goes on
                            // after the sheet is dismissed and needs a widget that does not go
                            // with it. The sheet itself is the fallback.
                            QWidget* context = ShareSheetOpeners::appContext();
                            WRoute::close(self, QVariant(id));
                            spawn(NotebookUtils::handlePublish(
                                      context ? context : self.data(), notebook, id, id == QLatin1String("image")),
                                QStringLiteral("NotebookShareSheet.publish"));
                        },
                    .radius = 0 })));
        }
        blockColumn->addWidget(new OptionsSection(tiles));
        m_column->addWidget(block);
    }

    // The export group is present for every notebook. For a local one its title is empty, and the
    // heading below is left out as well.
    m_sections.append({ QStringLiteral("export"), local ? QString() : wTr(Msg::commonExport), {}, {} });
    {
        auto* block = new QWidget;
        auto* blockColumn = new QVBoxLayout(block);
        blockColumn->setContentsMargins(0, 0, 0, 0);
        blockColumn->setSpacing(nbSharePx(8_h));
        if (!local)
            blockColumn->addWidget(nbShareHeading(wTr(Msg::commonExport)));
        // Audio and YouTube sources have a transcript; the flag both admits the transcript row and
        // decides whether it is titled as a transcript or as original files.
        const bool transcript = NSE::isAudio(source) || NSE::isYoutube(source);
        const bool pdfFile = SourceTraits::isPdfFile(source);
        QList<QWidget*> tiles;
        const auto add = [&](CommonShareItem item, std::optional<double> box = std::nullopt) {
            // The id is copied out first, because the item is moved into the tile and the tap
            // handler still needs the id.
            const QString id = item.id;
            tiles.append(keep(QStringLiteral("export"),
                new TShareTile({ .item = std::move(item),
                    .iconBoxSize = box,
                    .onTap =
                        [self, id] {
                            if (self)
                                self->tapExport(id);
                        },
                    .radius = 0 })));
        };
        // Added without a condition, so the full notebook is the first export row whatever the
        // source is.
        add({ .id = QStringLiteral("share_notebook"),
            .title = wTr(Msg::detailsNotebookFullNotebook),
            .icon = QStringLiteral("📓") });
        // A PDF file is kept out even when it also passes one of the other checks; it gets its own
        // row further down. An audio source that is not a PDF file gets this row and the audio row
        // after it.
        if ((transcript || SourceTraits::isText(source) || SourceTraits::isWebsite(source)) && !pdfFile)
            add({ .id = QStringLiteral("share_transcript"),
                .title = wTr(transcript ? Msg::detailsSourceTranscript : Msg::detailsNotebookOriginalFiles),
                .icon = QStringLiteral("🗒\uFE0F") });
        if (NSE::isAudio(source))
            add({ .id = QStringLiteral("export_audio"),
                .title = wTr(Msg::detailsNotebookAudio),
                .icon = QStringLiteral("images/podcast_audio.webp") });
        if (image)
            add({ .id = QStringLiteral("share_image"),
                .title = wTr(Msg::extensionsNoteSourceImage),
                .icon = QStringLiteral("🌅") });
        if (pdfFile)
            add({ .id = QStringLiteral("share_pdf_file"),
                .title = wTr(Msg::extensionsNoteSourcePdfFile),
                .icon = QStringLiteral("images/third_pdf.webp") });
        blockColumn->addWidget(new OptionsSection(tiles));
        m_column->addWidget(block);
    }

    if (image) {
        m_sections.append({ QStringLiteral("add"), QString(), {}, {} });
        // Fills the two placeholders of the title: with 3 images in the source and a configured
        // maximum of 9, x becomes 3 and y becomes 9.
        const QMap<QString, QString> counts { { QStringLiteral("x"),
                                                  QString::number(NSE::lazySourceImages(source).size()) },
            { QStringLiteral("y"), QString::number(ConfigProviderExtension::inForce().sourceMaxImage()) } };
        auto* add = keep(QStringLiteral("add"),
            new TShareTile({ .item = { .id = QStringLiteral("add"),
                                 .title = wTr(Msg::pageSourceDetailsAddImageXY, counts),
                                 .icon = isLightMode() ? QStringLiteral("➕") : QStringLiteral("＋") },
                .onTap =
                    [self, source] {
                        if (!self)
                            return;
                        QWidget* context = ShareSheetOpeners::appContext();
                        WRoute::close(self);
                        // The image step starts after the next frame, once the close has been
                        // asked for. The widget may vanish in between, so it is held in a
                        // QPointer; without one nothing is opened, as there is no fallback to the
                        // sheet here.
                        WCoreUtils::addPostFrameCallback([context = QPointer<QWidget>(context), source](qint64) {
                            if (context)
                                spawn(SourceUtils::handleAddSourceImage(context, source),
                                    QStringLiteral("NotebookShareSheet.addImage"));
                        });
                    },
                .radius = 0 }));
        m_column->addWidget(new OptionsSection({ add }));
    }
    m_column->addStretch(1);

    // As high as the content, at most 83% of the screen.
    m_content->adjustSize();
    // Measured after the column is complete, since the height is fixed from it. If 83% of the
    // screen is 664 px and 80_h is 80 px, the limit is 584 px: content of 400 px gets 400, and
    // content of 900 px gets 584 and scrolls.
    const int wanted = m_content->sizeHint().height();
    m_scroll->setFixedHeight(std::min(wanted, nbSharePx(WScreenUtil::instance().sh(0.83) - 80_h)));
}

// Routes an export tile by its id. The full notebook and the transcript close the sheet first and
// continue on the application's widget; audio, image and PDF do not close it here. An unknown id
// does nothing.
void NotebookShareSheet::tapExport(const QString& id)
{
    // Copied before any closing, so the spawned work does not read members of a sheet that may be
    // gone. Unlike the web and publish tiles, this takes the notebook at the time of the tap.
    const NotebookModel notebook = m_latest;
    const SourceModel source = m_source;
    QWidget* context = ShareSheetOpeners::appContext();
    if (!context)
        context = this;
    if (id == QLatin1String("share_notebook")) {
        WRoute::close(this);
        spawn(NotebookUtils::handleTapNotebookShareNotebook(context, notebook),
            QStringLiteral("NotebookShareSheet.full"));
    } else if (id == QLatin1String("share_transcript")) {
        WRoute::close(this);
        spawn(NotebookUtils::handleTapNotebookShareTranscript(context, notebook),
            QStringLiteral("NotebookShareSheet.transcript"));
    } else if (id == QLatin1String("export_audio")) {
        SourceUtils::handleShareSourceAudio(source);
    } else if (id == QLatin1String("share_image") || id == QLatin1String("share_pdf_file")) {
        // The sheet itself is passed as the context here, which works because this branch has not
        // closed it.
        SourceUtils::handleShareSourceContent(this, source, notebook, false, true);
    }
}

// Offers three full-notebook tiles, in the order text, PDF, print. The tiles receive the source
// and the notebook and bring their own tap handling, so the sheet adds none. Nothing is rebuilt
// later, so a change in the notebook store does not alter the tiles from here.
NotebookShareSheet2::NotebookShareSheet2(NotebookModel notebook, SourceModel source, QWidget* parent)
    : QWidget(parent)
{
    m_tiles = { new NotebookTextShareTile(source, notebook, NotebookShareVariant::fullNotebook),
        new NotebookPdfShareTile(source, notebook, NotebookShareVariant::fullNotebook),
        new NotebookPrintShareTile(source, notebook, NotebookShareVariant::fullNotebook) };
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, nbSharePx(16_h));
    // The section shows the same tile objects that m_tiles holds, so the order in that list has to
    // match the order on screen.
    column->addWidget(new OptionsSection({ m_tiles.at(0), m_tiles.at(1), m_tiles.at(2) }));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new CommonClosableSheet(wTr(Msg::detailsNotebookFullNotebook), body));
}
