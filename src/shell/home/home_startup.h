#pragma once

#include "kit/async/completer.h"
#include "kit/models/w_stat.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcorotask.h>

#include <functional>

class PhoneCallPoll;
class SourceServices;
struct SourceModel;

// The home page's start work and the background duties that follow it: the first load of the
// library, then the transcript and content fetches, the folder sync, the pending
// transcriptions, the settings, the publish profile and the check for an account to bind. It
// holds no view: the page shows the load state it reports and asks the questions it hands over.
class HomeStartup : public QObject {
    Q_OBJECT
public:
    // Listens once started, until destroyed.
    explicit HomeStartup(bool isNewUser, QObject* parent = nullptr);

    // Runs work the first screen does not need once that screen is drawn (the settings and every
    // duty after the first load). By default the app's first show decides; tests hand it over.
    using FrameScheduler = std::function<void(std::function<void()>)>;
    void setFrameScheduler(FrameScheduler scheduler) { m_frameScheduler = std::move(scheduler); }
    ~HomeStartup() override;

    WStat loadStat() const { return m_loadStat; }

    // The first load followed by the rest of the start work, the settings, and the events that
    // ask for more (a sync, live transcripts). Nothing of it waits for another, but what follows
    // the first load and the settings wait for the first frame, and the duties after the first
    // load start one per event-loop turn.
    void start();
    // Loads the library: from the box when it holds notebooks, else from the server (a new
    // account asks the server for nothing). Also the library's pull-to-refresh and retry.
    QCoro::Task<void> init();
    // Resumes the sources' pending server transcriptions one interval apart.
    QCoro::Task<void> updatePendingTranscribe();
    // With a signed-in user: the recorded calls from the local database, then their poll.
    QCoro::Task<void> initPhoneCall();
    PhoneCallPoll* phoneCallPoll() const { return m_phoneCallPoll; }

signals:
    void loadStatChanged();
    // A guest is to be asked to bind an account; the answer settles "migration" unless the
    // question could not be asked.
    void migrationQuestionDue();
    // The once-per-launch update check is due.
    void updateCheckDue();

private:
    void setLoadStat(WStat stat);
    static bool libraryIsWhole();
    void watchLibrary();
    QCoro::Task<void> libraryWhole();
    void afterFirstFrame(std::function<void()> work);
    // Runs each step on an event-loop turn of its own, in order, while this lives.
    void runInTurns(QList<std::function<void()>> steps);
    QCoro::Task<void> initAndFollow();
    void runSecondaryInits();
    void runDuties();
    void postInit();
    QCoro::Task<void> fetchTranscript();
    QCoro::Task<void> fetchContent();
    using SourceFetch = QCoro::Task<void> (SourceServices::*)(SourceModel);
    QCoro::Task<void> fetchPaced(bool (*wanted)(const SourceModel&), SourceFetch fetch);
    QCoro::Task<void> syncFolder();
    QCoro::Task<void> initSettings();
    QCoro::Task<void> initPublishProfile();
    QCoro::Task<void> checkMigration();
    void initEvents();
    // The sample notebook of a new account, without waiting.
    void initSetupNotebook();
    void checkUpdateOnLaunch();

    bool m_isNewUser;
    FrameScheduler m_frameScheduler;
    WStat m_loadStat = WStat::unset;
    PhoneCallPoll* m_phoneCallPoll = nullptr;
    // Completed once start-up has read the whole library: the duties that go through all of it
    // wait for it.
    Completer<void> m_libraryWhole;
    QMetaObject::Connection m_libraryRead[2];
};
