/*
 * Turns a tapped link in a note into one of three actions: a web address is launched, a time link
 * opens a YouTube source's video at that second, and on an audio source it seeks the view
 * registered under the seek key. The handler copies what it needs, so it can outlive the source it
 * was made from.
 */
#include "data/extensions/source_model_extension.h"
#include "kit/async/spawn.h"
#include "kit/ui/w_launch_utils.h"
#include "kit/w_day_utils.h"
#include "kit/w_logger.h"
#include "sources/brief/source_seek_targets.h"
#include "sources/video/w_youtube_utils.h"
#include "sources/wizard/source_utils.h"

SourceUtils::LinkHandler SourceUtils::createHandleTapLink(const SourceModel& source, const QString& seekKey)
{
    const bool youtube = NoteSourceModelExtension::isYoutube(source);
    // Any other source gets an empty handler, so even its web links are not handled here.
    if (!youtube && !NoteSourceModelExtension::isAudio(source))
        return {};
    const QString videoUrl = youtube && source.payload ? source.payload->url.value_or(QString()) : QString();
    return [youtube, videoUrl, seekKey](const QString& link) {
        if (link.startsWith(QLatin1String("http")) || link.startsWith(QLatin1String("www"))) {
            spawn(WLaunchUtils::launchUrl(link), QStringLiteral("note link"));
            return;
        }
        const qint64 seconds = WDayUtils::convertTimelineToSecond(link);
        if (youtube) {
            // A video without an address swallows the tap.
            if (!videoUrl.isEmpty())
                spawn(WYoutubeUtils::instance().open(videoUrl, seconds), QStringLiteral("note link"));
            return;
        }
        if (!SourceSeekTargets::seek(seekKey, seconds))
            logger().warning(QStringLiteral("Invalid link: ") + link);
    };
}
