/*
 * Decides which actions a source offers and hangs them as a context menu around its child widget.
 * The constructor asks for the items once; the lookup turns the source into a text key and returns
 * the list cached under it, building and storing one on a miss. Sources with equal keys share a
 * list, so a new condition in the builder needs its input in the key too. The cache belongs to the
 * process and outlives the widgets.
 */
#include "sources/actions/source_context_menu.h"

#include "data/catalog/app_message_keys.h"
#include "data/config/config_provider_extension.h"
#include "data/extensions/source_model_extension.h"
#include "kit/kit_message_keys.h"
#include "kit/w_i18n.h"
#include "sources/model/note_source_model_extension.h"

#include <QHash>
#include <QVBoxLayout>

namespace {

// Made at first use. Callers must hold the result by reference, since an insert into a copy would
// be lost.
QHash<QString, QList<WContextMenuItemV2>>& sourceMenuCache()
{
    static QHash<QString, QList<WContextMenuItemV2>> cache;
    return cache;
}

// The order of the appends is the order in the menu. The share item has no condition, so the list
// is never empty.
QList<WContextMenuItemV2> sourceMenuBuild(const SourceModel& source)
{
    using namespace NoteSourceModelExtension;
    using namespace SourceTraits;
    const bool transcript = isAudio(source) || isYoutube(source);
    QList<WContextMenuItemV2> items;
    if (editable(source))
        items.append({ QStringLiteral("edit"), wTr(Msg::commonEdit), QStringLiteral("pencil") });
    if (isImage(source)) {
        // With 3 images and a limit of 10, x is "3" and y is "10".
        const QMap<QString, QString> args { { QStringLiteral("x"), QString::number(lazySourceImages(source).size()) },
            { QStringLiteral("y"), QString::number(ConfigProviderExtension::inForce().sourceMaxImage()) } };
        items.append({ QStringLiteral("add"), wTr(Msg::pageSourceDetailsAddImageXY, args), QStringLiteral("plus") });
    }
    if (copyable(source)) {
        items.append({ QStringLiteral("copy"),
            wTr(transcript ? Msg::detailsNotebookCopyTranscript : Msg::detailsNotebookCopyText),
            QStringLiteral("square.on.square") });
    }
    // Audio and video share their transcript, images their pictures, and the remaining types their
    // text.
    const QLatin1StringView shareKey = transcript ? Msg::detailsNotebookShareTranscript
        : isImage(source)                         ? Msg::detailsNotebookShareImage
                                                  : Msg::detailsNotebookShareText;
    items.append({ QStringLiteral("share"), wTr(shareKey), QStringLiteral("square.and.arrow.up") });
    if (isAudio(source))
        items.append({ QStringLiteral("export"), wTr(Msg::pageDetailsExportAudio), QStringLiteral("waveform") });
    return items;
}

} // namespace

SourceContextMenu::SourceContextMenu(
    SourceModel source, std::function<void(const QString& id)> onSelected, QWidget* child, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The items are fixed here from the source as it is now. A source that changes later needs a
    // new widget to get other items.
    m_menu = new WContextMenu(getMenu(source), std::move(onSelected), child, this);
    layout->addWidget(m_menu);
}

QString SourceContextMenu::menuKey(const SourceModel& source)
{
    using namespace NoteSourceModelExtension;
    using namespace SourceTraits;
    // A source with no stat and no type that is neither local nor a PDF file gives "-|-|0|0".
    QString key = QStringLiteral("%1|%2|%3|%4")
                      .arg(source.stat ? QString::number(*source.stat) : QStringLiteral("-"),
                          source.type.value_or(QStringLiteral("-")),
                          source.is_local.value_or(false) ? QStringLiteral("1") : QStringLiteral("0"),
                          isPdfFile(source) ? QStringLiteral("1") : QStringLiteral("0"));
    // The add item shows the count, so an image source that grows from 3 to 4 pictures must get
    // another key: the ending changes from "|3" to "|4".
    if (isImage(source))
        key += QLatin1Char('|') + QString::number(lazySourceImages(source).size());
    return key;
}

QList<WContextMenuItemV2> SourceContextMenu::getMenu(const SourceModel& source)
{
    const QString key = menuKey(source);
    auto& cache = sourceMenuCache();
    auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    QList<WContextMenuItemV2> items = sourceMenuBuild(source);
    cache.insert(key, items);
    return items;
}

void SourceContextMenu::resetCacheForTests()
{
    sourceMenuCache().clear();
}
