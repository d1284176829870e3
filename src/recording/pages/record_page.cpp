/*
 * Runs the recording page through its setup, live and non-live layouts and turns taps into calls
 * on the recorder, the notebook and source services and the preferences. The handlers change
 * m_source and m_isSetup, and rebuild() derives the widgets from these, the provider's recorder
 * state and the elapsed time. A start goes from _handleStart through a loading overlay to
 * startTask, which creates a notebook and then a source before it leaves setup; a failure comes
 * back to _handleStart, which removes the notebook. Settings travel as a map from currentSettings
 * to a sheet and back into applySettings. Handlers are coroutines that may outlive the page, so
 * they hold a QPointer and test it after a wait before they touch members.
 */
#include "recording/pages/record_page.h"

#include "data/catalog/app_message_keys.h"
#include "data/config/config_provider_extension.h"
#include "kit/async/completer.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/net/w_cancel_token.h"
#include "kit/store/w_storage_utils.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_text_theme.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_animation_switcher.h"
#include "kit/ui/w_layout_items.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_page_utils.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_auto_refresh_mixin.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "recording/recognisers/w_locale_utils_extension.h"
#include "recording/session/record_provider.h"
#include "recording/session/w_recorder.h"
#include "recording/views/realtime_transcript.h"
#include "recording/views/record_settings_sheets.h"
#include "recording/views/record_sheet_bottom.h"
#include "recording/views/rough_notes_sheet.h"
#include "shell/layout/page_layout.h"
#include "shell/services/export_services.h"
#include "shell/services/notebook_services.h"
#include "shell/services/source_services.h"
#include "shell/utils/page_sheets.h"
#include "shell/w_event_emitter_extension.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/controls/w_toggles.h"
#include "ui_kit/widgets/w_tap_handler.h"
#include "ui_kit/widgets/w_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <cmath>

using Json = nlohmann::ordered_json;

// What one Start keeps between its steps and its failure road.
struct RecordPageStartState {
    std::optional<QString> title;
    SourceModel source;
    // Each of the two requests has its own token; a cancel fires both, so whichever request is
    // under way is reached.
    WCancelTokenPtr notebookToken = WCancelToken::create();
    WCancelTokenPtr sourceToken = WCancelToken::create();
    // Empty until the notebook has been added. After a failure, a value here means there is a
    // notebook to remove again.
    std::optional<NotebookModel> notebook;
};

namespace {

// The language is stored under a key of its own, while the settings map calls it "lang". The other
// three texts are both preference keys and map keys, and applySettings writes map keys into the
// payload's JSON, so renaming one changes both the storage and the payload field.
const QString kRecPagePrefLang = QStringLiteral("last_transcript_lang");
const QString kRecPagePrefBackup = QStringLiteral("backup");
const QString kRecPagePrefContinuous = QStringLiteral("continuous");
const QString kRecPagePrefMix = QStringLiteral("mix_with_others");

// Hands out a reference to a static made on first use, so setTimingsForTests can assign through it
// and timings() reads the same object.
std::optional<RecordPage::Timings>& recPageTimingsOverride()
{
    static std::optional<RecordPage::Timings> timings;
    return timings;
}

const WScreenUtil& recPageScreen() { return WScreenUtil::instance(); }

bool recPageMix()
{
    // A stored choice wins; the configured default counts only while nothing has been stored.
    return WStorageUtils::getBool(kRecPagePrefMix).value_or(ConfigProviderExtension::inForce().useMixWithOthers());
}

// The settings sheets hand back booleans, texts and numbers only.
Json recPageJsonOf(const QVariant& value)
{
    // The exact stored type decides the JSON type. Both integer kinds widen to 64 bits, and a type
    // not listed, or an invalid variant, becomes a JSON null.
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString:
        return value.toString().toStdString();
    default:
        return nullptr;
    }
}

std::optional<QString> recPageText(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    // Another type counts as no text instead of being converted: a number 5 under the key gives
    // nullopt, not "5".
    if (!value.isValid() || value.isNull() || value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

// A centred column at most 390 units wide.
QWidget* recPageNarrow(QWidget* content)
{
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    content->setMaximumWidth(int(recPageScreen().w(390)));
    // An aligned item keeps its preferred width instead of filling its cell. The stretch gives
    // that cell the whole row, so the content sits in the middle and the maximum width caps it.
    row->addWidget(content, 1, Qt::AlignHCenter);
    return holder;
}

WText* recPageBullet(QLatin1StringView key)
{
    WTextStyle style = myTextTheme().mainbodyMedium;
    style.color = myColorTheme().text.withOpacity(0.6);
    return new WText(QStringLiteral("- ") + wTr(key), { .style = style, .textAlign = WTextAlign::center });
}

// The faint rounded fill behind the page's row controls.
void recPagePaintFill(QWidget* view, double radius)
{
    // Qt lets a widget be painted only during its own paint event, so call this from the view's
    // paintEvent.
    QPainter painter(view);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(myColorTheme().text.withOpacity(0.06).toQColor());
    painter.drawRoundedRect(QRectF(view->rect()), radius, radius);
}

// The rounded row with the rough-notes icon and title.
class RecPageRoughNotesButton : public QWidget {
public:
    explicit RecPageRoughNotesButton(std::function<void()> onTap)
    {
        const WScreenUtil& s = recPageScreen();
        setCursor(Qt::PointingHandCursor);
        WTapTracker::attachButton(this, std::move(onTap), QStringLiteral("RecordPage"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(int(s.w(14)), int(s.h(8)), int(s.w(16)), int(s.h(8)));
        row->setSpacing(int(s.w(6)));
        row->addWidget(new WSvgPicture({ .path = wAssetPath(QStringLiteral("svgs/common/text.sparkless.svg")),
            .width = s.w(16),
            .height = s.w(16),
            .color = myColorTheme().text }));
        WTextStyle style = myTextTheme().buttonMedium;
        style.color = myColorTheme().text;
        row->addWidget(new WText(wTr(Msg::sheetRoughNotesTitle), { .style = style }));
    }

protected:
    // Half the height as the radius makes the ends full half circles: a row 40 high gets a radius
    // of 20.
    void paintEvent(QPaintEvent*) override { recPagePaintFill(this, height() / 2.0); }
};

// The notice that live transcription cannot be reached: a tinted rounded box.
class RecPageNotice : public QWidget {
public:
    RecPageNotice()
    {
        const WScreenUtil& s = recPageScreen();
        const RecordPage::NoticeLook look = RecordPage::noticeLook();
        setObjectName(QStringLiteral("liveUnavailable"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(int(s.w(16)), int(s.h(12)), int(s.w(16)), int(s.h(12)));
        column->setSpacing(int(s.h(4)));
        WTextStyle title = myTextTheme().mainbodyMedium;
        title.fontWeight = 600;
        title.color = look.title;
        column->addWidget(new WText(wTr(Msg::sheetRecordLiveTranscriptionUnavailable), { .style = title }));
        WTextStyle text = myTextTheme().mainbodySmall;
        text.color = look.description;
        column->addWidget(new WText(wTr(Msg::sheetRecordLiveTranscriptionUnavailableDesc), { .style = text }));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The look is fetched again on each paint, so the fill uses the theme as it is then, while
        // the text colours stay as they were when the notice was built.
        const RecordPage::NoticeLook look = RecordPage::noticeLook();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(look.fill.toQColor());
        painter.drawRoundedRect(QRectF(rect()), look.radius, look.radius);
    }
};

// The rounded row of the live-transcription switch.
class RecPageLiveRow : public QWidget {
public:
    RecPageLiveRow(bool value, std::function<void(bool)> onChanged)
    {
        const WScreenUtil& s = recPageScreen();
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(int(s.w(16)), int(s.h(10)), int(s.w(12)), int(s.h(10)));
        WTextStyle style = myTextTheme().mainbodyMedium;
        style.color = myColorTheme().text;
        // The stretch gives spare width to the label, which keeps the switch at the right edge at
        // any width between the two limits below.
        row->addWidget(new WText(wTr(Msg::sheetRecordLiveTranscription), { .style = style }), 1, Qt::AlignVCenter);
        m_switch = new TSwitch({ .value = value, .onChanged = std::move(onChanged) });
        row->addWidget(m_switch, 0, Qt::AlignVCenter);
        setMinimumWidth(int(s.w(300)));
        setMaximumWidth(int(s.w(390)));
    }
    TSwitch* toggle() const { return m_switch; }

protected:
    void paintEvent(QPaintEvent*) override { recPagePaintFill(this, recPageScreen().r(12)); }

private:
    TSwitch* m_switch = nullptr;
};

} // namespace

// Passing nullopt brings the defaults back. The refresh interval is read once, in the constructor,
// so set it before the page is made; the fade, cancel and announce delays are read when they are
// used.
void RecordPage::setTimingsForTests(std::optional<Timings> timings) { recPageTimingsOverride() = timings; }

RecordPage::Timings RecordPage::timings() { return recPageTimingsOverride().value_or(Timings {}); }

// A given source opens the page in setup. Without one the page starts past setup, on the source
// that SourceServices has selected. A null provider is replaced by RecordProvider::find(), and
// m_provider is still tested before each dereference below.
RecordPage::RecordPage(std::optional<SourceModel> source, bool startRecord,
    std::function<void(const NotebookModel&)> onCreated, RecordProvider* provider, QWidget* parent)
    : QWidget(parent)
    , m_isSetup(source.has_value())
    , m_startRecord(startRecord)
    , m_onCreated(std::move(onCreated))
    , m_provider(provider ? provider : RecordProvider::find())
{
    setObjectName(QStringLiteral("record"));
    if (source) {
        m_source = std::move(source);
        if (m_source->payload) {
            // The defaults of the next recording, as the preferences keep them.
            SourceModel::Payload& payload = *m_source->payload;
            payload.lang = WStorageUtils::getString(kRecPagePrefLang);
            payload.backup = WStorageUtils::getBool(kRecPagePrefBackup);
            payload.continuous = WStorageUtils::getBool(kRecPagePrefContinuous);
            // Mix always gets a definite value through the configured default, whereas backup and
            // continuous stay empty when nothing is stored.
            payload.mix_with_others = recPageMix();
        }
    } else {
        m_source = Services::get<SourceServices>().selectedAudioSource();
    }

    const WScreenUtil& s = recPageScreen();
    auto* trailing = new QWidget;
    auto* trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, int(s.w(12)), 0);
    trailingRow->setSpacing(int(s.w(8)));
    // Turns null when the page is destroyed, so a callback that fires late does nothing.
    QPointer<RecordPage> self(this);
    m_settingsButton = new TIconButton({ .icon = new WIcon(QStringLiteral("slider.horizontal.3")),
        .onTap = [self] {
            if (self)
                spawn(self->_handleTapSettings(), QStringLiteral("RecordPage.settings"));
        } });
    m_shareButton = new TIconButton({ .icon = new WIcon(QStringLiteral("square.and.arrow.up")),
        .onTap = [self] {
            if (self)
                self->_handleTapShare();
        } });
    trailingRow->addWidget(m_settingsButton);
    trailingRow->addWidget(m_shareButton);

    m_body = new QWidget;
    auto* bodyColumn = new QVBoxLayout(m_body);
    const int side = int(s.w(24));
    bodyColumn->setContentsMargins(side, int(s.h(16)), side, int(s.h(8)));
    bodyColumn->setSpacing(int(s.h(16)));
    m_bottom = new QWidget;
    auto* bottomColumn = new QVBoxLayout(m_bottom);
    bottomColumn->setContentsMargins(0, 0, 0, 0);

    m_frame = new PageLayout(
        { .title = wTr(Msg::sheetRecordTitle), .bottomSheet = m_bottom, .suffix = trailing, .body = m_body });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_frame);

    if (m_provider) {
        connect(m_provider, &RecordProvider::changed, this, &RecordPage::rebuild);
        // New lines go straight to the transcript view without a full rebuild. Outside live mode
        // they are dropped, as there is no view to take them.
        connect(
            &m_provider->liveTranscript(), &LiveTranscript::changed, this, [this](const QList<AudioTranscript>& list) {
                if (mode() == Mode::live)
                    updateTranscript(list);
            });
    }
    // Elapsed time and the no-transcript hint follow the clock, not only the recording's events.
    m_refresh = new WAutoRefreshMixin(m_body, std::chrono::milliseconds(timings().refreshMs), [this] { rebuild(); });
    // The body is watched for its first paint, which eventFilter uses as the sign that the page is
    // on screen.
    m_body->installEventFilter(this);
    // Must stay last: it uses the share button and the layouts of the body and the bottom area,
    // all made above.
    rebuild();
}

// From here on isShown() is false and rebuild() returns at once, so a late call does not touch
// widgets that are being torn down.
RecordPage::~RecordPage() { m_closed = true; }

bool RecordPage::eventFilter(QObject* watched, QEvent* event)
{
    // The flag is set on the first paint whether or not a start was asked for, so later paints
    // cannot start a second recording. The event itself is passed on, and painting goes ahead as
    // usual.
    if (watched == m_body && event->type() == QEvent::Paint && !m_firstFrameSeen) {
        m_firstFrameSeen = true;
        if (m_startRecord) {
            QPointer<RecordPage> self(this);
            // After the first frame: on the next turn of the loop.
            QTimer::singleShot(0, this, [self] {
                if (self)
                    spawn(self->_handleStart(), QStringLiteral("RecordPage.start"));
            });
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool RecordPage::isShown() const { return !m_closed; }

// Without a provider the state reads "stop", so the page behaves as if nothing were recording.
QString RecordPage::recorderState() const { return m_provider ? m_provider->state() : QStringLiteral("stop"); }

// A missing source, payload or flag counts as not live.
bool RecordPage::isLive() const { return m_source && m_source->payload && m_source->payload->is_live.value_or(false); }

std::optional<bool> RecordPage::translatable() const
{
    return m_source && m_source->payload ? m_source->payload->translatable : std::nullopt;
}

std::optional<QString> RecordPage::translatedLang() const
{
    return m_source && m_source->payload ? m_source->payload->translated_lang : std::nullopt;
}

RecordPage::Mode RecordPage::mode() const
{
    // Setup is tested first, so flipping the live switch during setup changes only the value in
    // the row. The live or non-live layout is chosen once startTask has cleared m_isSetup.
    if (m_isSetup)
        return Mode::setup;
    return isLive() ? Mode::live : Mode::notLive;
}

QWidget* RecordPage::liveSwitch() const
{
    if (!m_liveSwitchHost)
        return nullptr;
    // The switcher holds a plain placeholder while the row is hidden; the cast then gives null.
    return dynamic_cast<RecPageLiveRow*>(m_liveSwitchHost->child());
}

void RecordPage::rebuild()
{
    if (m_closed)
        return;
    ++m_rebuilds;
    // Sharing needs a live source with a positive id; a missing id counts as 0 and hides the
    // button.
    m_shareButton->setVisible(isLive() && m_source && m_source->id.value_or(0) > 0);
    rebuildBody();
    rebuildControls();
}

void RecordPage::rebuildBody()
{
    // The cast holds because the constructor gives the body a QVBoxLayout; change both together.
    auto* column = static_cast<QVBoxLayout*>(m_body->layout());
    const Mode now = mode();
    // The column is remade only when the mode changes. Refresh ticks within one mode update the
    // parts in place, which keeps the transcript view and a running fade alive.
    if (m_bodyMode != now) {
        m_bodyMode = now;
        WLayoutItems::clear(column, { .hide = true });
        // These pointers name widgets of the old mode, so they are dropped with it. The later
        // steps take a null pointer to mean that the part does not exist in this mode.
        m_liveSwitchHost = nullptr;
        m_roughNotesButton = nullptr;
        m_liveUnavailableNotice = nullptr;
        m_transcriptHost = nullptr;
        m_transcript = nullptr;
        m_noTranscriptHint = false;
        if (now == Mode::setup) {
            // The first build shows the row at once; later changes of the recorder state fade it.
            const bool shown = recorderState() == QLatin1String("stop");
            // Remembers the value the row was built with and is empty while the row is hidden.
            m_liveRowValue = shown ? std::optional<bool>(isLive()) : std::nullopt;
            m_liveSwitchHost = new WAnimationSwitcher(shown ? buildLiveSwitchRow() : new QWidget,
                timings().liveSwitchFadeMs, shown ? QStringLiteral("row") : QStringLiteral("none"));
            column->addWidget(m_liveSwitchHost, 0, Qt::AlignHCenter);
            column->addWidget(recPageNarrow(buildHintList()));
            column->addStretch(1);
        } else {
            m_roughNotesButton = buildRoughNotesButton();
            column->addWidget(m_roughNotesButton, 0, Qt::AlignLeft);
            if (now == Mode::live) {
                m_liveUnavailableNotice = buildLiveUnavailableNotice();
                column->addWidget(m_liveUnavailableNotice);
                m_transcriptHost = new QWidget;
                auto* host = new QVBoxLayout(m_transcriptHost);
                host->setContentsMargins(0, 0, 0, 0);
                column->addWidget(m_transcriptHost, 1);
            } else {
                column->addWidget(recPageNarrow(buildHintList()));
                column->addStretch(1);
            }
        }
    }
    if (now == Mode::setup && m_liveSwitchHost) {
        // The switch shows only while nothing records; its value follows the payload.
        const bool shown = recorderState() == QLatin1String("stop");
        const QString key = shown ? QStringLiteral("row") : QStringLiteral("none");
        // Showing or hiding the row fades; a new value replaces it at once (same kind, same key).
        if (m_liveSwitchHost->switcherKey() != key || (shown && m_liveRowValue != isLive())) {
            m_liveRowValue = shown ? std::optional<bool>(isLive()) : std::nullopt;
            m_liveSwitchHost->setChild(shown ? buildLiveSwitchRow() : new QWidget, key);
        }
    }
    if (m_liveUnavailableNotice)
        m_liveUnavailableNotice->setVisible(showsLiveUnavailable());
    // Runs on each rebuild even when the lines are unchanged, because the hint for an empty
    // transcript depends on the elapsed time.
    if (now == Mode::live)
        updateTranscript(m_provider ? m_provider->liveTranscript().transcripts() : QList<AudioTranscript> {});
}

bool RecordPage::showsLiveUnavailable() const
{
    // Both the notice and the no-transcript hint ask this, so the two are not shown for the same
    // moment.
    return mode() == Mode::live && m_provider && m_provider->isRecording()
        && m_provider->liveTranscription().isUnavailable();
}

RecordPage::NoticeLook RecordPage::noticeLook()
{
    // The notice reads its colours and its corner radius from here, both when it is built and when
    // it paints.
    return { .fill = myColorTheme().orange.withOpacity(0.14),
        .title = myColorTheme().text,
        .description = myColorTheme().text.withOpacity(0.7),
        .radius = recPageScreen().r(12) };
}

QWidget* RecordPage::buildLiveUnavailableNotice() const
{
    return new RecPageNotice;
}

void RecordPage::rebuildControls()
{
    // Built afresh when setup ends: the bar's setup look is fixed when it is made.
    if (m_controlsSetup == m_isSetup && m_controls)
        return;
    m_controlsSetup = m_isSetup;
    if (m_controls) {
        // deleteLater() takes effect only back in the event loop; without the hide, the old bar
        // would stand beside the new one until then.
        m_controls->hide();
        m_controls->deleteLater();
    }
    QPointer<RecordPage> self(this);
    // Wraps a coroutine method as a plain callback that starts it as a separate task and does
    // nothing once the page is gone. The tag is kept as a bare pointer, so pass string literals.
    const auto run = [self](QCoro::Task<void> (RecordPage::*handler)(), const char* tag) {
        return [self, handler, tag] {
            if (self)
                spawn((self.data()->*handler)(), QString::fromLatin1(tag));
        };
    };
    m_controls = new RecordSheetBottom({ .isSheet = false,
                                           .isSetup = m_isSetup,
                                           .onStart = run(&RecordPage::_handleStart, "RecordPage.start"),
                                           .onPause = run(&RecordPage::_handlePause, "RecordPage.pause"),
                                           .onResume = run(&RecordPage::_handleResume, "RecordPage.resume"),
                                           .onDone = run(&RecordPage::_handleTapDone, "RecordPage.done"),
                                           .onTap = [] {} },
        m_provider);
    m_bottom->layout()->addWidget(m_controls);
}

bool RecordPage::wantsNoTranscriptHint(const QList<AudioTranscript>& transcripts) const
{
    // The notice says why nothing comes; the hint's advice would not help.
    if (!transcripts.isEmpty() || !m_provider || showsLiveUnavailable())
        return false;
    // The duration is in seconds and the limit in milliseconds. With a limit of 10000, a recording
    // of 10.0 s gives 10000 and no hint yet, while 10.5 s gives 10500 and the hint.
    return m_provider->duration() * 1000 > double(ConfigProviderExtension::inForce().noTranscriptDelayMs());
}

void RecordPage::updateTranscript(const QList<AudioTranscript>& transcripts)
{
    // The host exists only in live mode; in the other modes there is nothing to update.
    if (!m_transcriptHost)
        return;
    const bool hint = wantsNoTranscriptHint(transcripts);
    // The empty state is fixed when the view is made, so a change of it while empty makes a new one.
    if (m_transcript && (!transcripts.isEmpty() || hint == m_noTranscriptHint)) {
        m_transcript->setTranscripts(transcripts);
        return;
    }
    if (m_transcript) {
        m_transcript->hide();
        m_transcript->deleteLater();
    }
    // Records the empty state this view was built with, not the latest answer. The early return
    // above leaves it alone because the view still carries that state if its list becomes empty
    // again.
    m_noTranscriptHint = hint;
    RealtimeTranscript::Options options;
    options.showPlayIcon = false;
    options.empty = hint ? buildNoTranscriptHint() : new QWidget;
    m_transcript = new RealtimeTranscript(transcripts, std::move(options));
    m_transcriptHost->layout()->addWidget(m_transcript);
}

QWidget* RecordPage::buildHintList() const
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(recPageScreen().h(8)));
    column->addWidget(recPageBullet(Msg::sheetRecordTranscriptWillBeGeneratedAutomatically));
    column->addWidget(recPageBullet(Msg::sheetRecordPleaseSpeakSlowly));
    return box;
}

QWidget* RecordPage::buildNoTranscriptHint() const
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    const int side = int(recPageScreen().w(16));
    column->setContentsMargins(side, 0, side, 0);
    column->setSpacing(int(recPageScreen().h(8)));
    // This stretch and its twin at the end share the spare height equally, which centres the texts
    // vertically.
    column->addStretch(1);
    WTextStyle title = myTextTheme().titleMedium;
    title.color = myColorTheme().text;
    column->addWidget(
        new WText(wTr(Msg::sheetRecordNoTranscriptYet), { .style = title, .textAlign = WTextAlign::center }));
    WTextStyle text = myTextTheme().mainbodyMedium;
    text.color = myColorTheme().text.withOpacity(0.6);
    column->addWidget(
        new WText(wTr(Msg::sheetRecordNoTranscriptDescription), { .style = text, .textAlign = WTextAlign::center }));
    column->addWidget(recPageBullet(Msg::sheetRecordNoTranscriptDescription2));
    column->addWidget(recPageBullet(Msg::sheetRecordNoTranscriptDescription4));
    column->addStretch(1);
    return recPageNarrow(box);
}

QWidget* RecordPage::buildLiveSwitchRow()
{
    QPointer<RecordPage> self(this);
    // The switch's own new value is ignored: _handleToggleLive flips the flag in the payload, and
    // rebuild() then makes a row that shows it. The payload stays the one place that holds the
    // choice.
    return new RecPageLiveRow(isLive(), [self](bool) {
        if (self)
            self->_handleToggleLive();
    });
}

QWidget* RecordPage::buildRoughNotesButton()
{
    QPointer<RecordPage> self(this);
    return new RecPageRoughNotesButton([self] {
        if (self)
            self->_handleRoughNote();
    });
}

QStringList RecordPage::bodyTexts() const
{
    QStringList texts;
    for (const WText* text : m_body->findChildren<WText*>()) {
        // isVisibleTo asks whether the text would show if the body did, so the list is right even
        // when the page itself is not on screen.
        if (text->isVisibleTo(m_body) && !text->text().isEmpty())
            texts.append(text->text());
    }
    return texts;
}

// --- Start

QCoro::Task<void> RecordPage::_handleStart()
{
    if (!m_source)
        co_return;
    QPointer<RecordPage> self(this);
    // Shared because the task, the cancel callback and the failure steps all use it, and they may
    // outlast the page.
    auto state = std::make_shared<RecordPageStartState>();
    state->title = m_source->title;
    // A copy, so changes made to m_source while the start is under way do not reach the request.
    state->source = *m_source;
    const bool mix = recPageMix();
    // Started on its own: the recording does not wait for the mixing choice to be applied.
    spawn(WRecorder::setMixWithOthers(mix), QStringLiteral("RecordPage.mix"));
    // The audio session needs no set-up on Linux: mixing with other apps' audio is the default.

    std::exception_ptr failure;
    try {
        QCoro::Task<void> loading = WLoadingUtils::showAsyncLoading(
            [self, state](WAsyncLoadingContextPtr context) -> QCoro::Task<void> {
                if (!self)
                    co_return;
                co_await self->startTask(state, context);
            },
            wTr(Msg::sheetBottomRecordingPreparingRecording), std::nullopt,
            [state] {
                state->notebookToken->cancel();
                state->sourceToken->cancel();
            },
            timings().cancelDelayMs);
        co_await loading;
    } catch (...) {
        // C++ forbids co_await inside a catch handler, so the exception is kept and dealt with
        // after the block, where the notebook removal can be awaited.
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    const WException error = WException::from(failure);
    // This text serves as a code, not as words for the user. It gets a dialog, which needs the
    // page; other errors show their message in a toast, even when the page is gone.
    if (error.message == QLatin1String("noInputs")) {
        if (self) {
            spawn(WPageUtils::showInfo(
                      self, wTr(Msg::sheetRecordNoInputChannelDesc), wTr(Msg::sheetRecordNoInputChannelTitle)),
                QStringLiteral("RecordPage.noInputs"));
        }
    } else {
        WLoadingUtils::showToast(error.message);
    }
    // Empty when adding the notebook itself failed, and then there is nothing to remove. It works
    // through the service alone, so it also runs after the page has closed.
    if (state->notebook)
        co_await Services::get<NotebookServices>().remove(*state->notebook);
}

QCoro::Task<void> RecordPage::startTask(
    std::shared_ptr<RecordPageStartState> state, std::shared_ptr<WAsyncLoadingContext> context)
{
    QPointer<RecordPage> self(this);
    NotebookModel fresh;
    fresh.stat = 2;
    fresh.title = state->title;
    QCoro::Task<NotebookModel> adding = Services::get<NotebookServices>().add(fresh, state->notebookToken);
    // Kept in the shared state before the source is created, so that _handleStart can remove the
    // notebook if a later step throws.
    state->notebook = co_await adding;
    // Checked again after each request, since the user may cancel during the wait; a cancelled
    // start must not take the page out of setup.
    if (context->cancelled)
        co_return;
    const SourceModel::Payload payload = state->source.payload.value_or(SourceModel::Payload {});
    // Needs both flags: a payload with device_transcript set but is_live unset still gives false.
    const bool onDevice = payload.is_live.value_or(false) && payload.device_transcript.value_or(false);
    QCoro::Task<std::optional<SourceModel>> creating = Services::get<SourceServices>().handleCreateSource(
        *state->notebook, state->source, onDevice, state->sourceToken);
    const std::optional<SourceModel> created = co_await creating;
    if (context->cancelled)
        co_return;
    // No source means the recorder never started: leaving setup would strand an empty notebook.
    if (!created)
        throw WException(QStringLiteral("error"), wTr(Msg::messageTmpError));
    // Sent before the delay and the page check, so listeners hear of the new notebook even if the
    // page closes in the meantime. A closed page skips only its own update and the onCreated call.
    WEventEmitterExtension::emitAddedNotebook(*state->notebook);
    co_await WUiClock::instance().delay(timings().announceDelayMs);
    if (!self || !self->isShown())
        co_return;
    // The source and the flag change before rebuild(), which reads both: the new mode remakes the
    // body and the cleared flag remakes the bottom bar. onCreated comes last and so finds the page
    // already past setup.
    self->m_source = created;
    self->m_isSetup = false;
    self->rebuild();
    if (self->m_onCreated)
        self->m_onCreated(*state->notebook);
}

// --- Pause, resume, done

QCoro::Task<void> RecordPage::_handlePause()
{
    // The local pointer lives in the coroutine frame, so the wait does not depend on the page's
    // own member.
    if (QPointer<RecordProvider> provider = m_provider)
        co_await provider->pause();
}

QCoro::Task<void> RecordPage::_handleResume()
{
    if (QPointer<RecordProvider> provider = m_provider)
        co_await provider->resume();
}

QCoro::Task<void> RecordPage::_handleTapDone()
{
    QPointer<RecordPage> self(this);
    QPointer<RecordProvider> provider = m_provider;
    if (!provider)
        co_return;
    // Pausing first keeps the recording from running on while its length is read and the question
    // is open. The provider is tested again after each wait because it may be destroyed meanwhile.
    if (provider->isRecord())
        co_await provider->pause();
    if (!provider)
        co_return;
    const double duration = co_await provider->getDurationInSecond();
    if (!provider)
        co_return;
    // A comparison with NaN is false, so without the first test an unknown length would count as
    // too short. With a minimum of 5 seconds, 4.9 leads to the question, while 5 or NaN stops at
    // once.
    if (std::isnan(duration) || duration >= double(ConfigProviderExtension::inForce().minDurationInSec())) {
        co_await provider->stop();
        co_return;
    }
    // Too short: ask, but only on a page that is still there; otherwise the recording stays paused.
    if (!self || !self->isShown())
        co_return;
    const bool resume = co_await PageSheets::showCustomWarningDialog(
        self, wTr(Msg::commonNotNow), wTr(Msg::commonContinue), true, wTr(Msg::sheetBottomRecordingRecordingTooShort));
    if (!provider)
        co_return;
    // Either answer runs as a task of its own, so this handler ends without waiting for it. A
    // recording stopped here is stopped despite its short length.
    if (resume)
        spawn(provider->resume(), QStringLiteral("RecordPage.resume"));
    else
        spawn(provider->stop(), QStringLiteral("RecordPage.stop"));
}

// --- Settings

QVariantMap RecordPage::currentSettings() const
{
    QVariantMap map;
    if (!m_source)
        return map;
    const std::optional<SourceModel::Payload>& payload = m_source->payload;
    map.insert(QStringLiteral("show_speaker_label"), payload ? payload->show_speaker_label.value_or(false) : false);
    // With no language chosen the map carries the locale's default, so the sheet has one to show.
    map.insert(QStringLiteral("lang"),
        payload && payload->lang ? *payload->lang : WLocaleUtilsExtension::getStartAwsLanguage());
    // The two translation keys are left out while unset, which keeps "not chosen" distinct from
    // false or an empty text.
    if (const std::optional<bool> value = translatable())
        map.insert(QStringLiteral("translatable"), *value);
    if (const std::optional<QString> value = translatedLang())
        map.insert(QStringLiteral("translated_lang"), *value);
    // These three come from the preferences, not from the payload of the current source.
    map.insert(kRecPagePrefMix, recPageMix());
    map.insert(kRecPagePrefBackup, WStorageUtils::getBool(kRecPagePrefBackup).value_or(false));
    map.insert(kRecPagePrefContinuous, WStorageUtils::getBool(kRecPagePrefContinuous).value_or(false));
    return map;
}

QCoro::Task<void> RecordPage::_handleTapSettings()
{
    if (!m_source)
        co_return;
    QPointer<RecordPage> self(this);
    const bool started = recorderState() != QLatin1String("stop");
    const QVariantMap given = currentSettings();
    // Turns the sheet's callback into something to await; the copies captured below complete the
    // same future.
    Completer<std::optional<QVariantMap>> reported;
    auto onResult = [reported](std::optional<QVariantMap> map) mutable {
        // Both the answer and the sheet's destruction report, and a future may be completed only
        // once. Whichever comes first stands, so the destruction after a normal answer changes
        // nothing.
        if (!reported.isCompleted())
            reported.complete(std::move(map));
    };
    RecordSettingsSheetBase* sheet = isLive()
        ? static_cast<RecordSettingsSheetBase*>(new RecordSettingsSheet(started, true, given, onResult))
        : new NoteLiveRecordSettingsSheet(given, onResult, started);
    // A sheet that goes away without a word leaves everything as it was.
    connect(sheet, &QObject::destroyed, [reported]() mutable {
        if (!reported.isCompleted())
            reported.complete(std::nullopt);
    });
    sheet->open(this);
    const std::optional<QVariantMap> result = co_await reported.future();
    // An unchanged map ends here, before anything is stored or rebuilt.
    if (!self || !result || RecordSettingsSheetBase::isSameMap(given, *result))
        co_return;
    co_await self->applySettings(given, *result);
}

QCoro::Task<void> RecordPage::applySettings(QVariantMap given, QVariantMap result)
{
    QPointer<RecordPage> self(this);
    // These values are read before the first wait. The page may be gone afterwards, and the
    // preference writes below then work from the locals and the two maps, which are held by value.
    const std::optional<QString> lang = recPageText(result, QStringLiteral("lang"));
    const bool backup = result.value(kRecPagePrefBackup).toBool();
    const bool continuous = result.value(kRecPagePrefContinuous).toBool();
    const bool started = recorderState() != QLatin1String("stop");
    const bool live = isLive();

    Json json = m_source->payload ? m_source->payload->toJson() : SourceModel::Payload {}.toJson();
    // The result is laid over the payload's JSON key by key, so fields the sheet does not return
    // keep their values. If it returns only "lang", only the language changes.
    for (auto it = result.cbegin(); it != result.cend(); ++it)
        json[it.key().toStdString()] = recPageJsonOf(it.value());
    m_source->payload = SourceModel::Payload::fromJson(json);

    if (live) {
        if (started) {
            QCoro::Task<SourceModel> storing = Services::get<SourceServices>().updateLocal(*m_source);
            co_await storing;
            if (self && self->m_provider) {
                LiveTranscript& transcript = self->m_provider->liveTranscript();
                // A missing translatable reads as false and turns translation off; a missing
                // target language keeps the one the transcript already uses.
                transcript.updateTranslate(result.value(QStringLiteral("translatable")).toBool(),
                    recPageText(result, QStringLiteral("translated_lang")).value_or(transcript.translation().to()));
            }
        } else if (self) {
            self->rebuild();
        }
    }
    const bool mix = result.value(kRecPagePrefMix).toBool();
    // Stored and applied even when unchanged, which turns a value that came from the configured
    // default into a stored choice. Backup and continuous are written only when they differ from
    // the map given to the sheet.
    co_await WStorageUtils::putBool(kRecPagePrefMix, mix);
    spawn(WRecorder::setMixWithOthers(mix), QStringLiteral("RecordPage.mix"));
    if (backup != given.value(kRecPagePrefBackup).toBool())
        co_await WStorageUtils::putBool(kRecPagePrefBackup, backup);
    if (continuous != given.value(kRecPagePrefContinuous).toBool())
        co_await WStorageUtils::putBool(kRecPagePrefContinuous, continuous);
    // The given language may be the locale's default; accepting it unchanged stores no preference,
    // though the payload has taken it above. A result without a language removes the stored one,
    // so the next setup does not bring it back.
    if (lang != recPageText(given, QStringLiteral("lang"))) {
        if (lang)
            co_await WStorageUtils::putString(kRecPagePrefLang, *lang);
        else
            co_await WStorageUtils::remove(kRecPagePrefLang);
    }
    // A non-live page is rebuilt after the preferences are written. A live one was rebuilt above
    // if still idle, and a running one got its translation change directly.
    if (!live && self)
        self->rebuild();
}

// --- Live switch, rough notes, share

void RecordPage::_handleToggleLive()
{
    if (!m_source)
        return;
    // A source without a payload gets a default one, and a missing flag counts as off, so the
    // first tap turns live on.
    SourceModel::Payload payload = m_source->payload.value_or(SourceModel::Payload {});
    payload.is_live = !payload.is_live.value_or(false);
    m_source->payload = payload;
    rebuild();
}

void RecordPage::_handleRoughNote()
{
    const std::optional<NotebookModel> notebook = Services::get<SourceServices>().currentNotebook();
    if (!notebook)
        return;
    QPointer<RecordPage> self(this);
    const auto run = [self](QCoro::Task<void> (RecordPage::*handler)(), const char* tag) {
        return [self, handler, tag] {
            if (self)
                spawn((self.data()->*handler)(), QString::fromLatin1(tag));
        };
    };
    // The sheet gets the same pause, resume and done handlers as the bottom bar, so a recording
    // that is too short leads to the same question from either place.
    auto* sheet = new RoughNotesSheet(*notebook, run(&RecordPage::_handlePause, "RecordPage.pause"),
        run(&RecordPage::_handleResume, "RecordPage.resume"), run(&RecordPage::_handleTapDone, "RecordPage.done"),
        m_provider);
    spawn(WNavigatorUtils::showModalBottomSheet(this, sheet), QStringLiteral("RecordPage.roughNotes"));
}

void RecordPage::_handleTapShare()
{
    // The button shows only for a live source, but m_source is an optional that is dereferenced
    // below, so it is tested here too.
    if (!m_source)
        return;
    QWidget* sheet = Services::get<ExportServices>().buildLiveTranscriptShareSheet(*m_source, nullptr);
    spawn(WNavigatorUtils::showModalBottomSheet(this, sheet), QStringLiteral("RecordPage.share"));
}
