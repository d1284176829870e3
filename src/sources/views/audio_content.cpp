/*
 * Builds the page for an audio source around one audio player and keeps the transcript in step
 * with it. Position and state signals from the player are stored and pushed to the transcript by
 * refreshPositions, while a tap on a segment goes the other way as a seek and a resume. The
 * constructor makes the player first, then the bar that shares it, then the header and the list.
 * Renames, the speaker switch and the refresh run as spawned tasks through SourceUtils and
 * SourceJob. The callbacks given to child widgets hold a QPointer, so a call that comes after the
 * view is gone does nothing.
 */
#include "sources/views/audio_content.h"

#include "data/catalog/app_message_keys.h"
#include "data/extensions/source_model_extension.h"
#include "kit/async/spawn.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_route.h"
#include "kit/w_i18n.h"
#include "recording/views/realtime_transcript.h"
#include "sources/job/source_job.h"
#include "sources/job/source_job_item.h"
#include "sources/model/note_source_model_extension.h"
#include "sources/model/source_display_values.h"
#include "platform/media/i_audio_player.h"
#include "sources/store/source_provider.h"
#include "sources/views/player_wrapper.h"
#include "sources/views/source_views.h"
#include "sources/views/speaker_sheet.h"
#include "sources/wizard/source_utils.h"
#include "ui_kit/controls/w_toggles.h"
#include "ui_kit/scroll/w_scroll_bar2.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A speaker name that reports a tap anywhere in its box.
class AudioContentName : public QLabel {
public:
    AudioContentName(const QString& text, std::function<void()> onTap, QWidget* parent)
        : QLabel(text, parent)
        , m_onTap(std::move(onTap))
    {
        // QLabel guesses the format by default, so a name that looks like markup would be rendered
        // as rich text instead of being shown as typed.
        setTextFormat(Qt::PlainText);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

RealtimeTranscriptJob AudioContent::jobOf(const SourceModel& source)
{
    RealtimeTranscriptJob job;
    // A running transcription wins over the stat of the uploaded audio, so the empty state shows
    // loading whatever that stat says.
    job.stat
        = SourceTraits::isTranscribing(source) ? WStat::loading : SourceTraits::uploadedAudioTranscribeStat(source);
    if (source.payload && source.payload->transcribe)
        job.errorMessage = source.payload->transcribe->error_message;
    return job;
}

SourceSpeakers::SourceSpeakers(QWidget* header, QStringList names, OnTap onTap, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(qRound(12_h));
    if (header)
        column->addWidget(header);
    auto* flow = new SourceFlow(8_w, 6_h, this);
    const WTextStyle style = wWithOpacity(myTextTheme().mainBodyMediumHighlight(), 0.4);
    for (int i = 0; i < names.size(); ++i) {
        // The comma belongs to the label's text only: "Ann" and "Bob" show as "Ann," and "Bob",
        // while the tap below hands back the bare names[i].
        const QString shown = i + 1 < names.size() ? names[i] + QLatin1Char(',') : names[i];
        // Each label keeps its own copy of the list, so the index and the names it reports always
        // belong together.
        auto* label = new AudioContentName(shown, [onTap, names, i] {
            if (onTap)
                onTap(names[i], i, names);
        }, flow);
        label->setFont(style.toFont());
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, style.color.value_or(myColorTheme().text).toQColor());
        label->setPalette(palette);
        flow->add(label);
        m_labels.append(label);
    }
    column->addWidget(flow);
}

// Reads the labels back, commas included, so an entry other than the last does not equal the
// speaker's name.
QStringList SourceSpeakers::shownNames() const
{
    QStringList names;
    for (const QLabel* label : m_labels)
        names << label->text();
    return names;
}

AudioContent::AudioContent(
    SourceModel source, NotebookModel notebook, QMarginsF padding, OnTapSpeakers onTapSpeakers, QWidget* parent)
    : QWidget(parent)
    , m_source(std::move(source))
    , m_notebook(std::move(notebook))
    , m_padding(padding)
    , m_onTapSpeakers(std::move(onTapSpeakers))
    , m_player(IAudioPlayer::create())
{
    // Position and play state arrive through separate signals, but the transcript takes both at
    // once. Each handler therefore stores its own half and lets refreshPositions send the latest
    // pair.
    connect(m_player.get(), &IAudioPlayer::positionChanged, this, [this](qint64 ms) {
        m_positionMs = ms;
        refreshPositions();
    });
    connect(m_player.get(), &IAudioPlayer::stateChanged, this, [this](IAudioPlayer::State state) {
        m_playing = state == IAudioPlayer::State::playing;
        refreshPositions();
    });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(qRound(20_h));
    // The bar borrows this view's player, so the bar's controls and the taps on segments drive the
    // same playback.
    m_playerWrapper = new PlayerWrapper(m_source, m_player.get(), std::nullopt, m_padding, this);
    column->addWidget(m_playerWrapper);

    m_page = new QScrollArea(this);
    m_page->setWidgetResizable(true);
    m_page->setFrameShape(QFrame::NoFrame);
    m_page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    WScrollBar2::styleBar(m_page);
    // Made without a parent because setWidget below hands its ownership to the scroll area.
    auto* content = new QWidget;
    auto* inner = new QVBoxLayout(content);
    inner->setContentsMargins(0, 0, 0, 100); // room below the last row
    inner->setSpacing(0);

    // Without segments no header is built, so m_header, m_speakers and m_switch all stay null and
    // callers must check them.
    const QList<AudioTranscript> segments = NoteSourceModelExtension::lazyAudioTranscripts(m_source);
    if (!segments.isEmpty()) {
        m_header = buildHeader();
        inner->addWidget(m_header);
    }
    const QPointer<AudioContent> self(this);
    RealtimeTranscript::Options options;
    options.padding = m_padding;
    options.gap = 16;
    options.minHeight = 60;
    // The page scrolls the list with the header above it: a list that scrolled on its own would
    // keep only the height it asks for and end above the page's bottom.
    options.scrollable = false;
    options.reverse = false;
    // A missing payload or an unset flag counts as not hidden, so the labels show by default.
    options.showSpeaker = !(m_source.payload && m_source.payload->hide_speaker.value_or(false));
    options.source = jobOf(m_source);
    // Leaves 100 of the screen's height free but does not go below 100: a height of 900 gives 800,
    // and one of 150 gives 100.
    options.containerHeight = std::max(WScreenUtil::instance().screenHeight() - 100, 100.0);
    options.onTap = [self](const AudioTranscript& segment) {
        if (self)
            self->handleTapTranscriptItem(segment);
    };
    options.onTapSpeaker = [self](const AudioTranscript& segment, int index) {
        if (self)
            spawn(self->handleTapSpeaker(segment, index), QStringLiteral("AudioContent.speaker"));
    };
    options.onRefreshTranscribe = [self] {
        if (self)
            spawn(self->handleRefreshTranscribe(), QStringLiteral("AudioContent.refresh"));
    };
    m_transcript = new RealtimeTranscript(segments, std::move(options), content);
    inner->addWidget(m_transcript);
    inner->addStretch(1);
    m_page->setWidget(content);
    // The stretch gives the page all the height that the player bar leaves over.
    column->addWidget(m_page, 1);
}

AudioContent::~AudioContent()
{
    // Disconnecting comes before release, so that a state change sent while the player shuts down
    // cannot run a handler on a view under destruction. The player itself goes with the members,
    // before QWidget deletes the child widgets; PlayerWrapper's destructor releases only a player
    // it made itself.
    m_player->disconnect(this);
    m_player->release();
}

QWidget* AudioContent::buildHeader()
{
    auto* header = new QWidget;
    auto* column = new QVBoxLayout(header);
    QMargins margins = m_padding.toMargins();
    margins.setBottom(margins.bottom() + qRound(12_h)); // under the "Transcript" heading
    column->setContentsMargins(margins);
    column->setSpacing(qRound(20_h));
    // With a snippet, the tags share a block with it at a gap of 12. Without one they go straight
    // into the column, so no empty block adds a gap above them.
    const QString snippet = m_notebook.snippet.value_or(QString());
    if (!snippet.isEmpty()) {
        auto* block = new QWidget(header);
        auto* blockColumn = new QVBoxLayout(block);
        blockColumn->setContentsMargins(0, 0, 0, 0);
        blockColumn->setSpacing(qRound(12_h));
        blockColumn->addWidget(SourceSnippet(true, snippet, std::nullopt, block));
        blockColumn->addWidget(new HashTags(true, m_notebook, block));
        column->addWidget(block);
    } else {
        column->addWidget(new HashTags(true, m_notebook, header));
    }
    const QStringList speakers = SourceTraits::speakers(m_source);
    if (!speakers.isEmpty()) {
        // Has no parent yet; SourceSpeakers puts it in its own column, which adopts it.
        auto* titleRow = new QWidget;
        auto* row = new QHBoxLayout(titleRow);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(qRound(6_w));
        row->addWidget(SourceTitle(wTr(Msg::widgetsSourceDetailsSpeakers), titleRow));
        const QPointer<AudioContent> self(this);
        // The switch means "show", the inverse of the payload's hide_speaker. Its new value is
        // ignored, because the handler asks for a toggle of the source's setting.
        m_switch = new TSwitch({ .value = !(m_source.payload && m_source.payload->hide_speaker.value_or(false)),
                                   .onChanged = [self](bool) {
                                       if (self)
                                           self->handleToggleHideSpeaker();
                                   },
                                   .width = 33_w },
            titleRow);
        row->addWidget(m_switch, 0, Qt::AlignVCenter);
        row->addStretch(1);
        m_speakers = new SourceSpeakers(titleRow, speakers, m_onTapSpeakers, header);
        column->addWidget(m_speakers);
    }
    auto* title = SourceTitle(wTr(Msg::detailsSourceTranscript), header);
    column->addWidget(title);
    return header;
}

void AudioContent::refreshPositions()
{
    // Needs m_transcript, which the constructor creates after connecting the player's signals.
    m_transcript->setPositions(m_positionMs, m_playing, std::nullopt);
}

void AudioContent::handleTapTranscriptItem(const AudioTranscript& segment)
{
    // Segment starts are scaled by 1000 for the player: a start of 12 seeks to 12000, and a
    // missing start seeks to 0. The resume makes a paused player start at once.
    m_player->seek(segment.start.value_or(0) * 1000);
    m_player->resume();
}

// The segment is taken by value because the coroutine may outlive the reference its caller had.
QCoro::Task<void> AudioContent::handleTapSpeaker(AudioTranscript segment, int index)
{
    const SourceProvider* store = SourceProvider::find();
    // The speakers offered and the source renamed come from the first entry of the store's current
    // list, not from m_source. Without a store or an entry no sheet opens.
    const QList<SourceModel> current = store ? store->currentList() : QList<SourceModel>();
    if (current.isEmpty())
        co_return;
    const SourceModel first = current.first();
    const QString oldName = segment.speaker.value_or(QString());
    // The callback has to close the sheet, yet it is created before the sheet exists. The shared
    // holder is filled right after construction, and its QPointer turns null if the sheet is
    // already gone.
    auto holder = std::make_shared<QPointer<SpeakerSheet>>();
    auto* sheet = new SpeakerSheet(
        oldName, SourceTraits::speakers(first), [holder, first, oldName, index](const QString& name) {
            if (*holder)
                WRoute::close(*holder);
            // Choosing the name the segment already has closes the sheet without an update.
            if (name != oldName)
                spawn(SourceUtils::handleUpdateSpeaker(first, oldName, name, false, index),
                    QStringLiteral("AudioContent.rename"));
        });
    *holder = sheet;
    co_await WNavigatorUtils::showModalBottomSheet(this, sheet); // nothing of this view is used after
}

void AudioContent::handleToggleHideSpeaker()
{
    spawn(SourceUtils::handleToggleSourceHideSpeaker(m_source), QStringLiteral("AudioContent.hideSpeaker"));
}

QCoro::Task<void> AudioContent::handleRefreshTranscribe()
{
    // A source that yields no job item ends here, before the overlay is shown.
    const std::optional<SourceJobItem> item = SourceJobItem::fromSource(m_source);
    if (!item)
        co_return;
    WLoadingUtils::showLoading(true);
    try {
        // Named before the co_await: GCC 12 may destroy argument temporaries twice.
        QCoro::Task<void> pass = SourceJob::instance().processImmediately(*item, false);
        co_await std::move(pass);
    } catch (...) {
        // A failed pass only closes the overlay.
    }
    // Reached after success and failure alike, so each showLoading gets its dismiss. No member is
    // used after the co_await, so the view may be gone by then.
    WLoadingUtils::dismiss();
}
