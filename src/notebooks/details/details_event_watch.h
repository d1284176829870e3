#pragma once

#include "data/models/note_model.h"
#include "data/models/source_model.h"

#include <QList>
#include <QObject>
#include <QString>

// The app-wide events the notebook page follows while it is open, as typed signals: the app
// back in the foreground, the notes loaded, a finished transcription, an updated image and a
// chat asked for from an output page. The last two reach only the watch that started last, until
// it stops: the page that opened last owns the open notebook.
class DetailsEventWatch : public QObject {
    Q_OBJECT
public:
    explicit DetailsEventWatch(QObject* parent);
    ~DetailsEventWatch() override;

    void start();
    void stop();

    // The watch that started last, if it has not stopped, emits chatAsked(message).
    static void askChat(const QString& message);

signals:
    void resumed();
    void notesInitialized(const QList<NoteModel>& notes);
    void transcribeFinished(const SourceModel& source);
    void imageUpdated();
    void chatAsked(const QString& message);

private:
    QString m_eventId;
    QMetaObject::Connection m_notesLoaded;
    QMetaObject::Connection m_transcribeFinished;
};
