/*
 * Turns a notebook, its sources, the search term and the page's state into the plain values a card
 * draws. Control enters at resolve, which settles time, pin and title, then walks a chain of tests
 * where the first match decides the body, and adds the menu last. A single source that no earlier
 * test takes goes on to sourceContent, which picks the audio, video, picture or text form. The
 * shared state is one static map of menu items, filled on first use without a lock, so calls must
 * stay on one thread.
 */
#include "notebooks/card/notebook_card_values.h"

#include "data/catalog/app_message_keys.h"
#include "data/extensions/notebook_model_extension.h"
#include "kit/kit_message_keys.h"
#include "kit/w_day_utils.h"
#include "kit/w_i18n.h"
#include "kit/w_string_utils.h"
#include "notebooks/store/notebook_display_title.h"
#include "sources/files/source_files.h"
#include "sources/model/note_source_model_extension.h"
#include "sources/model/source_display_values.h"

#include <QHash>

#include <algorithm>

namespace {

using namespace NoteSourceModelExtension;
using namespace SourceTraits;

// lazyScript is given a copy, so it does not work on the caller's object; each call costs a copy
// of the model.
QString cardScript(const SourceModel& source)
{
    SourceModel copy = source;
    return lazyScript(copy);
}

// A video counts only with a thumbnail address that is not empty, while images and PDF files count
// by their type alone.
bool cardCarriesPicture(const SourceModel& source)
{
    if (isYoutube(source))
        return source.payload && source.payload->thumbnail_url && !source.payload->thumbnail_url->isEmpty();
    return isImage(source) || isPdfFile(source);
}

// The cache key is the image's own url, not its display address. Without a url it is an empty
// string, not nullopt.
NotebookCardPicture cardImagePicture(const SourceImage& image)
{
    return { SourceImageExtension::displayUrl(image), SourceImageExtension::fallbackUrl(image),
        image.url.value_or(QString()) };
}

NotebookCardPicture cardSourcePicture(const SourceModel& source)
{
    if (isImage(source)) {
        const QList<SourceImage> images = lazySourceImages(source);
        return images.isEmpty() ? NotebookCardPicture {} : cardImagePicture(images.first());
    }
    const QString thumbnail = source.payload ? source.payload->thumbnail_url.value_or(QString()) : QString();
    // The order matters to the views: a picture strip loads the first address and falls back to
    // the second, while the PDF cover starts with the second when it is set.
    if (isPdfFile(source))
        return { thumbnail, getThumbnailUrl(source), std::nullopt };
    return { thumbnail, std::nullopt, std::nullopt };
}

NotebookCardBody cardText(int rule, const QString& text)
{
    NotebookCardBody body;
    body.rule = rule;
    body.kind = NotebookCardBody::Kind::text;
    body.text = text;
    return body;
}

} // namespace

namespace {
// Where the term first stands in the text (any case), when the windows may move: at 12 or later
// in a text of 40 characters or more.
std::optional<qsizetype> cardWindowMatch(const QString& text, const QString& term)
{
    if (term.isEmpty())
        return std::nullopt;
    const qsizetype p = text.toLower().indexOf(term.toLower());
    // A term that is not found gives -1, which the first test also turns away.
    if (p < 12 || text.size() < 40)
        return std::nullopt;
    return p;
}
} // namespace

QString NotebookCardValues::titleWindow(const QString& title, const QString& term)
{
    const std::optional<qsizetype> p = cardWindowMatch(title, term);
    if (!p)
        return title;
    const qsizetype n = title.size();
    // With n = 50 the limit is 22. A match at 20 starts the window 8 before it, at 12; one at 40
    // starts it 28 before, also at 12; one at 25 gives -3, which the clamp lifts to 0.
    const qsizetype start = std::clamp<qsizetype>(*p >= n - 28 ? *p - 28 : *p - 8, 0, n);
    return QStringLiteral("...") + title.mid(start);
}

QString NotebookCardValues::snippetWindow(const QString& text, const QString& term)
{
    const std::optional<qsizetype> p = cardWindowMatch(text, term);
    if (!p)
        return text;
    // In a text of 100 the limit is 68: a match at 50 starts the window at 42, one at 80 at 48.
    const qsizetype start = *p < text.size() - 32 ? *p - 8 : *p - 32;
    // Only the late branch gets here, as a match at 12 or later minus 8 is at least 4. In a text
    // of 45, a match at 20 gives -12, so the text stays whole.
    if (start < 3)
        return text;
    return QStringLiteral("...") + text.mid(start);
}

// Trimming comes last because the earlier steps leave blanks at the ends: "# Plan" with a line
// break after it becomes " Plan " and then "Plan".
QString NotebookCardValues::cleanText(const QString& text)
{
    QString out = text;
    out.remove(QLatin1Char('#')).remove(QLatin1Char('*'));
    out.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return out.trimmed();
}

// An unset stat is written "null" to keep it apart from 0, while an unset is_local shares the key
// of false. A notebook with stat 1 that is not local gives "s1_lfalse".
QString NotebookCardValues::menuCacheKey(const NotebookModel& notebook)
{
    return QStringLiteral("s") + (notebook.stat ? QString::number(*notebook.stat) : QStringLiteral("null"))
        + QStringLiteral("_l") + (notebook.is_local.value_or(false) ? QStringLiteral("true") : QStringLiteral("false"));
}

namespace {
// A static inside the function is built at the first call, so no initialiser elsewhere can meet it
// unbuilt.
QHash<QString, QList<WContextMenuItemV2>>& cardMenuCache()
{
    static QHash<QString, QList<WContextMenuItemV2>> cache;
    return cache;
}
} // namespace

// The reference points into the map, and a later insert may move its entries, so a caller should
// copy the list at once, as resolve does.
const QList<WContextMenuItemV2>& NotebookCardValues::cachedMenuItems(const NotebookModel& notebook)
{
    QHash<QString, QList<WContextMenuItemV2>>& cache = cardMenuCache();
    const QString key = menuCacheKey(notebook);
    auto found = cache.find(key);
    if (found != cache.end())
        return *found;
    QList<WContextMenuItemV2> items;
    // What is built here must depend on stat and is_local alone, since later notebooks with the
    // same key get this same list. A local notebook is left with the delete entry.
    if (!notebook.is_local.value_or(false)) {
        items.append(WContextMenuItemV2::toggle(NotebookModelExtension::isPinned(notebook)));
        items.append(WContextMenuItemV2 { QStringLiteral("edit"), wTr(Msg::commonRename), QStringLiteral("pencil") });
        items.append(WContextMenuItemV2::folder());
    }
    items.append(WContextMenuItemV2::deleteItem());
    // The reference is to the stored list, not to the local one, which ends with this call.
    return *cache.insert(key, items);
}

int NotebookCardValues::menuCacheSize()
{
    return int(cardMenuCache().size());
}

NotebookCardBody NotebookCardValues::textContent(
    const SourceModel& source, const std::optional<QString>& text, const QString& term)
{
    // A given `text` wins even when it is empty; the source's content is read only for nullopt.
    const QString clean = cleanText(text ? *text : source.content.value_or(QString()));
    // The window is cut after cleaning, so its positions count in the text as shown. Rule 0 is
    // provisional: sourceContent and resolve set their own number afterwards.
    return cardText(0, snippetWindow(clean, term));
}

NotebookCardBody NotebookCardValues::audioContent(const SourceModel& source, const QString& term)
{
    const WStat stat = uploadedAudioTranscribeStat(source);
    // The status texts are for uploaded audio; other sources go straight to the transcript below.
    if (isUploadedAudio(source) && stat == WStat::loading)
        return cardText(0, wTr(Msg::detailsSourceTranscribing));
    if (isUploadedAudio(source) && stat == WStat::error) {
        // The error status must imply that payload and transcribe are set, as both are
        // dereferenced here.
        const std::optional<QString> message = source.payload->transcribe->error_message;
        NotebookCardBody body = cardText(0,
            wTr(Msg::detailsSourceTranscribeError,
                { { QStringLiteral("error"),
                    message && !message->isEmpty() ? *message : wTr(Msg::messageTmpError) } }));
        body.red = true;
        return body;
    }
    // Each line break becomes one blank, so the length stays the same and a term typed with a
    // blank can match across lines.
    const QString script = cardScript(source).replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (script.isEmpty())
        return cardText(0, wTr(Msg::detailsSourceNoTranscriptYet));
    return cardText(0, WStringExtension::maxLines(snippetWindow(script, term), 4));
}

std::optional<QString> NotebookCardValues::videoSearchLine(const SourceModel& source, const QString& term)
{
    const QString script = cardScript(source);
    const QString lowerTerm = term.toLower();
    if (term.isEmpty() || !script.toLower().contains(lowerTerm))
        return std::nullopt;
    // Stays the whole transcript when the term runs across two segments: the full text contains
    // it, but no single segment does.
    QString line = script;
    for (const AudioTranscript& segment : lazyAudioTranscripts(source)) {
        const QString text = segment.content.value_or(QString());
        if (text.toLower().contains(lowerTerm)) {
            // The window is cut from the segment's text before the time is put in front, so the
            // time is kept. An unset start counts as 0.
            line = WDayUtils::formatAudioFromSeconds(qint64(segment.start.value_or(0))) + QStringLiteral(": ")
                + snippetWindow(text, term);
            break;
        }
    }
    return WStringExtension::maxLines(line, 1);
}

NotebookCardBody NotebookCardValues::sourceContent(const SourceModel& source, const QString& term)
{
    NotebookCardBody body;
    if (isAudio(source)) {
        body = audioContent(source, term);
    } else if (isYoutube(source)) {
        // What shows until the video's details are there; the view decides after.
        body = audioContent(source, term);
        // Only the kind changes. The text stays in the body, and the video view falls back to it
        // when the details bring no thumbnail.
        body.kind = NotebookCardBody::Kind::video;
    } else if (isImage(source)) {
        const QList<SourceImage> images = lazySourceImages(source);
        if (images.isEmpty()) {
            body = cardText(0, wTr(Msg::widgetsTNotebookCardNoImageFound));
        } else {
            // All images are taken here; the limit of kMaxPictures applies to cards with several
            // sources.
            body.kind = NotebookCardBody::Kind::pictures;
            for (const SourceImage& image : images)
                body.pictures.append(cardImagePicture(image));
        }
    } else {
        body = textContent(source, std::nullopt, term);
    }
    // Set last, because the helpers above return whole bodies with rule 0 and would overwrite it.
    body.rule = 9;
    return body;
}

NotebookCardValues NotebookCardValues::resolve(const Inputs& in)
{
    NotebookCardValues values;
    const NotebookModel& notebook = in.notebook;
    const std::optional<SourceModel>& first = in.firstSource;
    const bool local = notebook.is_local.value_or(false);

    const std::optional<WDateTime> time = notebook.updated_time ? notebook.updated_time : notebook.created_time;
    values.timeText = time ? WDateTimeExtension::displayText(time->toQDateTime()) : QString();
    values.pinned = NotebookModelExtension::isPinned(notebook);
    // Local comes before transcribing, so a local notebook shows the clear control even while its
    // audio is in work. With neither, the default star stays.
    if (local)
        values.pin = PinKind::clear;
    else if (first && isAudio(*first) && isTranscribing(*first))
        values.pin = PinKind::spinner;

    const QString title = NotebookTitles::getDisplayTitle(notebook, first, false);
    // An image notebook without a title of its own shows no title line, even if getDisplayTitle
    // finds one.
    const bool untitledImage = first && isImage(*first) && !notebook.title;
    if (!title.isEmpty() && !untitledImage)
        values.title = titleWindow(title, in.searchText);

    NotebookCardBody& body = values.body;
    // The banner is known by its id alone and goes first, whatever sources came with it.
    if (notebook.id == kBannerId) {
        body.rule = 1;
        body.kind = NotebookCardBody::Kind::banner;
        body.text = wTr(Msg::pageHomeNbBannerDesc);
        for (int i = 0; i < 3; ++i)
            body.pictures.append({ QStringLiteral("images/nb_recorder_banner_%1.png").arg(i), std::nullopt, std::nullopt });
    } else if (in.sources.size() >= 2) {
        // Pictures are taken in source order up to the limit: of six sources with pictures, the
        // first four show. The rest of the sources add nothing once one picture is found.
        QList<NotebookCardPicture> pictures;
        for (const SourceModel& source : in.sources)
            if (cardCarriesPicture(source) && pictures.size() < kMaxPictures)
                pictures.append(cardSourcePicture(source));
        if (!pictures.isEmpty()) {
            body.rule = 2;
            body.kind = NotebookCardBody::Kind::pictures;
            body.pictures = pictures;
        } else {
            const SourceModel& text = first ? *first : in.sources.first();
            body = textContent(text, cardScript(text), in.searchText);
            // textContent returned a body with rule 0, so the number is set again.
            body.rule = 2;
        }
    } else if (!first) {
        // The tests below dereference `first`, so this one must stay ahead of them.
        body.rule = 0;
    } else if (isAudio(*first) && isTranscribing(*first)) {
        // Tested before the rules on missing transcripts, or audio still in work with no text yet
        // would be shown as having none.
        body = cardText(4, wTr(Msg::widgetsTNotebookCardGeneratingNotebookDots));
    } else if (isPdfFile(*first)) {
        body.rule = 5;
        body.kind = NotebookCardBody::Kind::pdfCover;
        // The cover view takes the first picture without checking the list, so a PDF body must
        // hold one.
        body.pictures = { cardSourcePicture(*first) };
    } else if (isUploadedAudio(*first) && uploadedAudioTranscribeStat(*first) == WStat::success
        && cardScript(*first).isEmpty()) {
        body = cardText(6, wTr(Msg::sheetRecordNoTranscriptYet));
    } else if (isAudio(*first) && uploadedAudioTranscribeStat(*first) == WStat::error) {
        const std::optional<QString> message = first->payload->transcribe->error_message;
        // A message that is set is shown as it stands, even when empty, and not in red, unlike in
        // audioContent.
        body = cardText(7, message ? *message : wTr(Msg::sheetRecordNoTranscriptYet));
    } else if (isAudio(*first) && cardScript(*first).isEmpty()) {
        body = cardText(8, wTr(Msg::sheetRecordNoTranscriptYet));
    } else {
        // Audio that gets this far has a transcript, as the rule before took the empty ones.
        body = sourceContent(*first, in.searchText);
    }

    if (!in.selectionMode) {
        // "select" depends on the recorder, which is not part of the cache key, so it is added per
        // card and not stored.
        if (in.recorderIdle)
            values.menu.append(WContextMenuItemV2::select());
        // Appending copies the entries, so the card's list can change without touching the cached
        // one.
        values.menu.append(cachedMenuItems(notebook));
    }
    return values;
}
