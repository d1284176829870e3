#pragma once

#include "data/models/notebook_model.h"
#include "kit/theme/w_color.h"
#include "recording/session/w_recorder_state.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <memory>

class QPlainTextEdit;
class RecordProvider;
class Wave;
class WText;

// The recorder strip of the rough-notes sheet: time, level bars, pause/resume and stop.
class RoughNotesRecorder : public QWidget {
    Q_OBJECT
public:
    RoughNotesRecorder(RecordProvider* provider, std::function<void()> onPauseOrResume, std::function<void()> onDone,
        QWidget* parent = nullptr);

    // Bars: 80, or 35 before the device data is known.
    static int getCount();
    // A sample's bar height in vertical units from its level in dB.
    static double barHeight(double currentDb);
    // Placeholders first, then the newest `getCount()` samples.
    static QList<double> getAmplitude(const QList<WRecorderAmplitude>& samples);

    // One recorder event; an empty one shows the provider's values.
    void onRecorderInfo(const WRecorderState& event);
    const QString& state() const { return m_state; }
    QString timeText() const;
    Wave* wave() const { return m_wave; }
    QWidget* pauseButton() const { return m_pause; }
    QWidget* stopButton() const { return m_stop; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<RecordProvider> m_provider;
    QString m_state = QStringLiteral("stop");
    double m_duration = 0;
    WText* m_time = nullptr;
    Wave* m_wave = nullptr;
    QWidget* m_pause = nullptr;
    QWidget* m_stop = nullptr;
};

// Free notes typed while recording, saved under the notebook 1000 ms after the last change, with
// the recorder strip above them once the recording's events are known.
class RoughNotesSheet : public QWidget {
    Q_OBJECT
public:
    RoughNotesSheet(NotebookModel notebook, std::function<void()> onPause, std::function<void()> onResume,
        std::function<void()> onDone, RecordProvider* provider = nullptr, QWidget* parent = nullptr);

    static QString storageKey(const NotebookModel& notebook);
    static constexpr qint64 kSaveDelayMs = 1000;

    QPlainTextEdit* editor() const { return m_editor; }
    RoughNotesRecorder* recorderPanel() const { return m_panel; }
    // True once the stored row has been read.
    bool isLoaded() const { return m_loaded; }

private:
    QCoro::Task<void> init();
    void handleChanged();
    void takeStream();
    void handlePauseOrResume();
    void handleDone();

    struct SaveState {
        bool rowExists = false;
    };

    NotebookModel m_notebook;
    std::function<void()> m_onPause;
    std::function<void()> m_onResume;
    std::function<void()> m_onDone;
    QPointer<RecordProvider> m_provider;
    std::shared_ptr<SaveState> m_save = std::make_shared<SaveState>();
    QPlainTextEdit* m_editor = nullptr;
    QWidget* m_body = nullptr;
    RoughNotesRecorder* m_panel = nullptr;
    QMetaObject::Connection m_stateConnection;
    bool m_loaded = false;
    bool m_filling = false;
};
