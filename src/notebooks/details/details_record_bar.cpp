/*
 * Mirrors the recording service into the page's shared state and announces the moments when that
 * state flips. `start` takes a first reading and subscribes, and later service signals are
 * compared with the stored flag. Visibility joins that flag with a local permission, which is
 * withdrawn while the recording page lies on top.
 */
#include "notebooks/details/details_record_bar.h"

#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_ui_clock.h"
#include "notebooks/details/details_state.h"
#include "recording/session/record_provider.h"
#include "shell/services/recording_services.h"

DetailsRecordBar::DetailsRecordBar(DetailsState& state, QObject* parent)
    : QObject(parent)
    , m_state(state)
{
}

bool DetailsRecordBar::isActiveRecording(const NotebookModel& notebook, const RecordingServices& recording)
{
    // A notebook not stored yet has no id and so can own no session. With id 12, "12_345" matches,
    // while "12" or an empty id splits into one part and does not.
    if (recording.isStop() || !notebook.id)
        return false;
    const QStringList parts = recording.recordingId().value_or(QString()).split(QLatin1Char('_'));
    return parts.size() >= 2 && parts.first() == QString::number(*notebook.id);
}

void DetailsRecordBar::start()
{
    RecordingServices& recording = Services::get<RecordingServices>();
    m_state.isRecording = isActiveRecording(m_state.item, recording);
    // Dropping the old connection first keeps a repeated `start` from handling each signal twice.
    QObject::disconnect(m_subscription);
    m_subscription = connect(&recording, &RecordingServices::changed, this, [this] { handleRecordStatChange(); });
    emit changed();
}

void DetailsRecordBar::stop() { QObject::disconnect(m_subscription); }

bool DetailsRecordBar::isVisible() const
{
    return m_allowed && m_state.isRecording && !Services::get<RecordingServices>().isStop();
}

void DetailsRecordBar::handleRecordStatChange()
{
    const bool active = isActiveRecording(m_state.item, Services::get<RecordingServices>());
    // The service signals other changes too, so the page redraws only when the answer flips.
    if (active == m_state.isRecording)
        return;
    m_state.isRecording = active;
    emit changed();
}

QCoro::Task<void> DetailsRecordBar::showRecordSheet(QPointer<QWidget> context)
{
    QPointer<DetailsRecordBar> self(this);
    if (RecordProvider* provider = RecordProvider::find())
        provider->clear();
    m_allowed = false;
    emit changed();
    // Control is given up here, so the page or its widget may be gone afterwards.
    co_await WUiClock::instance().delay(0);
    if (!self || !context)
        co_return;
    RecordingServices::RecordPageParams params;
    params.startRecord = false;
    QWidget* page = Services::get<RecordingServices>().buildRecordPage(params, nullptr);
    WNavigatorUtils::PushOptions options;
    options.name = QStringLiteral("record");
    options.withModal = true;
    co_await WNavigatorUtils::push(context, page, options);
    co_await WUiClock::instance().delay(50);
    if (!self)
        co_return;
    m_allowed = true;
    emit changed();
}
