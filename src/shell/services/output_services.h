#pragma once

#include "data/models/note_model.h"
#include "data/models/notebook_model.h"
#include "data/models/podcast_item.h"
#include "kit/models/w_option_item.h"
#include "shell/services/services.h"

#include <nlohmann/json_fwd.hpp>

#include <QList>
#include <QObject>
#include <QStringList>

#include <qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

// What the quiz and flash-card options sheet answers, as texts ("count" "5"); unset values were
// not chosen.
struct QuizCustomOptions {
    std::optional<QString> count;
    std::optional<QString> language;
    std::optional<QString> input;
};

// The outputs a notebook makes; each has one road in the outputs subsystem.
enum class OutputKind { podcast, brainrot, quiz, flash, slide, infographic, blog };

// What the lower subsystems use of the study and media outputs.
class OutputServices : public QObject {
    Q_OBJECT
public:
    // The short-video backgrounds in catalogue order; the first one is the fallback.
    virtual QList<WOptionItem> brainrotOptions() const = 0;
    // The name shown for a script line's speaker.
    virtual QString speakerDisplayName(const PodcastItem& item) const = 0;

    // Makes an output of `kind` for `notebook` from its prepared `note`: the road asks its
    // options, sends the job, stores the note and follows it until the server has made it.
    // Failures are toasts.
    virtual QCoro::Task<void> create(
        QWidget* page, OutputKind kind, std::optional<NoteModel> note, NotebookModel notebook) = 0;
    // Asks the server once for a podcast or short-video note its job is still making and stores the finished
    // note; failures are toasts only with `showLoading`.
    virtual QCoro::Task<void> refresh(QWidget* context, NoteModel note, bool showLoading = false) = 0;
    // The notes of a notebook just loaded: each podcast still loading is asked for once, one
    // after the other, while `context` lives.
    virtual QCoro::Task<void> checkLoading(QWidget* context, QList<NoteModel> notes) = 0;

    // The page of a quiz, flash-card or podcast note (`kind` "quiz", "flash", "podcast").
    virtual QWidget* buildNotePage(const QString& kind, const NoteModel& note) = 0;
    // The podcast export sheet over `context` with the export targets. Each choice goes to
    // `onSelect` with the target's id, the sub-action (none for the tile, "link" or "download")
    // and the note as the sheet left it.
    using ExportChoice
        = std::function<void(const QString& target, const std::optional<QString>& subAction, const NoteModel& note)>;
    virtual QCoro::Task<bool> showPodcastExportSheet(
        QWidget* context, NoteModel note, QList<WOptionItem> targets, ExportChoice onSelect) = 0;
    // The short-video export sheet, as the podcast's: each choice goes to `onSelect`.
    virtual QCoro::Task<bool> showBrainrotExportSheet(
        QWidget* context, NoteModel note, QList<WOptionItem> targets, ExportChoice onSelect) = 0;
    // The short-video preview dialog of a note's finished or running video.
    virtual QWidget* buildBrainrotPreviewDialog(const BrainrotModel& brainrot, const NoteModel& note) = 0;
    // The quiz (or flash-card) options sheet with its starting values; none when closed without
    // a result.
    virtual QCoro::Task<std::optional<QuizCustomOptions>> showQuizCustomSheet(
        QWidget* context, QString type, std::optional<QString> language, std::optional<QString> input) = 0;

    // --- The option sheets and outline editors of publishing. Each yields the chosen options
    // (or the edited outline), none when dismissed.

    using Options = nlohmann::ordered_json;
    virtual QCoro::Task<std::optional<Options>> showSlideConfigSheet(QWidget* context, bool isInfographic) = 0;
    // `PodcastConfigSheet`: "speaker_1_voice", "speaker_2_voice", "length", "format", "language"
    // and "input" as texts. `BrainrotConfigSheet`: "voice_id", "video_id" (texts) and
    // "no_watermark" (bool).
    virtual QCoro::Task<std::optional<Options>> showPodcastConfigSheet(QWidget* context, QString title = {}) = 0;
    virtual QCoro::Task<std::optional<Options>> showBlogConfigSheet(QWidget* context) = 0;
    virtual QCoro::Task<std::optional<Options>> showBrainrotConfigSheet(QWidget* context) = 0;
    virtual QCoro::Task<std::optional<QString>> showOutlineListSheet(QWidget* context, QStringList outlineList) = 0;
    virtual QCoro::Task<std::optional<QString>> showOutlineSheet(QWidget* context, QString outline) = 0;
};

