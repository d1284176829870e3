#pragma once

#include "data/models/note_model.h"
#include "data/models/source_model.h"

#include <QList>
#include <QObject>
#include <QString>

// The app-wide events the notebook page follows while it is open, as typed signals: the app
// back in the foreground, the notes loaded, a finished transcription, an updated image and a
// chat asked for from an output page.
class DetailsEventWatch : public QObject {
    Q_OBJECT
public:
    explicit DetailsEventWatch(QObject* parent);
    ~DetailsEventWatch() override;

    void start();
    void stop();

signals:
    void resumed();
    void notesInitialized(const QList<NoteModel>& notes);
    void transcribeFinished(const SourceModel& source);
    void imageUpdated();
    void chatAsked(const QString& message);

private:
    QString m_eventId;
};
