/*
 * Chooses the text shown as a notebook's name from its own title, then its first source, then a
 * translated fallback. The overload without a source answers for titled notebooks itself and
 * otherwise fetches the source from the mounted source store before handing over to the full one.
 */
#include "notebooks/store/notebook_display_title.h"

#include "data/extensions/notebook_model_extension.h"
#include "kit/kit_message_keys.h"
#include "kit/models/w_date_time.h"
#include "kit/w_day_utils.h"
#include "kit/w_i18n.h"
#include "kit/w_keys.h"
#include "kit/w_locale_utils.h"
#include "sources/model/note_source_model_extension.h"
#include "sources/store/source_provider.h"

using namespace NotebookModelExtension;

namespace NotebookTitles {

namespace {
// An exclusive bound in UTF-16 units: content of size 99 becomes the title, while size 100 falls
// through to the untitled text.
constexpr qsizetype kDisplayTitleMaxTextLength = 100;
} // namespace

QString getDisplayTitle(
    const NotebookModel& notebook, const std::optional<SourceModel>& firstSource, bool showTimestamp)
{
    if (notebook.title)
        return *notebook.title;
    if (firstSource) {
        if (NoteSourceModelExtension::isAudio(*firstSource)) {
            if (!showTimestamp)
                return QString();
            // The creation time wins over the update time; with neither, the present time is
            // shown.
            const std::optional<WDateTime> stamp
                = notebook.created_time ? notebook.created_time : notebook.updated_time;
            const QDateTime time
                = stamp ? stamp->toQDateTime() : QDateTime::fromMSecsSinceEpoch(WDayUtils::now(), Qt::LocalTime);
            return WDayUtils::HmyMd(time, WLocaleUtils::instance().intlLocale());
        }
        if (SourceTraits::isText2(*firstSource) && firstSource->content
            && firstSource->content->size() < kDisplayTitleMaxTextLength)
            return *firstSource->content;
    }
    return wTr(Msg::commonUntitled);
}

QString getDisplayTitle(const NotebookModel& notebook, bool showTimestamp)
{
    // A titled notebook needs no source: the library asks for every notebook's title.
    if (notebook.title)
        return *notebook.title;
    const SourceProvider* sources = WKeys::instance().holder<SourceProvider>();
    // A missing source store counts as no first source, which leads to the untitled text.
    return getDisplayTitle(notebook, sources ? sources->getSourceByNotebook(notebook) : std::nullopt, showTimestamp);
}

} // namespace NotebookTitles
