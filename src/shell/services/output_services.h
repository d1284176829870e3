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

// What the lower subsystems use of the study and media outputs.
class OutputServices : public QObject {
    Q_OBJECT
public:
    // The short-video backgrounds in catalogue order; the first one is the fallback.
    virtual QList<WOptionItem> brainrotOptions() const = 0;
    // The name shown for a script line's speaker.
    virtual QString speakerDisplayName(const PodcastItem& item) const = 0;

    // Makes an output of `kind` for `notebook` from its prepared `note`: the road asks its
    // options, sends the job, stores the note and follows it until the server has made it (or,
    // for quizzes and flash cards, sends `request` and opens the page; these take over the
    // loading overlay note creation shows). Failures are toasts.
    virtual QCoro::Task<void> create(QWidget* page, OutputKind kind, std::optional<NoteModel> note,
        NotebookModel notebook, OutputRequest request = {}) = 0;
    // Asks the server once for a podcast or short-video note its job is still making and stores the finished
    // note; failures are toasts only with `showLoading`.
    virtual QCoro::Task<void> refresh(QWidget* context, NoteModel note, bool showLoading = false) = 0;
    // The notes of a notebook just loaded: each podcast still loading is asked for once, one
    // after the other, while `context` lives.
    virtual QCoro::Task<void> checkLoading(QWidget* context, QList<NoteModel> notes) = 0;
    // Publishes `notebook` as a post of `kind` (slide deck, infographic, blog, podcast or short
    // video); without a kind the road asks for one. Failures are toasts.
    virtual QCoro::Task<void> publish(QWidget* page, NotebookModel notebook, std::optional<OutputKind> kind) = 0;

    // The page of a quiz, flash-card or podcast note.
    virtual QWidget* buildNotePage(OutputKind kind, const NoteModel& note) = 0;
    // The export sheet of a podcast or short-video note (`kind`) over `context` with the export
    // targets. Each choice goes to `onSelect` with the target's id, the sub-action (none for the
    // tile, "link" or "download") and the note as the sheet left it. False when the kind has no
    // such sheet.
    using ExportChoice
        = std::function<void(const QString& target, const std::optional<QString>& subAction, const NoteModel& note)>;
    virtual QCoro::Task<bool> exportNote(
        QWidget* context, OutputKind kind, NoteModel note, QList<WOptionItem> targets, ExportChoice onSelect) = 0;
    // The short-video preview dialog of a note's finished or running video.
    virtual QWidget* buildBrainrotPreviewDialog(const BrainrotModel& brainrot, const NoteModel& note) = 0;

    // What an output's options sheet answers, keys and values as the server takes them.
    using Options = nlohmann::ordered_json;
};

