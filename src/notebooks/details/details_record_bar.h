#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

struct DetailsState;
struct NotebookModel;
class RecordingServices;

// The notebook page's recording bar: whether this notebook records now (kept in the page's
// state), whether the bar may show, and its tap, which opens the recording page over the page.
class DetailsRecordBar : public QObject {
    Q_OBJECT
public:
    DetailsRecordBar(DetailsState& state, QObject* parent);

    // The recording session is this notebook's and not stopped: its id, split at "_", has at least
    // two parts and the first is the notebook's id.
    static bool isActiveRecording(const NotebookModel& notebook, const RecordingServices& recording);

    // Follows the recording from now on; `stop` ends it.
    void start();
    void stop();
    // The bar shows: allowed, this notebook recording, the session not stopped.
    bool isVisible() const;
    // The recording page over `context`, the bar hidden meanwhile.
    QCoro::Task<void> showRecordSheet(QPointer<QWidget> context);

signals:
    void changed();

private:
    void handleRecordStatChange();

    DetailsState& m_state;
    bool m_allowed = true;
    QMetaObject::Connection m_subscription;
};
