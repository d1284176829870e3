/*
 * Offers the share choices that fit one source and passes the chosen one to a callback. itemsFor
 * derives the entries from the kind of source, the constructor hands them to a CommonShareSheet,
 * and that sheet's two callbacks lead to choose, which reports at once, or to more, which swaps
 * this sheet for an options sheet given the same callback.
 */
#include "sources/details/share_sheet.h"

#include "data/catalog/app_message_keys.h"
#include "data/config/config_provider_extension.h"
#include "data/extensions/source_model_extension.h"
#include "kit/async/spawn.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_route.h"
#include "kit/w_i18n.h"
#include "sources/model/note_source_model_extension.h"

#include <QVBoxLayout>

ShareSheet::ShareSheet(OnChoice onChoice, SourceModel source, QWidget* parent)
    : QWidget(parent)
    , m_onChoice(std::move(onChoice))
    , m_items(itemsFor(source))
{
    const QPointer<ShareSheet> self(this);
    CommonShareSheet::Params params;
    // The list is copied here, so items() still returns it after params has been moved into the
    // sheet.
    params.items = m_items;
    params.onAction = [self](const CommonShareItem& item) {
        if (self)
            self->choose(item);
    };
    params.onMore = [self](const CommonShareItem& item) {
        if (self)
            self->more(item);
    };
    m_sheet = new CommonShareSheet(std::move(params));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_sheet);
}

QList<CommonShareItem> ShareSheet::itemsFor(const SourceModel& source)
{
    using namespace NoteSourceModelExtension;
    if (isImage(source)) {
        // The title shows images held against the configured maximum: with 3 images and a limit of
        // 10, x is 3 and y is 10.
        const QMap<QString, QString> counts { { QStringLiteral("x"), QString::number(lazySourceImages(source).size()) },
            { QStringLiteral("y"), QString::number(ConfigProviderExtension::inForce().sourceMaxImage()) } };
        return { { .id = QStringLiteral("add"),
            .title = wTr(Msg::pageSourceDetailsAddImageXY, counts),
            .icon = QStringLiteral("➕") } };
    }
    // Audio and video links share their transcript, so one flag picks both the wording and whether
    // the options control appears. Audio then gets three entries, a video link or a text two.
    const bool transcript = isAudio(source) || isYoutube(source);
    QList<CommonShareItem> items {
        { .id = QStringLiteral("share"),
            .title = wTr(transcript ? Msg::detailsNotebookShareTranscript : Msg::detailsNotebookShareText),
            .icon = QStringLiteral("🗒️"),
            .showMore = transcript },
        { .id = QStringLiteral("copy"),
            .title = wTr(transcript ? Msg::detailsNotebookCopyTranscript : Msg::detailsNotebookCopyText),
            .icon = QStringLiteral("📑"),
            .showMore = transcript },
    };
    if (isAudio(source))
        items.append({ .id = QStringLiteral("export_audio"),
            .title = wTr(Msg::pageDetailsExportAudio),
            .icon = QStringLiteral("images/podcast_audio.webp") });
    return items;
}

void ShareSheet::choose(const CommonShareItem& item)
{
    const OnChoice onChoice = m_onChoice;
    TranscriptSheetResult choice;
    // Just the id is filled in; the other fields keep the defaults of TranscriptSheetResult.
    choice.id = item.id;
    if (onChoice)
        onChoice(choice);
    WRoute::close(this);
}

void ShareSheet::more(const CommonShareItem& item)
{
    // The options step opens in the sheet's navigator, once the sheet is gone.
    QPointer<QWidget> context;
    // The navigator is looked up while the sheet is still inside it, so this has to come before
    // the close. If none is found the lookup throws, and the sheet stays open.
    try {
        context = &WNavigatorUtils::navigatorOf(this);
    } catch (...) {
        return;
    }
    WRoute::close(this);
    // Closing may take the navigator with it; the guarded pointer is then null and no options
    // sheet is made.
    if (!context)
        return;
    auto* options = new TranscriptSheet(item, false, true, m_onChoice);
    WNavigatorUtils::SheetOptions sheetOptions;
    sheetOptions.barrierColor = myColorTheme().shareSheetBarrierColor().toQColor();
    spawn(WNavigatorUtils::showModalBottomSheet(context, options, sheetOptions), QStringLiteral("ShareSheet.more"));
}
