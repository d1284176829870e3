/*
 * Draws the recording bar: elapsed time, a strip with level bars or a hint, and the pills that
 * start, pause, resume and finish. `TBottomRecord` only displays the `Data` it is given and passes
 * taps to the callbacks in its options. `RecordSheetBottom` feeds it from a `RecordProvider`: at
 * first with placeholder data built from the provider's current values, then, from the first
 * accepted recorder event on, with that live information. Every update goes through `setData`,
 * which refreshes the text and bars but replaces pills only when the kind of state changes.
 */
#include "recording/views/record_sheet_bottom.h"

#include "data/catalog/app_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_text_theme.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_animation_switcher.h"
#include "kit/ui/w_layout_items.h"
#include "kit/w_day_utils.h"
#include "kit/w_i18n.h"
#include "recording/session/record_provider.h"
#include "recording/views/wave_views.h"
#include "ui_kit/app_constants.h"
#include "ui_kit/sheets/common_sheets.h"
#include "ui_kit/widgets/w_tap_handler.h"
#include "ui_kit/widgets/w_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>

namespace {

// Both are the same red in alpha-first notation; the fill's alpha 0x33 is 51 of 255, or 20
// percent.
constexpr quint32 kRecordRed = 0xFFEB4D3D;
constexpr quint32 kRecordRedFill = 0x33EB4D3D;

const WScreenUtil& barScreen() { return WScreenUtil::instance(); }

} // namespace

// --- RecordPillButton

RecordPillButton::RecordPillButton(
    QString label, WColor fill, WColor labelColor, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_label(std::move(label))
    , m_fill(fill)
    , m_labelColor(labelColor)
{
    setCursor(Qt::PointingHandCursor);
    // The size is taken once here, so a later change of the screen scale does not resize an
    // existing pill.
    setFixedSize(sizeHint());
    WTapTracker::attachButton(this, std::move(onTap), QStringLiteral("RecordPillButton"));
}

QSize RecordPillButton::sizeHint() const
{
    // Both sides use the width scale, which keeps the 135 to 55 proportion on every screen.
    return QSize(int(std::round(barScreen().w(135))), int(std::round(barScreen().w(55))));
}

void RecordPillButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double ring = barScreen().w(3);
    // A pen is centred on its outline, so the shape is inset by half the ring; otherwise the outer
    // half would be cut off at the widget's edge. With a scale of 1, a height of 55 leaves 52, and
    // half of that, 26, rounds the ends fully.
    const QRectF outer = QRectF(rect()).adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2);
    painter.setPen(QPen(WColor(kRecordRed).toQColor(), ring));
    painter.setBrush(m_fill.toQColor());
    painter.drawRoundedRect(outer, outer.height() / 2, outer.height() / 2);
    WTextStyle style = myTextTheme().titleLargeHighlight();
    painter.setFont(style.toFont());
    painter.setPen(m_labelColor.toQColor());
    painter.drawText(rect(), Qt::AlignCenter, m_label);
}

// --- TBottomRecord

TBottomRecord::TBottomRecord(Options options, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    const WScreenUtil& screen = barScreen();
    auto* column = new QVBoxLayout(this);
    // The sheet's larger top margin leaves room for the handle that `paintEvent` draws from 4 to 9
    // units below the edge.
    column->setContentsMargins(int(screen.w(24)), int(screen.h(m_options.isSheet ? 25 : 12)), int(screen.w(24)),
        int(screen.h(32)));
    column->setSpacing(int(screen.h(8)));

    WTextStyle timeStyle = myTextTheme().titleMedium;
    timeStyle.color = myColorTheme().text.withOpacity(0.4);
    m_duration = new WText(QString(), { .style = timeStyle, .textAlign = WTextAlign::center });
    column->addWidget(m_duration);

    auto* level = new QWidget;
    level->setFixedHeight(int(std::round(screen.h(41))));
    auto* levelLayout = new QHBoxLayout(level);
    levelLayout->setContentsMargins(0, 0, 0, 0);
    // Starts under the key "bars", the same one `updateLevel` uses, with no bars until data
    // arrives.
    m_wave = new Wave({}, {}, 1000);
    m_level = new WAnimationSwitcher(m_wave, kLevelSwitchMs, QStringLiteral("bars"));
    levelLayout->addWidget(m_level, 1);
    column->addWidget(level);

    m_buttonRow = new QWidget;
    auto* row = new QHBoxLayout(m_buttonRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(screen.w(16)));
    column->addWidget(m_buttonRow);
    // Comes after the label, level strip and button row exist, because it writes to all of them.
    setData(Data {});
    WTapTracker::attachOnRelease(this, m_options.onTap, QStringLiteral("TBottomRecord"), Qt::AllButtons);
}

WColor TBottomRecord::background() const
{
    if (m_options.backgroundColor)
        return *m_options.backgroundColor;
    return theming(myColorTheme().background, WColor(0xFF313132));
}

QString TBottomRecord::durationText() const
{
    return WDayUtils::formatAudioDuration(std::chrono::milliseconds(m_data.durationMs));
}

// Null while the pause hint takes the place of the bars, so callers have to check.
Wave* TBottomRecord::wave() const { return m_wave.data(); }

bool TBottomRecord::showsHint() const { return m_data.state == QLatin1String("pause"); }

// The Start pill sits directly in the row, whereas the pairs sit inside switchers. An empty
// switcher list therefore means looking among the row's direct children, and otherwise each
// switcher is asked for its current pill.
QList<RecordPillButton*> TBottomRecord::buttons() const
{
    if (m_buttonSwitchers.isEmpty())
        return m_buttonRow->findChildren<RecordPillButton*>(QString(), Qt::FindDirectChildrenOnly);
    QList<RecordPillButton*> shown;
    for (WAnimationSwitcher* switcher : m_buttonSwitchers) {
        if (auto* button = qobject_cast<RecordPillButton*>(switcher->child()))
            shown.append(button);
    }
    return shown;
}

void TBottomRecord::setData(Data data)
{
    // Stored first, as the three updates below read `m_data` and take no arguments.
    m_data = std::move(data);
    m_duration->setText(durationText());
    updateLevel();
    rebuildButtons();
}

void TBottomRecord::updateLevel()
{
    if (showsHint()) {
        // Repeated updates during a pause keep the hint already shown and do not start another
        // switch.
        if (m_level->switcherKey() == QLatin1String("hint"))
            return;
        WTextStyle hintStyle = myTextTheme().mainbodySmall;
        hintStyle.color = myColorTheme().text.withOpacity(0.4);
        m_level->setChild(
            new WText(wTr(Msg::sheetBottomRecordingHint), { .style = hintStyle, .textAlign = WTextAlign::center }),
            QStringLiteral("hint"));
        // Gives up the replaced bars, so that the next update outside a pause builds a new `Wave`.
        m_wave = nullptr;
        return;
    }
    if (!m_wave) {
        m_wave = new Wave(m_data.bars.heights, m_data.bars.colors, 1000);
        m_level->setChild(m_wave, QStringLiteral("bars"));
        return;
    }
    // The usual case while recording: the bars change in place, without a switch animation.
    m_wave->setBars(m_data.bars.heights, m_data.bars.colors);
}

void TBottomRecord::rebuildButtons()
{
    // Setup shows Start whatever the state is. States other than "stop" and "record", such as
    // "pause", fall under "other" and get Resume and Done.
    const bool onlyStart = m_data.isSetup || m_data.state == QLatin1String("stop");
    const bool recording = m_data.state == QLatin1String("record");
    const QString key = onlyStart ? QStringLiteral("start") : recording ? QStringLiteral("record") : QStringLiteral("other");
    // `setData` runs with every level update; this test keeps the same pills in place until the
    // kind of state changes.
    if (key == m_buttonsFor)
        return;
    // Flipping needs a pair that is already there. From Start to recording the list is still
    // empty, so the row is built anew, as it is on the way back to Start.
    const bool flip = !onlyStart && !m_buttonSwitchers.isEmpty();
    m_buttonsFor = key;
    const auto call = [](const std::function<void()>& fn) {
        // `fn` is captured by value, so the pill owns its handler after this method returns; an
        // unset handler makes the tap do nothing.
        return [fn] {
            if (fn)
                fn();
        };
    };
    // Label and handler are picked from the same flag when the pill is made, so a change between
    // Pause and Resume always takes a new pill.
    const auto firstButton = [&] {
        return new RecordPillButton(wTr(recording ? Msg::sheetBottomRecordingPause : Msg::sheetBottomRecordingResume),
            kRecordRedFill, kRecordRed, call(recording ? m_options.onPause : m_options.onResume));
    };
    const auto secondButton = [&] {
        return new RecordPillButton(wTr(recording ? Msg::sheetBottomRecordingStop : Msg::sheetBottomRecordingDone),
            theming(WColor(0xFFF2F2F2), WColor(0xFF3A3A3C)), myColorTheme().text, call(m_options.onDone));
    };
    if (flip) {
        // Record <-> pause: each pill changes in place over its own switcher.
        m_buttonSwitchers[0]->setChild(firstButton(), key);
        m_buttonSwitchers[1]->setChild(secondButton(), key);
        return;
    }
    // Relies on the constructor having given the row a `QHBoxLayout`.
    auto* row = static_cast<QHBoxLayout*>(m_buttonRow->layout());
    // Unparenting takes the old pills out of the row at once, so `buttons()` does not find them
    // next to the new ones.
    WLayoutItems::clear(row, { .hide = true, .unparent = true });
    // Also steers `buttons()` and the next flip test, so it has to be emptied together with the
    // row.
    m_buttonSwitchers.clear();
    row->addStretch();
    if (onlyStart) {
        row->addWidget(new RecordPillButton(
            wTr(Msg::sheetBottomRecordingStart), kRecordRedFill, kRecordRed, call(m_options.onStart)));
    } else {
        for (RecordPillButton* button : { firstButton(), secondButton() }) {
            auto* switcher = new WAnimationSwitcher(button, kButtonSwitchMs, key);
            m_buttonSwitchers.append(switcher);
            row->addWidget(switcher);
        }
    }
    row->addStretch();
}

// Expects pixels already scaled by the caller.
void TBottomRecord::setTopRadius(double radius)
{
    m_topRadius = radius;
    update();
}

void TBottomRecord::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // On a tablet a sheet is rounded at all four corners and the top radius is ignored.
    const bool rounded = m_options.isSheet && WScreenUtil::instance().tabletLayout();
    QPainterPath shape;
    const double r = rounded ? barScreen().r(20) : 0;
    shape.addRoundedRect(rect(), r, r);
    if (!rounded && m_topRadius > 0) {
        // Only the top corners: the square lower half covers the bottom ones.
        shape = QPainterPath();
        shape.addRoundedRect(rect(), m_topRadius, m_topRadius);
        shape.addRect(QRectF(0, height() / 2.0, width(), height() / 2.0));
        // The rounded shape and the lower rectangle overlap, and the default odd-even rule would
        // leave that overlap unpainted.
        shape.setFillRule(Qt::WindingFill);
    }
    painter.fillPath(shape, background().toQColor());
    if (m_options.isSheet) {
        const double w = barScreen().w(36);
        const double h = barScreen().h(5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(myColorTheme().text.withOpacity(0.1).toQColor());
        painter.drawRoundedRect(QRectF((width() - w) / 2, barScreen().h(4), w, h), h / 2, h / 2);
    }
}

// --- RecordSheetBottom

RecordSheetBottom::RecordSheetBottom(Options options, RecordProvider* provider, QWidget* parent)
    : QWidget(parent)
    , m_provider(provider ? provider : RecordProvider::find())
    , m_isSetup(options.isSetup)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // `options` is moved from here on; `m_isSetup` was read from it in the initializer list.
    m_bar = new TBottomRecord(std::move(options));
    m_bar->setTopRadius(barScreen().r(20));
    layout->addWidget(m_bar);
    // Without a provider the bar stays on the stopped placeholder set below.
    if (m_provider) {
        // True at once when the bar is opened over an existing recorder; otherwise `onState` sets
        // it when recording begins.
        m_holdsStream = m_provider->recorder() != nullptr;
        connect(m_provider, &RecordProvider::recorderStateChanged, this, &RecordSheetBottom::onState);
        connect(m_provider, &RecordProvider::recorderInfo, this, &RecordSheetBottom::onInfo);
        // Provider changes matter only until the first recorder event; after that `onInfo`
        // supplies the data.
        connect(m_provider, &RecordProvider::changed, this, [this] {
            if (!m_hasEvent)
                showPlaceholder();
        });
    }
    showPlaceholder();
}

WColor RecordSheetBottom::dummyColor() { return myColorTheme().text.withOpacity(0.1); }

QList<double> RecordSheetBottom::dummyHeights() { return QList<double>(AppConstants::cacheAmplitudeCount(), 4.0); }

// Pads on the left so that real samples end at the right edge: with a count of 5 and two samples,
// three placeholders come first. More samples than the count are all kept, without padding.
WLevelBars RecordSheetBottom::getAmplitude(const QList<WRecorderAmplitude>& samples)
{
    WLevelBars bars;
    const qsizetype n = AppConstants::cacheAmplitudeCount();
    const qsizetype placeholders = std::max<qsizetype>(0, n - samples.size());
    bars.heights.fill(4.0, placeholders);
    bars.colors.fill(dummyColor(), placeholders);
    const WColor live = myColorTheme().text.withOpacity(0.6);
    for (const WRecorderAmplitude& sample : samples) {
        // Maps 0 and above to the full 41, -65 to a tenth of it, 4.1, and -130 to 0.41; the clamp
        // stops higher values from overshooting the strip.
        bars.heights.append(std::min(1.0, std::max(0.0, std::pow(10.0, sample.current / 65.0))) * 41.0);
        bars.colors.append(live);
    }
    return bars;
}

void RecordSheetBottom::onState(const QString& state)
{
    // Waits for "record" with a recorder present. Once set, the flag stays set here, so a later
    // pause or stop is still followed.
    if (!m_holdsStream && m_provider && m_provider->recorder() && state == QLatin1String("record"))
        m_holdsStream = true;
    if (!m_hasEvent)
        showPlaceholder();
}

void RecordSheetBottom::onInfo(const WRecorderState& info)
{
    // Events that arrive before the bar follows a recorder are dropped, and the placeholder stays.
    if (!m_holdsStream)
        return;
    // From now on the handlers above leave the placeholder alone, so it cannot overwrite live
    // data. `isSetup` goes false as well, which lets the pause and stop pills appear.
    m_hasEvent = true;
    m_bar->setData({ .state = info.state,
        .durationMs = qint64(std::llround(info.duration * 1000)),
        .bars = getAmplitude(info.amplitudes),
        .isSetup = false });
}

void RecordSheetBottom::showPlaceholder()
{
    QString state = QStringLiteral("stop");
    double duration = 0;
    QList<WRecorderAmplitude> ring;
    if (m_provider) {
        duration = m_provider->duration();
        ring = m_provider->amplitudes();
        // A running recording that this bar does not follow yet still shows as "stop", and so with
        // the Start pill.
        if (m_holdsStream && !m_provider->isStop())
            state = m_provider->isPaused() ? QStringLiteral("pause") : QStringLiteral("record");
    }
    m_bar->setData({ .state = state,
        .durationMs = qint64(std::floor(duration)) * 1000,
        .bars = getAmplitude(ring),
        .isSetup = m_isSetup });
}
