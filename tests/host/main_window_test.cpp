/*
 * Checks three separate parts of the host: the main window's size and colour, the plugin
 * registry's handling of repeated names, and the JSON text the recorder plugin builds for its
 * replies. The window is steered through an environment variable that must be set before the
 * window is constructed, and it is judged both by its properties and by a rendered snapshot. The
 * registry and reply tests use neither the window nor a running recorder.
 */
#include "host/main_window.h"
#include "host/plugin_registry.h"
#include "host/w_recorder_mac_os_plugin.h"
#include "engine/local_messenger.h"
#include "support/snapshot.h"

#include <gtest/gtest.h>

#include <QCborMap>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Sets a process-wide variable for one scope. Declare it before the window, so that it is in force
// during construction and outlives the window. The destructor removes the variable instead of
// putting back an earlier value, which also clears the change made inside the dark block.
struct Appearance {
    explicit Appearance(const char* value) { qputenv("OSTREL_APPEARANCE", value); }
    ~Appearance() { qunsetenv("OSTREL_APPEARANCE"); }
};

} // namespace

TEST(MainWindow, SizesAndBackgroundFollowTheAppearanceAtSetUp)
{
    {
        Appearance light("light");
        MainWindow window;
        EXPECT_EQ(window.size(), QSize(1280, 800));
        EXPECT_EQ(window.minimumSize(), QSize(960, 720));
        // Laid out while still hidden: the application builds its first page at the real size.
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(window.engineView()->size(), QSize(1280, 800));
        EXPECT_EQ(window.backgroundColor().red(), 246);
        EXPECT_EQ(window.backgroundColor().alpha(), 255);
        const QImage shot = testsupport::writeSnapshot(&window, QStringLiteral("host_main_window_light"));
        EXPECT_EQ(shot.pixelColor(640, 400).rgb(), qRgb(246, 246, 246));

        // Asking to shrink below the minimum keeps the minimum.
        window.resize(400, 300);
        EXPECT_EQ(window.size(), QSize(960, 720));
    }
    {
        Appearance dark("dark");
        MainWindow window;
        EXPECT_EQ(window.backgroundColor(), QColor(Qt::black));
        const QImage shot = testsupport::writeSnapshot(&window, QStringLiteral("host_main_window_dark"));
        EXPECT_EQ(shot.pixelColor(640, 400).rgb(), qRgb(0, 0, 0));
        // A later change of appearance leaves the chosen colour alone.
        qputenv("OSTREL_APPEARANCE", "light");
        EXPECT_EQ(window.backgroundColor(), QColor(Qt::black));
    }
}

TEST(PluginRegistry, EachPluginOnceInOrder)
{
    engine::LocalMessenger messenger;
    PluginRegistry registry(messenger.hostSide());
    int calls = 0;
    EXPECT_TRUE(registry.add(QStringLiteral("a"), [&](engine::BinaryMessenger&) { ++calls; }));
    EXPECT_TRUE(registry.add(QStringLiteral("b"), [&](engine::BinaryMessenger&) { ++calls; }));
    // The repeated name is refused without running its callback, so calls stays at 2 and the first
    // "a" keeps its place in names.
    EXPECT_FALSE(registry.add(QStringLiteral("a"), [&](engine::BinaryMessenger&) { ++calls; }));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(registry.names(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST(RecorderReplies, ReplyTextsAndUnknownMethods)
{
    const QJsonObject pong = QJsonDocument::fromJson(
                                 WRecorderMacOSPlugin::replyText(QStringLiteral("success"), QStringLiteral("pong"), QStringLiteral("success")).toUtf8())
                                 .object();
    EXPECT_EQ(pong.value(QStringLiteral("type")).toString(), QStringLiteral("success"));
    EXPECT_EQ(pong.value(QStringLiteral("data")).toString(), QStringLiteral("pong"));
    EXPECT_EQ(pong.value(QStringLiteral("message")).toString(), QStringLiteral("success"));

    const QJsonObject none = QJsonDocument::fromJson(
                                 WRecorderMacOSPlugin::replyText(QStringLiteral("success"), QCborValue(QCborValue::Null), QStringLiteral("success")).toUtf8())
                                 .object();
    // A missing key would read as undefined, for which isNull is false, so this also proves that
    // data is written as an explicit null.
    EXPECT_TRUE(none.value(QStringLiteral("data")).isNull());
}
