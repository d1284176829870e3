// The phone-call page, the verification sheet and the calling page over the stand-in server, the
// real phone-call store and the kit's manual clock.
#include "phone_fixture.h"
#include "support/uncaught_errors.h"

#include "kit/async/spawn.h"
#include "kit/store/w_storage_utils.h"
#include "kit/theme/w_text_theme.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_alert_views.h"
#include "kit/ui/w_navigator_utils.h"
#include "recording/phone/call_page.h"
#include "recording/phone/phone_badge.h"
#include "recording/phone/phone_call_page.h"
#include "recording/phone/phone_call_verification_sheet.h"
#include "recording/phone/tel_link.h"
#include "support/snapshot.h"
#include "support/stderr_capture.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QSignalSpy>

using namespace phonetest;

namespace {

// Both are the collections' paths; one record is reached by adding a slash and its id.
const QString kCalls = QStringLiteral("/rest/zub_outgoing_call");
const QString kVerify = QStringLiteral("/rest/zub_call_verification");

class PhonePagesTest : public PhoneFixture {
protected:
    PhoneCallPage* openPhonePage()
    {
        // The push is spawned, not awaited, so the test goes on while the page is open.
        auto* page = new PhoneCallPage;
        spawn(WNavigatorUtils::push(ui.page, page), QStringLiteral("test.push"));
        settle();
        return page;
    }

    CallPage* openCallPage(const CallModel& call)
    {
        auto* page = new CallPage(call);
        spawn(WNavigatorUtils::push(ui.page, page), QStringLiteral("test.push"));
        settle();
        return page;
    }

    // One event can post another, so several rounds run before the queue counts as quiet.
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        kittest::drainEvents();
    }

    template <typename T> T* top() const { return ui.top<T>(); }

    // Closes the top route and lets its view go.
    void pop()
    {
        ui.navigator->pop();
        settle();
        // Qt holds back deferred deletes while events are pumped from the same level, so a view
        // closed with deleteLater would live on without this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle();
    }

    void type(UsPhoneTextField* field, const QString& text)
    {
        // insert adds at the cursor, so the old text has to go first.
        field->input()->clear();
        field->input()->insert(text);
    }

    // Counts by the body's type, so a POST to the same path for another purpose is left out.
    int sends() const
    {
        int count = 0;
        for (const testserver::LoggedRequest& request : server.requests(kVerify, QStringLiteral("POST")))
            count += request.json.value("type", Json()) == Json("send_code") ? 1 : 0;
        return count;
    }

    // Status and notebook requests share one path and differ in the type query value. The call
    // must have a remote id.
    int callGets(const CallModel& call, const QString& type = QStringLiteral("call")) const
    {
        int count = 0;
        for (const testserver::LoggedRequest& request :
            server.requests(kCalls + QStringLiteral("/") + *call.remote_id, QStringLiteral("GET")))
            count += request.queryValue(QStringLiteral("type")) == type ? 1 : 0;
        return count;
    }

    // Moves the clock on in small steps, letting each step's requests be answered.
    void advance(qint64 ms)
    {
        // One big jump could let several timer ticks pass before the first request is answered,
        // and a refresh of a call already under way sends no request. The last step is cut short:
        // 250 ms runs as 100, 100 and 50.
        for (qint64 done = 0; done < ms; done += 100) {
            WUiClock::instance().advance(std::min<qint64>(100, ms - done));
            settle();
            // A held request keeps its id in the provider's sets, so waiting for empty sets alone
            // would time out; a held one ends the wait as well.
            ASSERT_TRUE(testsupport::waitUntil([&] {
                return server.heldCount() > 0
                    || (provider->refreshingIds().isEmpty() && provider->fetchingIds().isEmpty());
            }));
            settle();
        }
    }
};

} // namespace

TEST_F(PhonePagesTest, ContactNumbersAreCleanedToTheirTenDigits)
{
    struct Case {
        const char* picked;
        const char* field;
    };
    // Eleven digits lose their leading 1, ten stay as they are, and a text without digits gives an
    // empty field.
    for (const Case& c : { Case { "+1 (415) 555-0123", "4155550123" }, Case { "(212) 555 0199", "2125550199" },
             Case { "1-415-555-0123", "4155550123" }, Case { " - ( ) ", "" }, Case { "", "" } }) {
        SCOPED_TRACE(c.picked);
        EXPECT_EQ(PhoneCallPage::cleanContactNumber(QString::fromUtf8(c.picked)), QString::fromUtf8(c.field));
    }
}

TEST_F(PhonePagesTest, VerifyingSendsTheCodeOnceAMinuteAndStoresTheNumber)
{
    PhoneCallPage* page = openPhonePage();
    ASSERT_FALSE(page->isVerifiedLayout());
    // The page may have no title widget or an empty one before verification; both pass.
    const WText* untitled = page->pageLayout()->titleText();
    EXPECT_TRUE(!untitled || untitled->text().isEmpty());

    // Blanks only are no number.
    type(page->numberField(), QStringLiteral("   "));
    await(page->handleVerify());
    EXPECT_EQ(toast(), QStringLiteral("Invalid phone number"));
    // The root and the phone page: no sheet was opened.
    EXPECT_EQ(ui.routeCount(), 2);

    type(page->numberField(), QStringLiteral("4155550100"));
    // Watched, not awaited: the task lasts as long as the sheet is open.
    auto opening = testsupport::watch(page->handleVerify());
    auto* sheet = top<PhoneCallVerificationSheet>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return sends() == 1; }));
    // The sheet may note the time only after the request has reached the server, so each has its
    // own wait. The expected value is the settable clock's.
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->lastSentMs() == kStartMs; }));
    EXPECT_EQ(server.last(kVerify, QStringLiteral("POST")).json.value("phone", Json()), Json("4155550100"));
    EXPECT_EQ(sheet->phoneField()->text(), QStringLiteral("4155550100"));
    EXPECT_TRUE(sheet->phoneField()->input()->isReadOnly());
    ASSERT_TRUE(testsupport::waitUntil([] { return WStorageUtils::getInt(QStringLiteral("phone_sms")) == kStartMs; }));

    // Within the minute a resend, or a new sheet, sends nothing; at the minute it sends again.
    nowMs = kStartMs + 59999;
    // 59999 ms after the first send is one short of the minute, so the resend is refused.
    await(sheet->handleSendCode());
    EXPECT_EQ(toast(), QStringLiteral("You've requested codes too often. Try again in 1 minute."));
    ui.navigator->pop();
    settle();
    ASSERT_TRUE(testsupport::waitUntil([&] { return opening->done; }));
    // This sheet is a new object, so the refusal shows that the limit outlives the sheet that sent
    // the code.
    auto again = testsupport::watch(page->handleVerify());
    settle();
    sheet = top<PhoneCallVerificationSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(toast(), QStringLiteral("You've requested codes too often. Try again in 1 minute."));
    EXPECT_EQ(sends(), 1);
    // Exactly 60000 ms is enough: the limit covers less than a minute, not the full minute.
    nowMs = kStartMs + 60000;
    await(sheet->handleSendCode());
    EXPECT_EQ(sends(), 2);
    EXPECT_EQ(toast(), QStringLiteral("A verification code was sent to your phone number."));

    // An empty code, a wrong one, then the right one.
    await(sheet->handleSubmit());
    EXPECT_EQ(toast(), QStringLiteral("Please enter the verification code."));
    server.setVerificationCode(QStringLiteral("4155550100"), QStringLiteral("123456"));
    sheet->codeField()->setText(QStringLiteral("654321"));
    await(sheet->handleSubmit());
    EXPECT_EQ(toast(), QStringLiteral("Invalid verification code"));
    // A wrong code leaves the same sheet open for another try.
    EXPECT_EQ(top<PhoneCallVerificationSheet>(), sheet);
    // The blanks around the code don't count.
    sheet->codeField()->setText(QStringLiteral(" 123456 "));
    await(sheet->handleSubmit());
    EXPECT_EQ(toast(), QStringLiteral("Your phone number has been verified."));
    // handleVerify ends here without a pop from the test, so success closes the sheet itself.
    ASSERT_TRUE(testsupport::waitUntil([&] { return again->done; }));
    ASSERT_TRUE(provider->phoneCall());
    EXPECT_EQ(provider->phoneCall()->phone, QStringLiteral("4155550100"));
    EXPECT_EQ(provider->phoneCall()->uid, kUserId);
    ASSERT_TRUE(testsupport::waitUntil([&] { return cached().has_value(); }));

    // The page turns to the calling layout and keeps what was typed.
    EXPECT_EQ(top<PhoneCallPage>(), page);
    EXPECT_TRUE(page->isVerifiedLayout());
    ASSERT_NE(page->pageLayout()->titleText(), nullptr);
    EXPECT_EQ(page->pageLayout()->titleText()->text(), QStringLiteral("Phone call"));
    EXPECT_EQ(page->ownNumber(), QStringLiteral("4155550100"));
}

TEST_F(PhonePagesTest, AnInvalidNumberClosesTheSheet)
{
    PhoneCallPage* page = openPhonePage();
    server.script(QStringLiteral("POST"), kVerify, Scripted::apiError(-12, QStringLiteral("This number cannot be used")));
    // Seven digits get past the page, so the refusal and its text come from the server's answer.
    type(page->numberField(), QStringLiteral("5550100"));
    auto opening = testsupport::watch(page->handleVerify());
    ASSERT_TRUE(testsupport::waitUntil([&] { return opening->done; }));
    EXPECT_EQ(top<PhoneCallPage>(), page);
    EXPECT_EQ(toast(), QStringLiteral("This number cannot be used"));
}

TEST_F(PhonePagesTest, StartingACallOpensTheCallingPageAndAnUnverifiedNumberUnbinds)
{
    // Set before the page opens, so it starts in the calling layout.
    provider->setPhoneCall(verifiedNumber());
    PhoneCallPage* page = openPhonePage();
    ASSERT_TRUE(page->isVerifiedLayout());
    EXPECT_EQ(page->contactsLink(), nullptr) << "no contact picker on this system";

    // An empty callee is stopped on the page; the count below shows no request went out.
    await(page->handleStartCall());
    EXPECT_EQ(toast(), QStringLiteral("Invalid phone number"));
    EXPECT_EQ(server.count(kCalls), 0);

    // One blank is a number to the page: sent as typed.
    type(page->numberField(), QStringLiteral(" "));
    // drive is used since starting a call may wait on the kit's clock, which await leaves
    // standing.
    drive(page->handleStartCall());
    const testserver::LoggedRequest made = server.last(kCalls, QStringLiteral("POST"));
    EXPECT_EQ(made.json.value("from", Json()), Json("4155550100"));
    EXPECT_EQ(made.json.value("to", Json()), Json(" "));
    ASSERT_EQ(rows().size(), 1);
    settle();
    auto* calling = top<CallPage>();
    ASSERT_NE(calling, nullptr);
    // The calling page gets the stored call with its local id, not the bare server answer.
    EXPECT_EQ(calling->call().id, rows().first().id);
    EXPECT_EQ(provider->currentCall(), calling->call());
    // A QPointer turns null when the page is destroyed, which is what the wait after the pop looks
    // for.
    QPointer<CallPage> closing = calling;
    ASSERT_EQ(ui.routeCount(), 3) << "the phone-call page and the calling page";
    pop();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !closing; }));
    EXPECT_FALSE(provider->currentCall()) << "the calling page clears it when it goes";

    // The server no longer knows the number: it is unbound and the page asks for it again.
    type(page->numberField(), QStringLiteral("2125550199"));
    // The answer -14 leads to a DELETE of the user's own number, and the layout follows the
    // provider back to the unverified one.
    server.script(QStringLiteral("POST"), kCalls, Scripted::apiError(-14, QStringLiteral("Number not verified")));
    drive(page->handleStartCall());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !provider->phoneCall(); }));
    EXPECT_EQ(server.count(kVerify, QStringLiteral("DELETE")), 1);
    EXPECT_EQ(toast(), QStringLiteral("Invalid phone number"));
    EXPECT_FALSE(page->isVerifiedLayout());
    // The number typed as callee survives the change of layout.
    EXPECT_EQ(page->calleeNumber(), QStringLiteral("2125550199"));
}

TEST_F(PhonePagesTest, ACancelledCallShowsTheCancelledToast)
{
    provider->setPhoneCall(verifiedNumber());
    PhoneCallPage* page = openPhonePage();
    type(page->numberField(), QStringLiteral("2125550199"));
    // The held answer keeps the start pending while the cancel button is found and clicked.
    server.script(QStringLiteral("POST"), kCalls, Scripted::hold());
    auto starting = testsupport::watch(page->handleStartCall());
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.heldCount() == 1; }));
    // The overlay's cancel, as its button runs it.
    const std::optional<WOverlayRequest> shown = WLoadingOverlay::instance().currentRequest();
    ASSERT_TRUE(shown && shown->build);
    // The overlay hands out a builder, not a widget, so the test builds its own copy and owns it.
    // The button may be a child or the built widget itself.
    std::unique_ptr<QWidget> box(shown->build(nullptr, Qt::black, 40));
    auto* loading = box->findChild<QAbstractButton*>();
    if (!loading)
        loading = qobject_cast<QAbstractButton*>(box.get());
    ASSERT_NE(loading, nullptr);
    // The click comes after the cancel delay has passed on the kit's clock. advance gets through
    // here because a held request ends its wait.
    advance(WLoadingUtils::kAsyncLoadingWithDelayCancelDelayMs);
    loading->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return starting->done; }));
    EXPECT_EQ(toast(), QStringLiteral("Cancelled"));
    EXPECT_TRUE(rows().isEmpty());
    // Released after the checks, so the cancel is proven against a call the server had not yet
    // answered.
    server.releaseHeld();
}

TEST_F(PhonePagesTest, APickedContactFillsAFreshCalleeField)
{
    // Set before the page is opened, which then offers the contacts link.
    contacts->available = true;
    provider->setPhoneCall(verifiedNumber());
    PhoneCallPage* page = openPhonePage();
    ASSERT_NE(page->contactsLink(), nullptr);
    // Kept for its address alone: the field is replaced on a pick, so this must not be
    // dereferenced later.
    const UsPhoneTextField* before = page->numberField();

    await(page->handlePickContact());
    EXPECT_EQ(page->calleeFieldKey(), 1) << "nothing picked, nothing changed";
    contacts->picked = QStringLiteral("+1 (415) 555-0123");
    await(page->handlePickContact());
    EXPECT_EQ(contacts->picks, 2);
    EXPECT_EQ(page->calleeNumber(), QStringLiteral("4155550123"));
    // The key goes from 1 to 2 with the new text, and the field is a new widget rather than the
    // old one refilled.
    EXPECT_EQ(page->calleeFieldKey(), 2);
    EXPECT_NE(page->numberField(), before);
    EXPECT_EQ(page->numberField()->text(), QStringLiteral("4155550123"));
}

TEST_F(PhonePagesTest, TheStatusIsAskedAtHalfRateWhileRingingAndRecording)
{
    struct Case {
        int status;
        QList<qint64> asks; // total asks after 3, 6, 9, 12 and 15 s
    };
    // Statuses 0 and 2 ask on ticks 1, 3 and 5 of five, giving totals 1, 1, 2, 2, 3; status 1 asks
    // on every tick.
    for (const Case& c : { Case { 0, { 1, 1, 2, 2, 3 } }, Case { 2, { 1, 1, 2, 2, 3 } }, Case { 1, { 1, 2, 3, 4, 5 } } }) {
        SCOPED_TRACE(c.status);
        // A new call for each case has its own path, so the counts start at zero.
        const CallModel call = startCall();
        // The server reports the same status the page shows, so a refresh doesn't change the rate
        // halfway.
        server.setCallStatus(call.remote_id->toLongLong(), c.status);
        CallModel shown = call;
        shown.status = c.status;
        CallPage* page = openCallPage(shown);
        QList<qint64> asks;
        for (int i = 0; i < 5; ++i) {
            advance(CallPage::kStatusIntervalMs);
            asks.append(callGets(call));
        }
        EXPECT_EQ(asks, c.asks);
        EXPECT_EQ(page->statusLine()->text(), CallPage::statusText(c.status));
        // The page must go before the next case, or its timer would keep asking.
        pop();
        settle();
    }
}

TEST_F(PhonePagesTest, StatusLinesFollowTheStatus)
{
    EXPECT_EQ(CallPage::statusText(3), QStringLiteral("Call completed.\nGenerating notebook..."));
    // Status 4 shows the same text and icon as 2.
    for (const std::optional<qint64> status : { std::optional<qint64>(2), std::optional<qint64>(4) }) {
        EXPECT_EQ(CallPage::statusText(status), QStringLiteral("Recording in progress..."));
        EXPECT_TRUE(CallPage::showsStatusIcon(status));
    }
    // An unset status reads like 0 and 1.
    for (const std::optional<qint64> status : { std::optional<qint64>(0), std::optional<qint64>(1), std::optional<qint64>() }) {
        EXPECT_EQ(CallPage::statusText(status), QStringLiteral("We wil forward the call and record it for you"));
        EXPECT_FALSE(CallPage::showsStatusIcon(status));
    }
    CallModel call;
    call.v_num = QStringLiteral("+14155550123");
    // The +1 is taken off and put back with the flag and a blank; without a number only that
    // prefix is left.
    EXPECT_EQ(CallModelExtension::friendlyVirtualNumber(call), QStringLiteral("🇺🇸+1 4155550123"));
    EXPECT_EQ(CallModelExtension::friendlyVirtualNumber(CallModel {}), QStringLiteral("🇺🇸+1 "));
}

TEST_F(PhonePagesTest, AnEndedCallClosesThePageWithoutANotebook)
{
    const CallModel call = startCall();
    // The server says 4 while the page still shows 1, a status asked on every tick, so one
    // interval is enough to find out.
    server.setCallStatus(call.remote_id->toLongLong(), 4);
    CallModel shown = call;
    shown.status = 1;
    QPointer<CallPage> page = openCallPage(shown);
    advance(CallPage::kStatusIntervalMs);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !page; }));
    EXPECT_EQ(ui.routeCount(), 1);
    // Ten more seconds cover five notebook intervals of 2 s, time enough for a request that must
    // not come.
    advance(10000);
    EXPECT_EQ(callGets(call, QStringLiteral("notebook")), 0);
    // The call stays in the list with its new status, unlike one whose notebook was fetched.
    ASSERT_EQ(provider->calls().size(), 1);
    EXPECT_EQ(provider->calls().first().status, 4);
}

TEST_F(PhonePagesTest, AFinishedCallOpensItsNotebookInPlaceOfThePages)
{
    provider->setPhoneCall(verifiedNumber());
    openPhonePage();
    const CallModel call = startCall();
    server.setCallStatus(call.remote_id->toLongLong(), 3);
    // The page gets the call as it was started, so it learns of status 3 only by asking.
    CallPage* page = openCallPage(call);
    EXPECT_EQ(ui.routeCount(), 3);

    // A failing refresh is logged and goes no further; the next tick asks again.
    QStringList uncaught;
    // Collects errors that leave a spawned task; the list must stay empty because the page catches
    // this one itself.
    testsupport::onUncaughtErrors([&uncaught](std::exception_ptr, const QString& tag) { uncaught.append(tag); });
    server.script(QStringLiteral("GET"), kCalls, Scripted::http(500).times(1));
    {
        testsupport::StderrCapture log;
        advance(CallPage::kStatusIntervalMs);
        EXPECT_TRUE(log.text().contains(QLatin1String("[CallPage] refreshCall error: ")));
    }
    // The handler refers to the local list, so it is taken off before the test ends.
    testsupport::onUncaughtErrors({});
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(callGets(call), 1);
    EXPECT_TRUE(page->isStatusPolling());
    // Still ringing as far as the page knows: the even tick is skipped.
    advance(2 * CallPage::kStatusIntervalMs);
    // Tick 1 asked and failed, tick 2 is skipped, tick 3 asks: two in all.
    EXPECT_EQ(callGets(call), 2);
    EXPECT_EQ(page->call().status, 3);
    EXPECT_EQ(page->statusLine()->text(), QStringLiteral("Call completed.\nGenerating notebook..."));
    // The two pollings hand over: status asking has stopped once notebook asking runs.
    EXPECT_FALSE(page->isStatusPolling());
    EXPECT_TRUE(page->isNotebookPolling());

    // Not ready: asked every 2 s until the server has the notebook and its source.
    advance(3 * CallPage::kNotebookIntervalMs);
    EXPECT_EQ(callGets(call, QStringLiteral("notebook")), 3);
    EXPECT_EQ(ui.routeCount(), 3);
    // The call now has its notebook and source, so the fourth ask succeeds.
    const Json made = server.finishCall(call.remote_id->toLongLong());
    advance(CallPage::kNotebookIntervalMs);
    settle();
    // The details page takes the place of both the calling page and the phone page: root plus one,
    // down from three.
    ASSERT_TRUE(testsupport::waitUntil([&] { return ui.routeCount() == 2; }));
    WRoute* details = ui.navigator->currentRoute();
    ASSERT_NE(details, nullptr);
    EXPECT_TRUE(details->view()->inherits("DetailsPage"));
    EXPECT_FALSE(provider->currentCall());
    EXPECT_TRUE(provider->calls().isEmpty());
    advance(4 * CallPage::kNotebookIntervalMs);
    EXPECT_EQ(callGets(call, QStringLiteral("notebook")), 4) << "no more asks once it opened";
}

TEST_F(PhonePagesTest, ClosingMidRequestStopsBothTimers)
{
    const CallModel call = startCall();
    CallModel shown = call;
    // Status 1 asks on every tick, so the first interval is sure to send a request.
    shown.status = 1;
    QPointer<CallPage> page = openCallPage(shown);
    server.script(QStringLiteral("GET"), kCalls, Scripted::hold().times(1));
    advance(CallPage::kStatusIntervalMs);
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.heldCount() == 1; }));
    // The page goes while its refresh is under way, so the answer released later arrives with no
    // page to take it.
    pop();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !page; }));
    EXPECT_FALSE(provider->currentCall());
    server.releaseHeld();
    // Three intervals would bring three more asks if a timer had survived.
    advance(3 * CallPage::kStatusIntervalMs);
    EXPECT_EQ(callGets(call), 1);
}

TEST_F(PhonePagesTest, DialingNeedsATelHandlerElseTheNumberIsCopied)
{
    const CallModel call = startCall();
    // No handler: no dialog, and the call sheet offers the copy.
    CallPage* page = openCallPage(call);
    EXPECT_FALSE(await(TelLink::canOpen()));
    settle();
    EXPECT_EQ(top<CallPage>(), page);
    auto copying = testsupport::watch(page->showCallSheet());
    ASSERT_TRUE(testsupport::waitUntil([&] { return top<WActionSheetView>() != nullptr; }));
    WActionSheetView* sheet = top<WActionSheetView>();
    ASSERT_EQ(sheet->optionButtons().size(), 1);
    // mid(2) drops the +1, so +14155550123 becomes "+1 4155550123" in the label, while the
    // clipboard gets the number without the blank.
    const QString label = QStringLiteral("+1 ") + call.v_num->mid(2);
    EXPECT_EQ(sheet->optionButtons().first()->text(), QStringLiteral("Copy ") + label);
    sheet->optionButtons().first()->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return copying->done; }));
    EXPECT_EQ(QApplication::clipboard()->text(), *call.v_num);
    EXPECT_TRUE(tel.opened.isEmpty());

    // A long press copies too.
    QApplication::clipboard()->clear();
    // The long press is given as a context-menu event sent straight to the title block.
    QContextMenuEvent press(QContextMenuEvent::Mouse, QPoint(2, 2), page->titleBlock()->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(page->titleBlock(), &press);
    ASSERT_TRUE(testsupport::waitUntil([&] { return QApplication::clipboard()->text() == *call.v_num; }));
    pop();
    settle();

    // With a handler: the dialog first, the call when it closes; the sheet offers the call.
    setTelHandler(true);
    // The page is opened anew since the dialog comes as a page opens; the one above found no
    // handler.
    page = openCallPage(call);
    // The third route is the dialog above the calling page.
    ASSERT_TRUE(testsupport::waitUntil([&] { return ui.routeCount() == 3; }));
    EXPECT_TRUE(tel.opened.isEmpty());
    // Closes the dialog, not the page.
    ui.navigator->pop();
    ASSERT_TRUE(testsupport::waitUntil([&] { return tel.opened.size() == 1; }));
    EXPECT_EQ(tel.opened.first(), QUrl(QStringLiteral("tel:") + *call.v_num));
    auto calling = testsupport::watch(page->showCallSheet());
    ASSERT_TRUE(testsupport::waitUntil([&] { return top<WActionSheetView>() != nullptr; }));
    EXPECT_EQ(top<WActionSheetView>()->optionButtons().first()->text(), QStringLiteral("Call ") + label);
    top<WActionSheetView>()->optionButtons().first()->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return calling->done; }));
    EXPECT_EQ(tel.opened.size(), 2);
}

TEST_F(PhonePagesTest, SnapshotsOfThePagesInBothThemes)
{
    const QSize size(900, 640);
    // Checks the horizontal centre alone, with 2 pixels to spare for rounding.
    const auto centredIn = [](QWidget* view, QWidget* page) {
        const QPoint centre = view->mapTo(page, view->rect().center());
        return std::abs(centre.x() - page->width() / 2) <= 2;
    };

    // Not verified: badge, titles, the number field filling the column, the button.
    ui.snapshotBoth(
        QStringLiteral("phone_call_page_not_verified"),
        [&] {
            // Built inside the callback so that each theme gets a page made under it, and the
            // colour checks compare with the theme then in force.
            auto* page = new PhoneCallPage;
            page->resize(size);
            page->numberField()->input()->setText(QStringLiteral("4155550100"));
            page->show();
            settle();
            EXPECT_TRUE(centredIn(page->titleText(), page));
            EXPECT_TRUE(centredIn(page->mainButton(), page));
            EXPECT_EQ(
                page->numberField()->width(), page->findChild<QWidget*>(QStringLiteral("phoneCallColumn"))->width());
            const UsPhoneTextField::Look look = page->numberField()->look();
            EXPECT_EQ(look, UsPhoneTextField::resolveLook());
            EXPECT_EQ(look.background, myColorTheme().neutral9);
            EXPECT_EQ(page->numberField()->prefix()->text(), QStringLiteral("🇺🇸 +1  "));
            EXPECT_EQ(page->numberField()->input()->placeholderText(), QStringLiteral("Phone number"));
            EXPECT_EQ(page->numberField()->input()->maxLength(), 10);
            const auto* badge = page->findChild<PhoneBadge*>();
            EXPECT_EQ(badge->look().fill, myColorTheme().brand.withOpacity(isLightMode() ? 0.12 : 0.24));
            EXPECT_TRUE(centredIn(const_cast<PhoneBadge*>(badge), page));
            return page;
        },
        size);

    // Verified: the callee field as wide as its text, centred, and the note with its link.
    provider->setPhoneCall(verifiedNumber());
    // The number and the picker are both set before the callback builds a page, so its first
    // layout already shows them.
    contacts->available = true;
    ui.snapshotBoth(
        QStringLiteral("phone_call_page_verified"),
        [&] {
            auto* page = new PhoneCallPage;
            page->resize(size);
            page->numberField()->input()->setText(QStringLiteral("2125550199"));
            page->show();
            settle();
            EXPECT_TRUE(page->isVerifiedLayout());
            EXPECT_TRUE(centredIn(page->numberField(), page));
            EXPECT_LT(page->numberField()->width(), page->mainButton()->width()) << "fits its text";
            EXPECT_NE(page->contactsLink(), nullptr);
            EXPECT_TRUE(page->noteLink()->text().contains(QLatin1String(">here</a>")));
            EXPECT_EQ(page->pageLayout()->titleText()->text(), QStringLiteral("Phone call"));
            return page;
        },
        size);

    // The verification sheet: the number faded and read-only, the code field, the resend link.
    nowMs = kStartMs;
    ui.snapshotBoth(
        QStringLiteral("phone_call_verification_sheet"),
        [&] {
            auto* sheet = new PhoneCallVerificationSheet(QStringLiteral("4155550100"), [] {});
            sheet->resize(600, 420);
            EXPECT_TRUE(sheet->phoneField()->input()->isReadOnly());
            const auto* faded = qobject_cast<QGraphicsOpacityEffect*>(sheet->phoneField()->graphicsEffect());
            // Opacity is a floating-point value, so it is compared within a small margin.
            EXPECT_TRUE(faded && std::abs(faded->opacity() - 0.4) < 1e-9);
            EXPECT_EQ(sheet->codeField()->placeholderText(), QStringLiteral("Verification code"));
            EXPECT_TRUE(sheet->resendLink()->text().contains(QLatin1String("Tap to resend")));
            const QList<WText*> titles = sheet->findChildren<WText*>(QStringLiteral("sectionTitle"));
            EXPECT_EQ(titles.size(), 2);
            for (const WText* title : titles)
                EXPECT_EQ(title->options().style, myTextTheme().titleLargeHighlight());
            return sheet;
        },
        QSize(600, 420));

    // The calling page in three states.
    struct State {
        qint64 status;
        const char* name;
        bool icon;
    };
    for (const State& state : { State { 0, "calling_page_status_0", false }, State { 2, "calling_page_status_2", true },
             State { 3, "calling_page_status_3", false } }) {
        // Made by hand and unknown to the store and the server; the page needs just the model to
        // draw itself.
        CallModel call;
        call.id = 1;
        call.remote_id = QStringLiteral("901");
        call.v_num = QStringLiteral("+14155550123");
        call.status = state.status;
        ui.snapshotBoth(
            QString::fromLatin1(state.name),
            [&] {
                auto* page = new CallPage(call);
                page->resize(size);
                // isVisible is false for a child of a hidden page, so the icon check needs the
                // page shown first.
                page->show();
                settle();
                EXPECT_EQ(page->numberText()->text(), QStringLiteral("🇺🇸+1 4155550123"));
                EXPECT_EQ(page->statusLine()->text(), CallPage::statusText(state.status));
                EXPECT_EQ(page->statusIcon()->isVisible(), state.icon);
                EXPECT_TRUE(centredIn(page->titleBlock(), page));
                // Green here, where the phone page's badge has the brand colour.
                EXPECT_EQ(page->findChild<PhoneBadge*>()->look().fill, myColorTheme().green);
                EXPECT_EQ(page->pageLayout()->titleText()->text(), QStringLiteral("Record Call"));
                return page;
            },
            size);
    }
}
