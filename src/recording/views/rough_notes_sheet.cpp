/*
 * Shows a sheet for free notes on a notebook, keeps the text in the cache database and adds a
 * strip with the recorder's time, level bars and buttons. A coroutine started by the constructor
 * reads the stored text, while edits go through handleChanged(), which hands a debounced save its
 * own copy of the text. takeStream() adds the strip at most once, either in the constructor when
 * the provider already has a recorder, or on a later "record" state. From then on recorderInfo
 * events go straight to the strip, and its buttons call back into the sheet, which picks pause or
 * resume from the strip's state.
 */
#include "recording/views/rough_notes_sheet.h"

#include "data/catalog/app_message_keys.h"
#include "data/db/w_db_extension.h"
#include "kit/async/spawn.h"
#include "kit/db/w_db.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_text_theme.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_day_utils.h"
#include "kit/w_debounce_and_threshold_utils.h"
#include "kit/w_i18n.h"
#include "recording/session/record_provider.h"
#include "recording/views/record_sheet_bottom.h"
#include "recording/views/wave_views.h"
#include "ui_kit/sheets/common_sheets.h"
#include "ui_kit/widgets/w_tap_handler.h"
#include "ui_kit/widgets/w_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>

namespace {

const WScreenUtil& roughScreen() { return WScreenUtil::instance(); }

// A round icon button of the strip: the pause bars, the play triangle or the stop square.
class RoughNotesIconButton : public QWidget {
public:
    enum class Glyph { pause, play, stop };
    RoughNotesIconButton(Glyph glyph, std::function<void()> onTap)
        : m_glyph(glyph)
    {
        const int side = int(roughScreen().w(28));
        setFixedSize(side, side);
        setCursor(Qt::PointingHandCursor);
        WTapTracker::attachOnRelease(this, std::move(onTap), QStringLiteral("RoughNotes"), Qt::AllButtons);
    }
    void setGlyph(Glyph glyph)
    {
        m_glyph = glyph;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(0.6353);
        const QColor ink = myColorTheme().text.toQColor();
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        // An inset of 28 % per side leaves the glyph the middle 44 %: a 28-pixel button gets a box
        // of about 12.3 pixels.
        const QRectF box = QRectF(rect()).adjusted(width() * 0.28, height() * 0.28, -width() * 0.28, -height() * 0.28);
        switch (m_glyph) {
        case Glyph::pause:
            // The two bars take 32 % of the box each, which leaves a gap of 36 % between them.
            painter.drawRoundedRect(QRectF(box.left(), box.top(), box.width() * 0.32, box.height()), 1.5, 1.5);
            painter.drawRoundedRect(QRectF(box.right() - box.width() * 0.32, box.top(), box.width() * 0.32, box.height()),
                1.5, 1.5);
            break;
        case Glyph::play: {
            // Slightly larger than the pause glyph.
            const QRectF big = box.adjusted(-1, -1, 1, 1);
            QPainterPath path;
            // The +1 cancels the enlargement on the left, so the triangle grows by one pixel at
            // the top, bottom and right only.
            path.moveTo(big.left() + 1, big.top());
            path.lineTo(big.right(), big.center().y());
            path.lineTo(big.left() + 1, big.bottom());
            path.closeSubpath();
            painter.drawPath(path);
            break;
        }
        case Glyph::stop:
            painter.drawRoundedRect(box, 2, 2);
            break;
        }
    }

private:
    Glyph m_glyph;
};

// The small red recording mark.
class RoughNotesDot : public QWidget {
public:
    RoughNotesDot()
    {
        const int side = int(roughScreen().w(8));
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(0xFFEB4D3D));
        painter.drawEllipse(rect());
    }
};

} // namespace

// --- RoughNotesRecorder

RoughNotesRecorder::RoughNotesRecorder(
    RecordProvider* provider, std::function<void()> onPauseOrResume, std::function<void()> onDone, QWidget* parent)
    : QWidget(parent)
    , m_provider(provider)
{
    const WScreenUtil& s = roughScreen();
    setFixedHeight(int(s.h(48)));
    auto* row = new QHBoxLayout(this);
    // The top margin of one pixel keeps the row clear of the divider that paintEvent() draws
    // there.
    row->setContentsMargins(int(s.w(16)), 1, int(s.w(12)), 0);
    row->setSpacing(int(s.w(8)));
    row->addWidget(new RoughNotesDot, 0, Qt::AlignVCenter);
    WTextStyle timeStyle = myTextTheme().mainbodySmall;
    timeStyle.color = myColorTheme().text;
    m_time = new WText(QString(), { .style = timeStyle, .maxLines = 1 });
    // The minimum width keeps the left edge of the bars in place while the time is shorter than
    // this.
    m_time->setMinimumWidth(int(s.w(57)));
    row->addWidget(m_time, 0, Qt::AlignVCenter);
    // Starts with placeholder heights and no colours; the onRecorderInfo() call below sets both.
    m_wave = new Wave(getAmplitude({}), {}, 1000);
    m_wave->setFixedHeight(int(s.h(24)));
    row->addWidget(m_wave, 1, Qt::AlignVCenter);
    m_pause = new RoughNotesIconButton(RoughNotesIconButton::Glyph::pause, std::move(onPauseOrResume));
    row->addWidget(m_pause, 0, Qt::AlignVCenter);
    m_stop = new RoughNotesIconButton(RoughNotesIconButton::Glyph::stop, std::move(onDone));
    row->addWidget(m_stop, 0, Qt::AlignVCenter);
    // An event without a state makes the strip show the provider's current values without waiting
    // for a signal. It must come last, because it writes to the time, the bars and the pause
    // button.
    onRecorderInfo(WRecorderState {});
}

int RoughNotesRecorder::getCount()
{
    return WScreenUtil::instance().tabletLayout() ? 80 : 35;
}

// Scales the level linearly from 0 at -80 dB to 1 at 0 dB, with a taller range above -30 dB. For
// example, -20 gives 0.75 * 24 = 18 and -40 gives 0.5 * 17.5 = 8.75, while -80 and below end at
// the minimum of 4. For NaN, std::min returns its first argument, 1.0, so the bar has the full
// height of 24.
double RoughNotesRecorder::barHeight(double c)
{
    const double f = std::min(1.0, (c + 80) / 80);
    const double k = (std::isnan(c) || c > -30) ? 24 : 17.5;
    return std::max(4.0, k * f);
}

// The result has getCount() entries whatever the input. With a count of 35, 10 samples give 25
// placeholders of height 4 followed by 10 bars, and 50 samples give the bars of the last 35.
QList<double> RoughNotesRecorder::getAmplitude(const QList<WRecorderAmplitude>& samples)
{
    const int n = getCount();
    const QList<WRecorderAmplitude> kept = samples.size() > n ? samples.mid(samples.size() - n) : samples;
    QList<double> heights(std::max<qsizetype>(0, n - kept.size()), 4.0);
    for (const WRecorderAmplitude& sample : kept)
        heights.append(barHeight(sample.current));
    return heights;
}

// An event with a state is taken as it is. One without a state takes duration, samples and state
// from the provider; if the provider is gone, the event's own duration and samples stay and the
// state becomes "stop".
void RoughNotesRecorder::onRecorderInfo(const WRecorderState& event)
{
    // The provider stands in for what an event leaves out.
    m_duration = event.state.isEmpty() && m_provider ? m_provider->duration() : event.duration;
    QList<WRecorderAmplitude> samples = event.amplitudes;
    if (event.state.isEmpty() && m_provider)
        samples = m_provider->amplitudes();
    if (!event.state.isEmpty())
        m_state = event.state;
    else if (!m_provider || m_provider->isStop())
        m_state = QStringLiteral("stop");
    else
        m_state = m_provider->isPaused() ? QStringLiteral("pause") : QStringLiteral("record");
    m_time->setText(timeText());
    const QList<double> heights = getAmplitude(samples);
    QList<WColor> colors(heights.size(), myColorTheme().text.withOpacity(0.6));
    // Must match the padding in getAmplitude(), so that the placeholder colour falls on exactly
    // the bars without a sample: 10 samples of 35 leave the first 25 in the dummy colour.
    const qsizetype placeholders = std::max<qsizetype>(0, getCount() - std::min<qsizetype>(samples.size(), getCount()));
    for (qsizetype i = 0; i < placeholders && i < colors.size(); ++i)
        colors[i] = RecordSheetBottom::dummyColor();
    m_wave->setBars(heights, colors);
    // The cast holds because the constructor puts a RoughNotesIconButton in m_pause. The glyph
    // shows what a tap will do, so a paused recording gets the play triangle.
    static_cast<RoughNotesIconButton*>(m_pause)->setGlyph(m_state == QLatin1String("pause")
            ? RoughNotesIconButton::Glyph::play
            : RoughNotesIconButton::Glyph::pause);
}

// The duration is in seconds and is rounded to whole milliseconds, so 2.5 becomes 2500.
QString RoughNotesRecorder::timeText() const
{
    return WDayUtils::formatAudioDuration(std::chrono::milliseconds(qint64(std::llround(m_duration * 1000))));
}

void RoughNotesRecorder::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width(), 1), myColorTheme().divider.toQColor());
}

// --- RoughNotesSheet

RoughNotesSheet::RoughNotesSheet(NotebookModel notebook, std::function<void()> onPause, std::function<void()> onResume,
    std::function<void()> onDone, RecordProvider* provider, QWidget* parent)
    : QWidget(parent)
    , m_notebook(std::move(notebook))
    , m_onPause(std::move(onPause))
    , m_onResume(std::move(onResume))
    , m_onDone(std::move(onDone))
    , m_provider(provider ? provider : RecordProvider::find())
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_body = new QWidget;
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_editor = new QPlainTextEdit;
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setPlaceholderText(wTr(Msg::sheetRoughNotesPlaceholder));
    m_editor->setFont(myTextTheme().mainbodyMedium.toFont());
    // HexArgb keeps the alpha of the theme colour, which the plain RGB name would drop.
    m_editor->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: %1; }")
                                .arg(myColorTheme().text.toQColor().name(QColor::HexArgb)));
    const int side = int(roughScreen().w(16));
    m_editor->document()->setDocumentMargin(side);
    column->addWidget(m_editor, 1);
    layout->addWidget(new CommonSheet({ .title = wTr(Msg::sheetRoughNotesTitle), .child = m_body }));
    connect(m_editor, &QPlainTextEdit::textChanged, this, &RoughNotesSheet::handleChanged);
    m_editor->setFocus();

    if (m_provider && m_provider->recorder()) {
        takeStream();
    } else if (m_provider) {
        // There is no recorder yet, so the strip waits for a change to "record". The provider is
        // checked again inside because m_provider turns null when the object is destroyed.
        m_stateConnection = connect(m_provider, &RecordProvider::recorderStateChanged, this, [this](const QString& state) {
            if (!m_panel && m_provider && m_provider->recorder() && state == QLatin1String("record"))
                takeStream();
        });
    }
    // A QCoro task runs at once up to its first suspension, so the editor has to exist before this
    // call.
    spawn(init(), QStringLiteral("roughNotes.init"));
}

// The same key names the stored row and the debounce timer, so edits of different notebooks do not
// replace each other's pending save. Id 12 gives "zub_rough_12"; a notebook without an id uses 0.
QString RoughNotesSheet::storageKey(const NotebookModel& notebook)
{
    return QStringLiteral("zub_rough_") + QString::number(notebook.id.value_or(0));
}

QCoro::Task<void> RoughNotesSheet::init()
{
    QPointer<RoughNotesSheet> self(this);
    const QString key = storageKey(m_notebook);
    std::optional<WCacheModel> row;
    try {
        // A read error is logged and leaves `row` empty, and loading then goes on as for a
        // notebook without stored notes.
        row = co_await WDbExtension::getCache(WDb::instance(), key);
    } catch (const std::exception& error) {
        qWarning("rough notes: %s", error.what());
    }
    // The sheet may have been destroyed while the read was suspended, so no member may be touched
    // before this check.
    if (!self)
        co_return;
    // Keeps a true flag, because a save that ran during the read may already have created the row.
    m_save->rowExists = m_save->rowExists || row.has_value();
    // Stored text goes in only while the editor is empty, so notes typed during the read are not
    // overwritten.
    if (row && row->value && m_editor->toPlainText().isEmpty()) {
        // setPlainText() emits textChanged; the flag stops handleChanged() from scheduling a save
        // of the text just read.
        m_filling = true;
        m_editor->setPlainText(*row->value);
        m_editor->moveCursor(QTextCursor::End);
        m_filling = false;
    }
    m_loaded = true;
}

void RoughNotesSheet::handleChanged()
{
    if (m_filling)
        return;
    const QString key = storageKey(m_notebook);
    const QString text = m_editor->toPlainText();
    // The save outlives the sheet: it holds the text and the row flag, not the view.
    std::shared_ptr<SaveState> save = m_save;
    WDebounceAndThresholdUtils::instance().debounce(key, std::chrono::milliseconds(kSaveDelayMs), [key, text, save] {
        spawn(
            [key, text, save]() -> QCoro::Task<void> {
                if (save->rowExists) {
                    co_await WDbExtension::updateCache(WDb::instance(), key, text);
                } else {
                    // Set before the await, so that a save starting while the insert is suspended
                    // takes the update branch instead of inserting the key again.
                    save->rowExists = true;
                    co_await WDbExtension::createCache(WDb::instance(), key, text);
                }
            },
            QStringLiteral("roughNotes.save"));
    });
}

// The check on m_panel makes repeated calls harmless.
void RoughNotesSheet::takeStream()
{
    if (m_panel || !m_provider)
        return;
    // Does nothing when the constructor called this directly, since no connection was made then.
    disconnect(m_stateConnection);
    m_panel = new RoughNotesRecorder(m_provider, [this] { handlePauseOrResume(); }, [this] { handleDone(); });
    // Index 0 puts the strip above the editor, and the layout makes m_body its parent.
    static_cast<QVBoxLayout*>(m_body->layout())->insertWidget(0, m_panel);
    // With the strip as receiver, the connection ends when the strip is destroyed.
    connect(m_provider, &RecordProvider::recorderInfo, m_panel, &RoughNotesRecorder::onRecorderInfo);
}

// Only the state "pause" resumes; "record" and "stop" both lead to the pause callback.
void RoughNotesSheet::handlePauseOrResume()
{
    if (m_panel && m_panel->state() == QLatin1String("pause")) {
        if (m_onResume)
            m_onResume();
    } else if (m_onPause) {
        m_onPause();
    }
}

void RoughNotesSheet::handleDone()
{
    // The callback is copied first because popping may destroy the sheet and m_onDone with it.
    std::function<void()> onDone = m_onDone;
    WNavigatorUtils::safePop(this);
    if (onDone)
        onDone();
}
