#pragma once

#include "data/models/notebook_model.h"
#include "data/models/source_model.h"

#include <QList>
#include <QString>

#include <optional>

// What the source pane decides apart from drawing: its height limits, which rows it shows, the
// labels and the preview texts. Sizes are pixels, worked out with the screen's design units.
namespace SourceBriefRules {

// The content limit before the card is measured: 512 h - 2 x 14 h - 42 h - the title height,
// 80 h more when the notebook has no snippet.
double fallbackContentMaxHeight(double titleHeight, const std::optional<QString>& snippet);

struct Measured {
    double contentMaxHeight = 0;
    // Set only when the notebook has suggestions.
    std::optional<double> suggestionTopGap {};
    bool operator==(const Measured&) const = default;
};
// The limit and the gap above the suggestions for a card whose box starts `cardTop` below the
// top of a window `windowHeight` high; neither is below 0.
Measured measure(double windowHeight, double cardTop, double cardHeight, bool hasSuggestions);

// An audio source still transcribing, or whose transcription failed, has no actions row.
bool hideActions(const SourceModel& source);
// The message key of the open button's label.
QLatin1StringView viewButtonKey(const SourceModel& source, qsizetype sourceCount);
// The add button: an image source that is the notebook's only source.
bool showAddButton(const SourceModel& source, qsizetype sourceCount);
bool showSuggestions(bool isNotesEmpty, const QStringList& suggestions, qsizetype sourceCount);
// Between the content and the actions row.
double contentGap(const SourceModel& source, bool isNotesEmpty);

// A text that is absent, empty or white space only.
bool isBlank(const std::optional<QString>& text);

// How many image tiles show, their width shares, and the overflow tile's "+n" (none when every
// image shows): the overflow tile stands for itself and the images not shown.
int shownImageCount(qsizetype imageCount);
QList<int> tileWeights(int shownCount);
std::optional<QString> overflowLabel(qsizetype imageCount);

// The collapsed preview of a text or web source: the snippet when the notebook has one, else
// the content's first four non-empty lines flattened.
QString textPreview(const std::optional<QString>& snippet, const std::optional<QString>& content);

// The collapsed preview of an audio source. A blank snippet gives way to the transcript, so a
// notebook with an empty summary still previews what was said.
struct AudioPreview {
    QString text; // untranslated only for the no-transcript case (see `noTranscript`)
    bool noTranscript = false;
    bool dimmed = false; // 50 % and no line limit while the transcript is empty
    bool operator==(const AudioPreview&) const = default;
};
AudioPreview audioPreview(const std::optional<QString>& snippet, const QString& transcript);

// One row of the multiple-source card.
struct SourceRow {
    enum class Visual { pdfCover, pdfDefault, play, image, imageMissing, globe, videoThumb, quote };
    Visual visual = Visual::quote;
    QString picture; // the address of a picture visual
    QString cacheKey;
    QString line1;
    QString line2; // empty: no second line
    bool singleText = false; // text sources: one text of up to two lines in the line-2 style
    bool operator==(const SourceRow&) const = default;
};
SourceRow sourceRow(const SourceModel& source);

} // namespace SourceBriefRules
