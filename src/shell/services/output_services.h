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
#include <memory>
#include <optional>

class QWidget;

// The outputs a notebook makes; each has one road in the outputs subsystem.
enum class OutputKind { podcast, brainrot, quiz, flash, slide, infographic, blog };

// What note creation settled before it hands a quiz or flash cards over: the generation request
// (notebook, sources and notes in use, kind), whether the user is asked for the options, and the
// language and instruction of the user template the entry stands for (the sheet's starting
// values when it asks, else the options sent).
struct OutputRequest {
    std::shared_ptr<const nlohmann::ordered_json> body;
    bool askOptions = false;
    std::optional<QString> language;
    std::optional<QString> input;
};

// What the lower subsystems use of the study and media outputs. The default knows no short-video
// backgrounds, names a podcast speaker by the voice id and shows a titled placeholder for the note
// pages.
class OutputServices : public QObject {
    Q_OBJECT
public:
    // The short-video backgrounds in catalogue order; the first one is the fallback.
    virtual QList<WOptionItem> brainrotOptions() const { return {}; }
    // The name shown for a script line's speaker.
    virtual QString speakerDisplayName(const PodcastItem& item) const { return item.voiceId(); }

    // Makes an output of `kind` for `notebook` from its prepared `note`: the road asks its
    // options, sends the job, stores the note and follows it until the server has made it (or,
    // for quizzes and flash cards, sends `request` and opens the page; these take over the
    // loading overlay note creation shows). Failures are toasts. The default makes nothing.
    virtual QCoro::Task<void> create(QWidget* page, OutputKind kind, std::optional<NoteModel> note,
        NotebookModel notebook, OutputRequest request = {});
    // Asks the server once for a podcast or short-video note its job is still making and stores the finished
    // note; failures are toasts only with `showLoading`. The default asks nothing.
    virtual QCoro::Task<void> refresh(QWidget* context, NoteModel note, bool showLoading = false);
    // The notes of a notebook just loaded: each podcast still loading is asked for once, one
    // after the other, while `context` lives. The default asks nothing.
    virtual QCoro::Task<void> checkLoading(QWidget* context, QList<NoteModel> notes);

    // The page of a quiz, flash-card or podcast note.
    virtual QWidget* buildNotePage(OutputKind kind, const NoteModel& note);
    // The podcast export sheet over `context` with the export targets. Each choice goes to
    // `onSelect` with the target's id, the sub-action (none for the tile, "link" or "download")
    // and the note as the sheet left it. The default shows nothing and answers false.
    using ExportChoice
        = std::function<void(const QString& target, const std::optional<QString>& subAction, const NoteModel& note)>;
    virtual QCoro::Task<bool> showPodcastExportSheet(
        QWidget* context, NoteModel note, QList<WOptionItem> targets, ExportChoice onSelect);
    // The short-video export sheet, as the podcast's: each choice goes to `onSelect`. The
    // default shows nothing and answers false.
    virtual QCoro::Task<bool> showBrainrotExportSheet(
        QWidget* context, NoteModel note, QList<WOptionItem> targets, ExportChoice onSelect);
    // The short-video preview dialog of a note's finished or running video.
    virtual QWidget* buildBrainrotPreviewDialog(const BrainrotModel& brainrot, const NoteModel& note);

    // --- The option sheets and outline editors of publishing. Each yields the chosen options
    // (or the edited outline), none when dismissed; the defaults open nothing and answer none.

    using Options = nlohmann::ordered_json;
    virtual QCoro::Task<std::optional<Options>> showSlideConfigSheet(QWidget* context, bool isInfographic);
    // `PodcastConfigSheet`: "speaker_1_voice", "speaker_2_voice", "length", "format", "language"
    // and "input" as texts. `BrainrotConfigSheet`: "voice_id", "video_id" (texts) and
    // "no_watermark" (bool). Until those sheets land, both defaults ask with a plain action sheet
    // whose one choice goes on with no options (the server's own).
    virtual QCoro::Task<std::optional<Options>> showPodcastConfigSheet(QWidget* context, QString title = {});
    virtual QCoro::Task<std::optional<Options>> showBlogConfigSheet(QWidget* context);
    virtual QCoro::Task<std::optional<Options>> showBrainrotConfigSheet(QWidget* context);
    virtual QCoro::Task<std::optional<QString>> showOutlineListSheet(QWidget* context, QStringList outlineList);
    virtual QCoro::Task<std::optional<QString>> showOutlineSheet(QWidget* context, QString outline);
};

template <> struct ServiceDefault<OutputServices> {
    static std::shared_ptr<OutputServices> makeDefault() { return std::make_shared<OutputServices>(); }
};
