#pragma once

#include "sources_fixture.h"

#include "../recording/fake_transcriber.h"
#include "../ui_kit/sheets_fixture.h"

#include "support/fake_host.h"
#include "support/fake_recorder_host.h"

#include "kit/theme/w_theme_mode_switcher.h"
#include "kit/ui/w_alert_views.h"
#include "kit/ui/w_custom_loading.h"
#include "kit/ui/w_loading_overlay.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_debounce_and_threshold_utils.h"
#include "recording/session/record_provider.h"
#include "recording/session/w_recorder_ios_method_channel.h"
#include "shell/services/notebook_services.h"
#include "sources/job/source_job.h"
#include "sources/source_services_impl.h"
#include "sources/store/source_provider.h"
#include "sources/wizard/source_utils_audio.h"
#include "sources/wizard/upload_audio_sheet.h"
#include "support/fake_notebook_store.h"
#include "support/offscreen.h"
#include "support/snapshot.h"
#include "support/tool_script.h"
#include "ui_kit/widgets/w_text.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>

#include <memory>

namespace sourcestest {

// The audio roads' world: the stand-in server, a signed-in user, the source store, the recording
// session over the fake recorder host with a scripted live transcriber, and a navigator with the
// loading overlay above it, on the kit's manual clock.
class AudioSourcesTest : public SourcesFixture {
protected:
    using Ui = SheetsHelper;

    void SetUp() override
    {
        ui.SetUp();
        SourcesFixture::SetUp();
        SourceJob::instance().resetForTests();
        SourceUtilsAudio::resetForTests();
        WRecorderIOSMethodChannel::setMessenger(&host.appSide());
        recorderHost = std::make_unique<testsupport::FakeRecorderHost>(host.hostSide());
        transcriber = std::make_shared<recordingtest::FakeTranscriber>();
        LiveTranscription::setTranscriber(transcriber);
    }

    void TearDown() override
    {
        WLoadingUtils::dismiss();
        SourceUtilsAudio::resetForTests();
        SourceJob::instance().resetForTests();
        if (overlayRoot) {
            // The navigator belongs to the sheets' fixture.
            ui.navigator->setParent(nullptr);
            delete overlayRoot;
            overlayRoot = nullptr;
        }
        record.reset();
        store.reset();
        LiveTranscription::setTranscriber({});
        recorderHost.reset();
        WRecorderIOSMethodChannel::setMessenger(nullptr);
        SourcesFixture::TearDown();
        ui.TearDown();
    }

    // Configuration, user, source store and recording session mounted; the navigator inside the
    // loading overlay's host.
    void start(const Json& config = Json::object())
    {
        mountConfig(config);
        mountUser(QStringLiteral("user-login-12345678"));
        WKeys::instance().navigatorKey.mount(ui.navigator.get());
        overlayRoot = WLoadingUtils::init()(ui.navigator.get());
        testsupport::showOffscreen(overlayRoot, QSize(1280, 800));
        store = std::make_unique<SourceProvider>();
        WKeys::instance().mount(store.get());
        // The roads make their notebooks in a small store on the stand-in server.
        Services::set<NotebookServices>(std::make_shared<testsupport::FakeNotebookStore>());
        record = std::make_unique<RecordProvider>();
        WKeys::instance().mount(record.get());
    }

    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // Runs the event loop, moving the manual clock on, until `done` holds.
    static bool tickUntil(const std::function<bool()>& done)
    {
        return testsupport::waitUntil([&] {
            if (!done())
                WUiClock::instance().advance(20);
            return done();
        });
    }

    template <class T> T drive(QCoro::Task<T>&& task)
    {
        auto outcome = testsupport::watch(std::move(task));
        EXPECT_TRUE(tickUntil([&] { return outcome->done; }));
        if (outcome->failure)
            std::rethrow_exception(outcome->failure);
        if constexpr (!std::is_void_v<T>)
            return *outcome->value;
    }

    NotebookModel addNotebook(const QString& title = QStringLiteral("Notebook"))
    {
        NotebookModel notebook;
        notebook.title = title;
        return await(Services::get<NotebookServices>().add(notebook));
    }

    // The cancellable overlay shown now, or nullptr.
    static WCustomLoading* overlay()
    {
        QWidget* panel = WLoadingOverlay::instance().panel();
        return panel && WLoadingOverlay::instance().isShowing() ? panel->findChild<WCustomLoading*>() : nullptr;
    }
    // The texts of the overlay shown now, top down.
    static QStringList overlayTexts()
    {
        QStringList texts;
        if (WCustomLoading* loading = overlay()) {
            for (QLabel* label : loading->findChildren<QLabel*>())
                texts.append(label->text());
        }
        return texts;
    }

    // The alert on top (either look), or nullptr.
    QWidget* alert()
    {
        settle();
        if (QWidget* view = ui.top<WIosAlertView>())
            return view;
        return ui.top<WMacAlertView>();
    }
    // Every text of a view (labels and kit texts), one a line.
    static QString allText(QWidget* view)
    {
        QStringList texts;
        for (QLabel* label : view->findChildren<QLabel*>())
            texts.append(label->text());
        for (WText* text : view->findChildren<WText*>())
            texts.append(text->text());
        return texts.join(QLatin1Char('\n'));
    }
    // The labels of an alert's buttons, in order.
    static QStringList alertButtons(QWidget* view)
    {
        QStringList labels;
        for (WAlertButton* button : view->findChildren<WAlertButton*>())
            labels.append(button->action().label);
        if (labels.isEmpty()) {
            for (QAbstractButton* button : view->findChildren<QAbstractButton*>())
                labels.append(button->text());
        }
        return labels;
    }
    static void tapAlertButton(QWidget* view, int index)
    {
        const QList<QAbstractButton*> buttons = view->findChildren<QAbstractButton*>();
        if (index < buttons.size())
            buttons.at(index)->click();
    }

    // A small shell script in place of a tool.
    QString script(const QString& name, const QString& body) const
    {
        return testsupport::writeToolScript(path(name), body);
    }
    // ffprobe that measures every file as `seconds` long.
    void probeAs(double seconds) { WFfmpegRunner::instance().setPrograms({}, script(QStringLiteral("ffprobe-fake"), QStringLiteral("echo %1").arg(seconds))); }

    // A video of `seconds` with a sine sound track (AAC).
    QString makeVideo(const QString& name, double seconds) const
    {
        const QString file = path(name);
        const QString d = QString::number(seconds);
        EXPECT_TRUE(ffmpeg({ "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=" + d, "-f", "lavfi", "-i",
            "sine=frequency=440:sample_rate=48000:duration=" + d, "-c:v", "mpeg4", "-c:a", "aac", "-b:a", "128k",
            "-shortest", file }));
        return file;
    }

    static void snapshotBoth(const QString& name, const std::function<QWidget*()>& make, QSize size)
    {
        Ui::snapshotBoth(name, make, size);
    }

    Ui ui;
    testsupport::FakeHost host;
    std::unique_ptr<testsupport::FakeRecorderHost> recorderHost;
    std::shared_ptr<recordingtest::FakeTranscriber> transcriber;
    std::unique_ptr<SourceProvider> store;
    // The source services the others reach the wizard through.
    SourceServicesImpl services;
    std::unique_ptr<RecordProvider> record;
    QWidget* overlayRoot = nullptr;
};

} // namespace sourcestest
