/*
 * Builds the recording bar when it is wanted and a recording runs, and drops it when either
 * condition ends. The recording service makes the widget, whose four callbacks come back as
 * signals. refresh() compares the wanted state with the present bar, so repeated calls change
 * nothing.
 */
#include "shell/home/home_record_bar.h"

#include "shell/services/recording_services.h"

#include <QVBoxLayout>
#include <QWidget>

HomeRecordBar::HomeRecordBar(QObject* parent)
    : QObject(parent)
    , m_host(new QWidget)
{
    m_host->setObjectName(QStringLiteral("RecordBarHost"));
    auto* layout = new QVBoxLayout(m_host);
    layout->setContentsMargins(0, 0, 0, 0);
    m_host->hide();
}

void HomeRecordBar::setWanted(bool wanted)
{
    m_wanted = wanted;
    refresh();
}

void HomeRecordBar::refresh()
{
    if (!m_host)
        return;
    RecordingServices& recording = Services::get<RecordingServices>();
    const bool shown = m_wanted && !recording.isStop();
    if (shown && !m_bar) {
        QPointer<HomeRecordBar> self(this);
        RecordingServices::RecordSheetBottomParams params;
        params.onTap = [self] {
            if (self)
                emit self->tapped();
        };
        params.onPause = [self] {
            if (self)
                emit self->pauseTapped();
        };
        params.onResume = [self] {
            if (self)
                emit self->resumeTapped();
        };
        params.onDone = [self] {
            if (self)
                emit self->doneTapped();
        };
        m_bar = recording.buildRecordSheetBottom(params, m_host);
        if (m_bar)
            m_host->layout()->addWidget(m_bar);
    } else if (!shown && m_bar) {
        // deleteLater lets a bar whose own button led here finish handling that event first.
        m_bar->deleteLater();
        m_bar = nullptr;
    }
    // The service may give no bar; the host then stays hidden and the next refresh tries again.
    m_host->setVisible(shown && m_bar);
}
