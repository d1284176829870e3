/*
 * Prepares what chat sheet tests run in: a mounted chat store, a shown navigator, a fake speech
 * engine, a counting review service, and helpers that open controllers or whole sheets. SetUp puts
 * all of this in place before a test opens anything, and TearDown destroys controllers and sheets
 * while the store still exists. Work finishes on later turns of the Qt event loop, so the helpers
 * wait or drain before they hand back a result. newest reads the provider's list in memory and
 * boxed reads the stored record, which lets a test compare the two.
 */
#pragma once

#include "../notes/note_generation_fixture.h"
#include "../ui_kit/sheets_fixture.h"
#include "support/services/bare_services.h"

#include "chat/sheet/chat_sheet.h"
#include "chat/sheet/chat_sheet_controller.h"
#include "chat/store/chat_provider.h"
#include "chat/tts/tts_utils.h"
#include "export/export_install.h"
#include "kit/ui/w_loading_overlay.h"
#include "kit/ui/w_loading_utils.h"
#include "platform/fake/w_fake_speech_engine.h"
#include "shell/services/account_services.h"
#include "support/offscreen.h"

namespace chatsheettest {

using namespace notegentest;

class CountingReview : public testsupport::BareAccountServices {
public:
    QCoro::Task<void> showCustomizeReview(QWidget*) override
    {
        ++shown;
        co_return;
    }
    int shown = 0;
};

// The stand-in server with notebook 100 open (text source 200 in use, pinned note 300), the
// chat store mounted, English texts and themes, a fake speech engine, and manual interface time.
class ChatSheetFixture : public NoteGenerationFixture {
protected:
    using Controller = ChatSheetController;
    using Params = ChatSheetController::Params;

    void SetUp() override
    {
        ui.SetUp();
        NoteGenerationFixture::SetUp();
        exporting::install();
        // The fixture keeps its own pointer to the registered service, so a test can read the
        // count from the very object the code under test calls.
        review = std::make_shared<CountingReview>();
        Services::set<AccountServices>(review);
        chats = std::make_unique<ChatProvider>();
        WKeys::instance().mount(chats.get());
        // The navigator the sheets' dialogs open in.
        WKeys::instance().navigatorKey.mount(navigatorView.get());
        testsupport::showOffscreen(navigatorView.get(), QSize(900, 700));
    }

    void TearDown() override
    {
        // Controllers and sheets go first, while the store is still mounted, and the drain then
        // runs what their destruction queued. The store is unmounted before reset because WKeys
        // was given a raw pointer to it.
        controllers.clear();
        sheets.clear();
        drain();
        WLoadingUtils::dismiss();
        if (chats)
            WKeys::instance().unmount(chats.get());
        chats.reset();
        NoteGenerationFixture::TearDown();
        ui.TearDown();
        WI18n::instance().resetForTesting();
    }

    static NotebookModel localNotebook()
    {
        // The 7 comes back as setup_id in the chat request of a local notebook.
        NotebookModel model = openNotebook();
        model.is_local = true;
        model.share_stat = 7;
        return model;
    }

    Controller::Options options(std::optional<ChatStore> store = std::nullopt)
    {
        // Passes the address of the fixture's tts, so whatever receives these options must be gone
        // before the fixture is.
        return { .store = std::move(store), .tts = &tts };
    }

    // An opened controller of `notebook`, owned by the test.
    Controller* openController(
        Params params = {}, NotebookModel notebook = openNotebook(), std::optional<ChatStore> store = std::nullopt)
    {
        // The vector holds unique_ptrs, so the raw pointer returned here stays valid when later
        // calls make the vector grow.
        controllers.push_back(std::make_unique<Controller>(std::move(notebook), std::move(params), options(store)));
        Controller* controller = controllers.back().get();
        await(controller->open());
        return controller;
    }

    // A shown sheet of notebook 100 with its chat loaded.
    ChatSheet* openSheet(Params params = {}, QSize size = QSize(720, 640), NotebookModel notebook = openNotebook())
    {
        sheets.push_back(std::make_unique<ChatSheet>(std::move(notebook), std::move(params), options()));
        ChatSheet* sheet = sheets.back().get();
        testsupport::showOffscreen(sheet, size);
        // EXPECT is needed here, since an ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(waitUntil([&] {
            QApplication::processEvents();
            return sheet->controller()->opened();
        }));
        // The rows of what shows are built on the turn after the load.
        drain();
        return sheet;
    }

    void configure(Json config)
    {
        mountConfig(config);
        // Mounted again after mountConfig, so that dialogs open in navigatorView whatever the new
        // config did to the key.
        WKeys::instance().navigatorKey.mount(navigatorView.get());
    }

    // The newest record of the open chat.
    ChatRecordModel newest() const { return chats->list().isEmpty() ? ChatRecordModel {} : chats->list().first(); }
    // What "chat_<nid>" holds under `key`, after pending writes.
    std::optional<ChatRecordModel> boxed(qint64 key, qint64 nid = 100)
    {
        // Flushes first, then reads through a newly made store and not through the provider's
        // list, so the result is what was written. Entries are found by the key's decimal text,
        // and a missing one gives nullopt.
        chats->flush();
        drain();
        ChatStore store = ChatProvider::getStoreByNotebook(notebook(nid));
        const std::optional<QString> text = await(store.init())->get(QString::number(key));
        if (!text)
            return std::nullopt;
        return ChatRecordModel::fromJson(Json::parse(text->toStdString()));
    }

    bool answerEnded() const
    {
        // Both conditions matter for a streamed answer: the loading flag must be down and the
        // socket closed. An answer fetched by REST opens no socket, so there the flag decides.
        return waitUntil([&] { return !chats->loading() && server.openWebSockets() == 0; });
    }

    static void drain()
    {
        // Handling one event can post another, so a single pass may not be enough; the fixed count
        // keeps the loop from running on forever.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    std::optional<WOverlayRequest> overlay() const { return WLoadingOverlay::instance().currentRequest(); }

    void chatScript(WsScript script) { server.setWsScript(QStringLiteral("/ws/zub_chat"), std::move(script)); }
    QList<LoggedRequest> wsRequests() const
    {
        return server.requests(QStringLiteral("/ws/zub_chat"), QStringLiteral("WS"));
    }
    // n is the total logged since the test began, not the number of new requests, so a test that
    // asks repeatedly must raise it.
    bool chatRequestArrived(int n = 1) { return requestArrived(n, QStringLiteral("/ws/zub_chat")); }

    SheetsHelper ui;
    std::shared_ptr<WFakeSpeechEngine> engine = std::make_shared<WFakeSpeechEngine>();
    TtsUtils tts { engine };
    std::shared_ptr<CountingReview> review;
    std::unique_ptr<ChatProvider> chats;
    // Declared after tts and chats, so these are destroyed before them even without TearDown.
    std::vector<std::unique_ptr<Controller>> controllers;
    std::vector<std::unique_ptr<ChatSheet>> sheets;
};

} // namespace chatsheettest
