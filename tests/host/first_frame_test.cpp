// The first frames the main window paints when the app starts the way the executable starts it:
// the host's start calls the application's entry (linked into this suite instead of loaded from
// the library), against the stand-in server, offscreen. Every picture the window's backing store
// is flushed with is kept, in order, with where its widgets were at that moment.
#include "host/host_start.h"

#include "data/models/notebook_model.h"
#include "kit/async/spawn.h"
#include "kit/store/w_box_store.h"
#include "kit/store/w_disk_store.h"
#include "kit/store/w_storage_utils.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_system_appearance.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_loading.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "kit/w_interface_start.h"
#include "kit/w_keys.h"
#include "notebooks/card/t_notebook_card.h"
#include "shell/home/home_page.h"
#include "shell/home/hp_content.h"
#include "shell/home/mac_home_sidebar.h"
#include "shell/layout/mac_desktop_content.h"
#include "shell/navigation/mac_desktop_sub_page_controller.h"
#include "shell/services/services.h"
#include "shell/startup/app_start.h"
#include "shell/startup/app_view.h"
#include "shell/startup/first_show.h"
#include "shell/startup/settings_provider.h"
#include "stand_in_server.h"
#include "support/app_start_reset.h"
#include "support/manual_clock.h"
#include "support/signed_in_user.h"
#include "support/snapshot.h"
#include "support/wait.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/widgets/w_text.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>

#include <cmath>

extern "C" int ostrel_app_entry(const OstrelHostContext* context);

namespace {

using Json = nlohmann::ordered_json;
using testsupport::await;

const char* const kLogin = "zub.first-frame-0001";

// Where a widget shows inside the window: its rectangle cut by every ancestor's; empty when it or
// an ancestor is hidden.
QRect shownRect(const QWidget* widget, const QWidget* window)
{
    if (!widget->isVisible())
        return {};
    QRect rect(widget->mapTo(window, QPoint()), widget->size());
    for (const QWidget* w = widget->parentWidget(); w && w != window; w = w->parentWidget())
        rect &= QRect(w->mapTo(window, QPoint()), w->size());
    return rect & window->rect();
}

template <typename T> bool within(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (qobject_cast<const T*>(w))
            return true;
    return false;
}

// What one frame showed, in window coordinates.
struct FrameLayout {
    int spinners = 0;
    int topBars = 0;
    // Icons of the shown library bars.
    QList<QRect> topBarIcons;
    // Texts of the sidebar, with where they show.
    QList<std::pair<QString, QRect>> sidebarTexts;
    // What the shown library holds ("loading", "error", "grid", "empty"), its cards, where the
    // library bar and the sidebar are.
    QString library;
    int cards = 0;
    QRect topBar;
    QRect sidebar;
    // Class, name and rectangle of every shown widget, in tree order: two frames that agree here
    // laid out the same widgets in the same places.
    QStringList widgets;
};

FrameLayout layoutOf(const QWidget* window)
{
    FrameLayout layout;
    for (const QWidget* widget : window->findChildren<QWidget*>()) {
        const QRect rect = shownRect(widget, window);
        if (rect.isEmpty())
            continue;
        layout.widgets.append(QStringLiteral("%1 %2 %3,%4 %5x%6")
                                  .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName())
                                  .arg(rect.x())
                                  .arg(rect.y())
                                  .arg(rect.width())
                                  .arg(rect.height()));
        if (qobject_cast<const WSpinnerBase*>(widget))
            ++layout.spinners;
        if (qobject_cast<const MacAllNotebooksTopBar*>(widget)) {
            ++layout.topBars;
            layout.topBar = rect;
        }
        if (const auto* library = qobject_cast<const HPContent*>(widget))
            layout.library = library->shownKind();
        if (qobject_cast<const TNotebookCard*>(widget))
            ++layout.cards;
        if (qobject_cast<const MacHomeSidebar*>(widget))
            layout.sidebar = rect;
        if (qobject_cast<const WIcon*>(widget) && within<MacAllNotebooksTopBar>(widget))
            layout.topBarIcons.append(rect);
        if (const auto* text = qobject_cast<const WText*>(widget); text && within<MacHomeSidebar>(widget))
            layout.sidebarTexts.append({ text->text(), rect });
    }
    return layout;
}

struct Frame {
    QImage image;
    FrameLayout layout;
    // Pieces of work still waiting for the first frame when this one was drawn.
    qsizetype waitingForFrame = 0;
};

// The widgets that went (-) and came (+) from one frame to the next.
std::string changes(const QList<Frame>& frames)
{
    QStringList lines;
    for (qsizetype k = 1; k < frames.size(); ++k) {
        const QStringList& before = frames[k - 1].layout.widgets;
        const QStringList& after = frames[k].layout.widgets;
        lines.append(QStringLiteral("frame %1:").arg(k + 1));
        for (const QString& widget : before)
            if (!after.contains(widget))
                lines.append(QStringLiteral("  - ") + widget);
        for (const QString& widget : after)
            if (!before.contains(widget))
                lines.append(QStringLiteral("  + ") + widget);
    }
    return lines.join(QLatin1Char('\n')).toStdString();
}

// Keeps each new picture of the window's backing store, taken right after the window has handled
// an expose or an update request (when Qt paints and flushes), with the layout of that moment.
class FrameRecorder : public QObject {
public:
    explicit FrameRecorder(QWidget* window)
        : m_window(window)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~FrameRecorder() override { QCoreApplication::instance()->removeEventFilter(this); }

    const QList<Frame>& frames() const { return m_frames; }
    // The window as it is now, painted afresh.
    QImage current()
    {
        m_window->repaint();
        return grab();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool ours = watched == m_window || (m_window->windowHandle() && watched == m_window->windowHandle());
        if (m_inside || !ours || (event->type() != QEvent::Expose && event->type() != QEvent::UpdateRequest))
            return false;
        m_inside = true;
        // The event goes on as it would have, past the application's own filters to the window,
        // then the picture it flushed is read back.
        QCoreApplication::sendEvent(watched, event);
        m_inside = false;
        record();
        return true;
    }

private:
    QImage grab() const
    {
        return m_window->screen()->grabWindow(m_window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }

    void record()
    {
        if (!m_window->isVisible())
            return;
        const QImage image = grab();
        if (image.isNull() || (!m_frames.isEmpty() && m_frames.last().image == image))
            return;
        m_frames.append({ image, layoutOf(m_window), FirstShow::instance().waitingForFrame() });
    }

    QWidget* m_window;
    bool m_inside = false;
    QList<Frame> m_frames;
};

NotebookModel notebook(qint64 id, const QString& title, qint64 minutesAgo)
{
    NotebookModel model;
    model.id = id;
    model.uid = 7;
    model.title = title;
    model.updated_time = WDateTime::fromMillisecondsSinceEpoch(1760000000000 - minutesAgo * 60000);
    model.created_time = model.updated_time;
    return model;
}

// Runs an event loop, as the executable does, until `done` holds; what the kit's frozen clock has
// due at this instant runs on every turn. The limit only guards against a hang.
bool runUntil(const std::function<bool()>& done)
{
    QEventLoop loop;
    QTimer turn;
    bool held = false;
    QObject::connect(&turn, &QTimer::timeout, &loop, [&] {
        WUiClock::instance().advance(0);
        if (done()) {
            held = true;
            loop.quit();
        }
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    turn.start(0);
    limit.start(120000);
    loop.exec();
    return held;
}

class FirstFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A steady text cursor: a blinking one would make two pictures of the same page differ.
        QApplication::setCursorFlashTime(0);
        ASSERT_TRUE(server.start());
    }

    void TearDown() override
    {
        finish();
        QApplication::setCursorFlashTime(1000);
    }

    // A signed-in user on a fresh machine and server, nothing started.
    void prepare()
    {
        server.reset();
        AppStart::resetForTests();
        App::setTimingsForTests({ 10, 10 });
        Services::resetForTests();
        const Json user = { { "id", 7 }, { "login_id", kLogin }, { "email", "reader@example.com" } };
        testsupport::prepareSignedInUser(server, QStringLiteral("first_frame"), user);
    }

    // The app and its window gone, and what its start installed for the whole process undone.
    void finish()
    {
        recorder.reset();
        host.reset();
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        clock.reset();
        WSystemAppearance::instance().setOverride(std::nullopt);
        qunsetenv("OSTREL_APPEARANCE");
        testsupport::undoAppStart();
    }

    // Notebooks the user has on this machine and on the server.
    void storeNotebooks(const QList<NotebookModel>& notebooks)
    {
        WDiskStore<NotebookModel> box(
            QStringLiteral("notebook"), [](const NotebookModel& n) { return n.toJson(); },
            [](const Json& j) { return NotebookModel::fromJson(j); },
            [](const NotebookModel& n) { return QString::number(n.id.value_or(0)); });
        await(box.setList(std::vector<NotebookModel>(notebooks.begin(), notebooks.end())));
        for (const NotebookModel& n : notebooks)
            server.addRecord(QStringLiteral("zub_notebook"), n.toJson());
    }

    // Starts the app as the executable does, in the given appearance. The kit's clock stands
    // still: what runs "after this frame" runs, nothing that waits for time to pass.
    void launch(bool dark)
    {
        qputenv("OSTREL_APPEARANCE", dark ? "dark" : "light");
        WSystemAppearance::instance().setOverride(dark ? WBrightness::dark : WBrightness::light);
        clock = std::make_unique<testsupport::ManualClock>();
        host = std::make_unique<HostStart>();
        recorder = std::make_unique<FrameRecorder>(&host->window());
        QString error;
        ASSERT_TRUE(host->start(&ostrel_app_entry, &error)) << error.toStdString();
    }

    // Runs the app until its window has painted its first frame.
    void runToFirstFrame()
    {
        ASSERT_TRUE(runUntil([&] { return !recorder->frames().isEmpty(); }));
    }

    HomePage* homePage() const { return host->window().findChild<HomePage*>(); }

    // Runs the start work to its end (the library loaded, the configuration, profile, folders and
    // settings asked for and answered) and returns the window painted afresh.
    QImage settle()
    {
        EXPECT_TRUE(runUntil([&] {
            HomePage* page = homePage();
            return page && (page->loadStat() == WStat::success || page->loadStat() == WStat::error)
                && server.count(QStringLiteral("/rest/config"), QStringLiteral("GET")) >= 1
                && server.count(QStringLiteral("/rest/user"), QStringLiteral("POST")) >= 1
                && server.count(QStringLiteral("/rest/zub_folder"), QStringLiteral("GET")) >= 1
                && server.count(QStringLiteral("/rest/zub_settings/0"), QStringLiteral("GET")) >= 1;
        }));
        runUntil([&] {
            clock->advance(std::chrono::milliseconds(100));
            return clock->now() >= 5000;
        });
        return recorder->current();
    }

    // The first two frames, as snapshots.
    void saveFirstFrames(const QString& name) const
    {
        QDir().mkpath(testsupport::snapshotDir());
        for (qsizetype i = 0; i < std::min<qsizetype>(2, recorder->frames().size()); ++i)
            recorder->frames()[i].image.save(
                QDir(testsupport::snapshotDir())
                    .filePath(QStringLiteral("%1%2.png").arg(name, i == 0 ? QString() : QStringLiteral("_frame2"))));
    }

    testserver::StandInServer server;
    std::unique_ptr<testsupport::ManualClock> clock;
    std::unique_ptr<HostStart> host;
    std::unique_ptr<FrameRecorder> recorder;
};

// One spinner-free page with one library bar of two icons and sidebar texts that do not overlap.
void expectFinished(const FrameLayout& layout)
{
    EXPECT_EQ(layout.spinners, 0);
    EXPECT_EQ(layout.topBars, 1);
    ASSERT_EQ(layout.topBarIcons.size(), 2);
    EXPECT_FALSE(layout.topBarIcons[0].intersects(layout.topBarIcons[1]));
    EXPECT_EQ(layout.sidebarTexts.size(), 5); // chat, all notebooks, folders, avatar, account
    for (qsizetype i = 0; i < layout.sidebarTexts.size(); ++i)
        for (qsizetype j = i + 1; j < layout.sidebarTexts.size(); ++j)
            EXPECT_FALSE(layout.sidebarTexts[i].second.intersects(layout.sidebarTexts[j].second))
                << qPrintable(layout.sidebarTexts[i].first) << " over " << qPrintable(layout.sidebarTexts[j].first);
}

} // namespace

TEST_F(FirstFrameTest, TheFirstFrameIsTheFinishedHomePageWithOrWithoutNotebooks)
{
    for (const bool withNotebooks : { true, false }) {
        for (const bool dark : { false, true }) {
            const QString name = QStringLiteral("host_first_frame_%1_%2")
                                     .arg(withNotebooks ? "library" : "empty", dark ? "dark" : "light");
            SCOPED_TRACE(name.toStdString());
            finish();
            prepare();
            if (withNotebooks)
                storeNotebooks({ notebook(1, QStringLiteral("Weekly planning"), 5),
                    notebook(2, QStringLiteral("Interview notes"), 50),
                    notebook(3, QStringLiteral("Lecture 4"), 500) });
            launch(dark);
            runToFirstFrame();
            const QImage settled = settle();
            saveFirstFrames(name);
            const Frame& first = recorder->frames().first();
            // Every frame painted on the way is the finished page: the first is the only one.
            for (const Frame& frame : recorder->frames())
                expectFinished(frame.layout);
            EXPECT_EQ(recorder->frames().size(), 1) << changes(recorder->frames());
            EXPECT_EQ(first.layout.library.toStdString(), withNotebooks ? "grid" : "empty");
            EXPECT_EQ(first.layout.cards, withNotebooks ? 3 : 0);
            // Nothing moves or changes once the start work is done.
            EXPECT_EQ(first.layout.widgets.join(QLatin1Char('\n')).toStdString(),
                layoutOf(&host->window()).widgets.join(QLatin1Char('\n')).toStdString());
            EXPECT_TRUE(first.image == settled);

            // The look it shows: the sidebar at its default width down the whole window, the library
            // bar beside it at a nav bar's height, sidebar and content in the theme's colours.
            EXPECT_EQ(first.layout.sidebar, QRect(0, 0, 240, 800));
            const QRect bar = first.layout.topBar;
            EXPECT_EQ(bar.height(), int(std::lround(MacDesktopContent::navHeight())));
            EXPECT_GT(bar.left(), first.layout.sidebar.right());
            EXPECT_LT(bar.top(), bar.height());
            EXPECT_EQ(first.image.pixelColor(120, 400).rgb(), dark ? qRgb(0x2C, 0x2C, 0x2E) : qRgb(0xFB, 0xFB, 0xFC));
            EXPECT_EQ(first.image.pixelColor(760, 660).rgb(), myColorTheme().background.toQColor().rgb());
        }
    }
}

TEST_F(FirstFrameTest, ASlowFirstLoadShowsTheWindowAtTheLimitWithTheLoadingView)
{
    prepare();
    server.script(QStringLiteral("GET"), QStringLiteral("/rest/zub_notebook"), testserver::Scripted::hold());
    launch(false);
    ASSERT_TRUE(runUntil([&] { return server.heldCount() == 1; }));
    EXPECT_FALSE(host->window().isVisible());
    clock->advance(std::chrono::milliseconds(FirstShow::kHoldLimitMs));
    runToFirstFrame();
    const FrameLayout first = recorder->frames().first().layout;
    EXPECT_EQ(first.spinners, 1);
    EXPECT_EQ(first.library.toStdString(), "loading");
    EXPECT_EQ(first.topBars, 1);

    server.releaseHeld();
    settle();
    const FrameLayout now = layoutOf(&host->window());
    EXPECT_EQ(now.spinners, 0);
    EXPECT_EQ(now.library.toStdString(), "empty");
    EXPECT_EQ(now.topBars, 1);
}

// What the installs leave for after the first frame (the export's compiled styles) waits for that
// frame instead of running in the middle of start-up, and runs once the frame is drawn.
TEST_F(FirstFrameTest, WorkTheInstallsLeaveForAfterTheFirstFrameWaitsForIt)
{
    prepare();
    launch(false);
    EXPECT_GE(FirstShow::instance().waitingForFrame(), 1);
    runToFirstFrame();
    EXPECT_GE(recorder->frames().first().waitingForFrame, 1);
    EXPECT_TRUE(runUntil([] { return FirstShow::instance().waitingForFrame() == 0; }));
}
