#include "home_fixture.h"

#include "data/catalog/data_resources.h"
#include "kit/w_i18n.h"
#include "support/snapshot.h"

using testsupport::waitUntil;

namespace {

class HomeSnapshotTest : public HomeTest {
protected:
    void SetUp() override
    {
        HomeTest::SetUp();
        // The shipped English texts, as the app shows them.
        initDataResources();
        QCoro::waitFor(WI18n::instance().setLocale(WLocale(QStringLiteral("en"), QStringLiteral("US"))));
    }
    void TearDown() override
    {
        HomeTest::TearDown();
        WI18n::instance().resetForTesting();
    }

    void storeLibrary()
    {
        QList<NotebookModel> notebooks;
        const QStringList titles { QStringLiteral("Weekly planning with the design team"), QStringLiteral("Interview: backend role"),
            QStringLiteral("Lecture 4 — thermodynamics"), QStringLiteral("Product review"), QStringLiteral("Grocery ideas"),
            QStringLiteral("Customer call, Acme"), QStringLiteral("Book notes: Deep Work") };
        QList<SourceModel> sources;
        const QStringList texts { QStringLiteral("We agreed on the release plan and split the remaining work between design and engineering."),
            QStringLiteral("Strong on distributed systems, asked about on-call."), QString(),
            QStringLiteral("Pricing page needs a clearer comparison table; ship the onboarding checklist first."),
            QStringLiteral("Lemons, basil, sourdough."),
            QStringLiteral("They want a pilot in March with two teams, security review before that. Follow up with the contract draft and the data processing terms."),
            QStringLiteral("Attention residue: switching tasks leaves part of the mind on the previous one.") };
        // Twice over, so the grid scrolls and its end fades.
        for (int i = 0; i < 2 * titles.size(); ++i) {
            const qsizetype k = i % titles.size();
            notebooks.append(homeNotebook(i + 1, titles[k], 100000 - i * 1000));
            if (!texts[k].isEmpty())
                sources.append(homeSource(100 + i, i + 1, QStringLiteral("text"), texts[k]));
        }
        storeLocally(notebooks, sources);
    }
};

} // namespace

TEST_F(HomeSnapshotTest, LibraryAndEmptyInLightAndDarkAtTwoWidths)
{
    for (const bool dark : { false, true }) {
        for (const bool withNotebooks : { true, false }) {
            for (const QSize size : { QSize(1280, 800), QSize(1000, 800) }) {
                testsupport::await(WBoxStore::instance().deleteAllFromDisk());
                Services::resetForTests();
                if (withNotebooks)
                    storeLibrary();
                if (dark)
                    useDark();
                signIn(QStringLiteral("zub.0123456789abc"), QStringLiteral("someone@example.com"));
                openPage(true, size);
                ASSERT_TRUE(waitLoaded());
                QCoreApplication::processEvents();
                const QString name = QStringLiteral("shell_home_%1_%2_%3x%4")
                                         .arg(withNotebooks ? "library" : "empty", dark ? "dark" : "light")
                                         .arg(size.width())
                                         .arg(size.height());
                const QImage image = testsupport::writeSnapshot(window.get(), name, size);
                EXPECT_FALSE(image.isNull());
                EXPECT_EQ(page->library()->shownKind(), withNotebooks ? QStringLiteral("grid") : QStringLiteral("empty"));
                window.reset();
                delete users;
                users = nullptr;
                WScreenUtil::instance().reset();
            }
        }
    }
}
