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

// What the lower subsystems use of the study and media outputs. The default knows no short-video
// backgrounds, names a podcast speaker by the voice id, shows a titled placeholder for the note
// pages and answers no options from the options sheet.
class OutputServices : public QObject {
    Q_OBJECT
public:
    // The short-video backgrounds in catalogue order; the first one is the fallback.
    virtual QList<WOptionItem> brainrotOptions() const { return {}; }
    // The name shown for a script line's speaker.
    virtual QString speakerDisplayName(const PodcastItem& item) const { return item.voiceId(); }

    // Makes an output of `kind` for `notebook` from its prepared `note`: the road asks its
    // options, sends the job, stores the note and follows it until the server has made it.
    // Failures are toasts. The default makes nothing.
    virtual QCoro::Task<void> create(
        QWidget* page, OutputKind kind, std::optional<NoteModel> note, NotebookModel notebook);
    // Asks the server once for a podcast or short-video note its job is still making and stores the finished
    // note; failures are toasts only with `showLoading`. The default asks nothing.
    virtual QCoro::Task<void> refresh(QWidget* context, NoteModel note, bool showLoading = false);
    // The notes of a notebook just loaded: each podcast still loading is asked for once, one
    // after the other, while `context` lives. The default asks nothing.
    virtual QCoro::Task<void> checkLoading(QWidget* context, QList<NoteModel> notes);
    // Publishes `notebook` as a post of `kind` (slide deck, infographic, blog, podcast or short
    // video); without a kind the road asks for one. Failures are toasts. The default publishes
    // nothing.
    virtual QCoro::Task<void> publish(QWidget* page, NotebookModel notebook, std::optional<OutputKind> kind);

    // The page of a quiz, flash-card or podcast note (`kind` "quiz", "flash", "podcast").
    virtual QWidget* buildNotePage(const QString& kind, const NoteModel& note);
    // The export sheet of a podcast or short-video note (`kind`) over `context` with the export
    // targets. Each choice goes to `onSelect` with the target's id, the sub-action (none for the
    // tile, "link" or "download") and the note as the sheet left it. False when the kind has no
    // such sheet; the default shows nothing and answers false.
    using ExportChoice
        = std::function<void(const QString& target, const std::optional<QString>& subAction, const NoteModel& note)>;
    virtual QCoro::Task<bool> exportNote(
        QWidget* context, OutputKind kind, NoteModel note, QList<WOptionItem> targets, ExportChoice onSelect);
    // The short-video preview dialog of a note's finished or running video.
    virtual QWidget* buildBrainrotPreviewDialog(const BrainrotModel& brainrot, const NoteModel& note);
    // The quiz (or flash-card) options sheet with its starting values; none when closed without
    // a result.
    virtual QCoro::Task<std::optional<QuizCustomOptions>> showQuizCustomSheet(
        QWidget* context, QString type, std::optional<QString> language, std::optional<QString> input);

    // What an output's options sheet answers, keys and values as the server takes them.
    using Options = nlohmann::ordered_json;
};

template <> struct ServiceDefault<OutputServices> {
    static std::shared_ptr<OutputServices> makeDefault() { return std::make_shared<OutputServices>(); }
};
