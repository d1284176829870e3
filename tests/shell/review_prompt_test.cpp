/*
 * Puts the review question to four different closings and checks what follows from each: the
 * answer string, the tracking request and the store listing. The fixture starts a local server,
 * points the API base at it and swaps in a fake review service, so both effects can be counted.
 * The loop clears the request log and the listings each round, which is why it can compare with
 * absolute counts.
 */
#include "ui_kit/sheets_fixture.h"

#include "kit/app_config.h"
#include "kit/net/common_apis.h"
#include "kit/w_deployment_settings.h"
#include "platform/fake/w_fake_platform.h"
#include "platform/w_platform_services.h"
#include "shell/review/review_prompt.h"
#include "shell/services/account_services.h"
#include "shell/services/services.h"
#include "stand_in_server.h"
#include "support/task_outcome.h"
#include "ui_kit/dialogs/standard_dialogs.h"

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

class ReviewPromptTest : public SheetsTest {
protected:
    void SetUp() override
    {
        SheetsTest::SetUp();
        ASSERT_TRUE(server.start());
        // The server must be started before its address is taken, and the variable must be set
        // before the settings are loaded into the identity.
        qputenv("OSTREL_API_BASE", server.baseUrl().toUtf8());
        AppConfig::setIdentity(AppConfig::identityFrom(WDeploymentSettings::load()));
        review = std::make_shared<WFakeReviewService>();
        WPlatformServices::setReviewService(review);
        Services::resetForTests();
    }
    void TearDown() override
    {
        WPlatformServices::reset();
        Services::resetForTests();
        CommonApis::resetForTests();
        qunsetenv("OSTREL_API_BASE");
        SheetsTest::TearDown();
    }

    testserver::StandInServer server;
    std::shared_ptr<WFakeReviewService> review;
};

} // namespace

// The answer is reported, and only a "confirm" leads to the store's review page.
TEST_F(ReviewPromptTest, EachWayOfClosingIsReportedAndOnlyConfirmOpensTheStorePage)
{
    struct Case {
        const char* answer;
        std::function<void(ReviewDialog*)> close;
    };
    const std::vector<Case> cases {
        { "close", [](ReviewDialog* dialog) { tap(dialog->closeButton()); } },
        { "dismiss", [this](ReviewDialog*) { tapBarrier(); } },
        { "later", [](ReviewDialog* dialog) { tap(dialog->laterButton()); } },
        { "confirm", [](ReviewDialog* dialog) { tap(dialog->confirmButton()); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        CommonApis::resetForTests();
        server.clearLog();
        review->listings.clear();
        // Watched rather than awaited: the call finishes when the dialog closes, and the closing
        // is done further down by the case itself.
        auto shown = testsupport::watch(ReviewPrompt::showCustomizeReview(page));
        auto* dialog = top<ReviewDialog>();
        ASSERT_NE(dialog, nullptr);
        // Over the sheet barrier: black at 40 %.
        EXPECT_EQ(navigator->currentRoute()->options().barrierColor, QColor(0, 0, 0, 102));
        c.close(dialog);
        ASSERT_TRUE(settled(shown));
        EXPECT_EQ(*shown->value, QString::fromLatin1(c.answer));
        EXPECT_EQ(routeCount(), 1);
        // The request may reach the server after the answer is known. The assertion also keeps
        // last() from being read while the log holds no such request.
        ASSERT_TRUE(testsupport::waitUntil([&] { return server.count("/rest/track", "POST") == 1; }));
        const Json sent = server.last("/rest/track", "POST").json;
        EXPECT_EQ(sent.value("page", ""), "review_dialog");
        EXPECT_EQ(sent.value("type", ""), c.answer);
        EXPECT_EQ(review->listings.size(), std::string(c.answer) == "confirm" ? 1u : 0u);
    }

    // The account services' default shows this same question.
    auto viaService = testsupport::watch(Services::get<AccountServices>().showCustomizeReview(page));
    ASSERT_NE(top<ReviewDialog>(), nullptr);
    tapBarrier();
    ASSERT_TRUE(settled(viaService));
}
