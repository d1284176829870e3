#pragma once

#include "data/models/notebook_model.h"
#include "data/models/source_model.h"
#include "kit/theme/w_color.h"
#include "recording/views/realtime_transcript.h"
#include "shell/navigation/mac_desktop_record_page.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class PageLayout;
class RecordProvider;
class RecordSheetBottom;
class WAnimationSwitcher;
class WAutoRefreshMixin;
struct AudioTranscript;

// The sub page on which a recording is set up, started, followed and finished. It keeps no
// recording state of its own: it reads and drives the one RecordProvider. Start creates the
// notebook and the recorded-audio source (which starts the recorder); closing the page leaves
// the recording running.
class RecordPage : public QWidget, public MacDesktopRecordPage {
    Q_OBJECT
    Q_INTERFACES(MacDesktopRecordPage)
public:
    struct Timings {
        int refreshMs = 600;
        // Between announcing the notebook and leaving setup.
        int announceDelayMs = 60;
        int cancelDelayMs = 8000;
        int liveSwitchFadeMs = 400;
    };
    static void setTimingsForTests(std::optional<Timings> timings);
    static Timings timings();

    // `source`: a fresh recorded-audio source to set up; none shows the recording under way (the
    // source store's selected audio source). `provider`: the mounted one when null.
    RecordPage(std::optional<SourceModel> source, bool startRecord,
        std::function<void(const NotebookModel&)> onCreated = {}, RecordProvider* provider = nullptr,
        QWidget* parent = nullptr);
    ~RecordPage() override;

    QCoro::Task<void> _handleStart();
    QCoro::Task<void> _handlePause();
    QCoro::Task<void> _handleResume();
    QCoro::Task<void> _handleTapDone();
    QCoro::Task<void> _handleTapSettings();
    void _handleToggleLive();
    void _handleRoughNote();
    void _handleTapShare();

    const std::optional<SourceModel>& source() const { return m_source; }
    bool isSetup() const { return m_isSetup; }
    bool isLive() const;
    std::optional<bool> translatable() const;
    std::optional<QString> translatedLang() const;

    // What the page shows now.
    enum class Mode { setup, live, notLive };
    Mode mode() const;
    RecordSheetBottom* controls() const { return m_controls; }
    RealtimeTranscript* transcript() const { return m_transcript; }
    QWidget* settingsButton() const { return m_settingsButton; }
    QWidget* shareButton() const { return m_shareButton; }
    // The live-transcription row (setup with the recorder stopped), else null.
    QWidget* liveSwitch() const;
    QWidget* roughNotesButton() const { return m_roughNotesButton; }
    bool showsNoTranscriptHint() const { return m_noTranscriptHint; }
    // The notice that live transcription cannot be reached (live mode only), else null.
    QWidget* liveUnavailableNotice() const { return m_liveUnavailableNotice; }
    bool showsLiveUnavailable() const;
    // How that notice looks in the current theme.
    struct NoticeLook {
        WColor fill;
        WColor title;
        WColor description;
        double radius = 0;
    };
    static NoticeLook noticeLook();
    // Every text of the body, top to bottom.
    QStringList bodyTexts() const;
    int rebuildCount() const { return m_rebuilds; }
    PageLayout* layoutFrame() const { return m_frame; }

    // Brings every part in line with the source, the mode and the recording.
    void rebuild();

    // The settings map the sheets start from: entries without a value dropped.
    QVariantMap currentSettings() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<void> startTask(
        std::shared_ptr<struct RecordPageStartState> state, std::shared_ptr<class WAsyncLoadingContext> context);
    QCoro::Task<void> applySettings(QVariantMap given, QVariantMap result);
    void rebuildBody();
    void rebuildControls();
    void updateTranscript(const QList<AudioTranscript>& transcripts);
    QWidget* buildHintList() const;
    QWidget* buildNoTranscriptHint() const;
    QWidget* buildLiveUnavailableNotice() const;
    QWidget* buildLiveSwitchRow();
    QWidget* buildRoughNotesButton();
    bool wantsNoTranscriptHint(const QList<AudioTranscript>& transcripts) const;
    bool isShown() const;
    QString recorderState() const;

    std::optional<SourceModel> m_source;
    bool m_isSetup = false;
    bool m_startRecord = false;
    bool m_firstFrameSeen = false;
    std::function<void(const NotebookModel&)> m_onCreated;
    QPointer<RecordProvider> m_provider;
    bool m_closed = false;
    int m_rebuilds = 0;

    PageLayout* m_frame = nullptr;
    QWidget* m_body = nullptr;
    QWidget* m_bottom = nullptr;
    QWidget* m_settingsButton = nullptr;
    QWidget* m_shareButton = nullptr;
    QPointer<RecordSheetBottom> m_controls;
    std::optional<bool> m_controlsSetup;
    std::optional<Mode> m_bodyMode;
    QPointer<WAnimationSwitcher> m_liveSwitchHost;
    std::optional<bool> m_liveRowValue;
    QPointer<QWidget> m_roughNotesButton;
    QPointer<QWidget> m_liveUnavailableNotice;
    QPointer<QWidget> m_transcriptHost;
    QPointer<RealtimeTranscript> m_transcript;
    bool m_noTranscriptHint = false;
    WAutoRefreshMixin* m_refresh = nullptr;
};
