// The actions on an existing source against the stand-in server: images, speakers, hidden
// speaker labels and the published live transcript.
#include "sources_fixture.h"
#include "support/navigator_taps.h"
#include "support/theme_in_force.h"
#include "ui_kit/sheets/common_share_sheet.h"

#include "data/catalog/app_message_keys.h"
#include "data/extensions/source_model_extension.h"
#include "kit/kit_message_keys.h"
#include "kit/net/common_apis.h"
#include "kit/ui/w_alert_views.h"
#include "kit/ui/w_loading_overlay.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator.h"
#include "kit/w_event_emitter.h"
#include "kit/w_i18n.h"
#include "shell/utils/utils_extensions.h"
#include "sources/actions/source_events.h"
#include "sources/files/file_utils.h"
#include "sources/model/note_source_model_extension.h"
#include "sources/model/source_display_values.h"
#include "sources/store/source_provider.h"
#include "sources/wizard/source_utils.h"

#include <nlohmann/json.hpp>

using namespace sourcestest;
using namespace NoteSourceModelExtension;
using namespace SourceTraits;

namespace {

// The one source id of the fixture: the builders put it into their models, and local, lastPut and
// puts look it up.
constexpr qint64 kActionSid = 640;

SourceImage actionImage(const QString& url, std::optional<QString> local = std::nullopt)
{
    SourceImage image;
    image.url = url;
    image.local = std::move(local);
    return image;
}

class SourceActionsTest : public SourcesFixture {
protected:
    void SetUp() override
    {
        SourcesFixture::SetUp();
        // The state behind CommonApis is shared by the whole process, so it is reset here and
        // again in TearDown to keep one test's state out of the next.
        CommonApis::resetForTests();
        mountUser(QStringLiteral("user-login-12345678"));
        provider = std::make_unique<SourceProvider>();
        WKeys::instance().mount(provider.get());
        // The overlay is a singleton; a toast left from an earlier test would otherwise be read by
        // toastText as this test's own.
        WLoadingUtils::dismiss();
        announcing = QObject::connect(&SourceEvents::instance(), &SourceEvents::imagesUpdated,
            [this](const SourceModel& source) { announced.append(source); });
    }
    void TearDown() override
    {
        // The slot captures this and SourceEvents outlives the test, so the connection is cut
        // before anything it writes to is destroyed.
        QObject::disconnect(announcing);
        WLoadingUtils::dismiss();
        provider.reset();
        CommonApis::resetForTests();
        SourcesFixture::TearDown();
    }

    // The source in the store and on the server.
    SourceModel add(SourceModel source)
    {
        // The server gets its record first, so that later updates of this source find something to
        // change there as well as in the store.
        server.addRecord(QStringLiteral("zub_source"), toRequest(source));
        return await(provider->addToLocal(source));
    }
    // The store's present copy, as opposed to the models a test holds. The source must have been
    // added, because the result is dereferenced unchecked.
    SourceModel local() const { return *provider->getItemByKey(QString::number(kActionSid)); }

    static std::optional<QString> toastText()
    {
        // Gives nullopt both when no overlay is shown and when the shown one is of another kind,
        // so a loading overlay is never taken for a message.
        const std::optional<WOverlayRequest> request = WLoadingOverlay::instance().currentRequest();
        if (!request || request->kind != WOverlayRequest::Kind::toast)
            return std::nullopt;
        return request->text;
    }

    static SourceModel imageSource(const QList<SourceImage>& images)
    {
        SourceModel source;
        source.id = kActionSid;
        source.nid = 3;
        source.type = QStringLiteral("image");
        setLazySourceImages(source, images);
        return source;
    }

    static SourceModel recording(
        const QList<AudioTranscript>& segments, std::optional<QString> transcriptUrl = std::nullopt)
    {
        // Without a transcriptUrl the source has segments but no transcript file yet, so a rename
        // has no old file to remove.
        SourceModel source;
        source.id = kActionSid;
        source.nid = 3;
        source.uid = 21;
        source.type = QStringLiteral("audio2");
        source.payload = SourceModel::Payload {};
        source.payload->is_live = true;
        source.payload->show_speaker_label = true;
        source.payload->url = std::move(transcriptUrl);
        setLazyAudioTranscripts(source, segments);
        return source;
    }

    QList<std::optional<QString>> speakersOf(const SourceModel& source) const
    {
        // Keeps one entry per segment in order, with nullopt for a segment that has no speaker, so
        // positions can be compared directly.
        QList<std::optional<QString>> names;
        for (const AudioTranscript& segment : lazyAudioTranscripts(source))
            names.append(segment.speaker);
        return names;
    }

    // The live transcript document of the source as the object store holds it.
    Json published(const SourceModel& source) const
    {
        // The key depends only on the source's share id, so every publication of a source
        // overwrites the same object and the latest one is what is read here.
        const QString key
            = QStringLiteral("%1/%2.json").arg(kLiveTranscriptFolder, getRealtimeTranscriptShareId(source));
        const std::optional<QByteArray> stored = server.object(key);
        // A null document stands for an object that was never stored.
        return stored ? Json::parse(stored->toStdString()) : Json();
    }
    // What the share sheet sends when the user turns sharing off.
    static LiveTranscriptPublish sharingOff()
    {
        // checkSharable is off because the source's flag may already be false when this is sent;
        // with the check on, the closing document would be held back and the shared page would
        // keep its old content.
        LiveTranscriptPublish off;
        off.checkSharable = false;
        off.isFinal = true;
        off.extraData = std::make_shared<Json>(Json { { "sharable", false } });
        return off;
    }
    // A live recording with sharing on, in the store.
    SourceModel sharedRecording()
    {
        SourceModel source = recording({ segment(0, std::nullopt, "a") });
        source.payload->sharable = true;
        return add(source);
    }

    // The body of the newest update only. Wait for the expected number of puts first, or this may
    // still be the one before.
    Json lastPut() const
    {
        return server.last(QStringLiteral("/rest/zub_source/%1").arg(kActionSid), QStringLiteral("PUT")).json;
    }
    int puts() const
    {
        return server.count(QStringLiteral("/rest/zub_source/%1").arg(kActionSid), QStringLiteral("PUT"));
    }

    std::unique_ptr<SourceProvider> provider;
    QList<SourceModel> announced;
    QMetaObject::Connection announcing;
};

} // namespace

TEST_F(SourceActionsTest, AddingImagesStaysWithinTheLimit)
{
    // The choice is a themed sheet.
    const testsupport::ThemeInForce theme;
    // Without animations a route opened or popped is in its final place at once, so taps and route
    // counts need not wait for a transition.
    WNavigator::setAnimationsEnabled(false);
    auto* page = new QWidget;
    WNavigator sheets(page);
    sheets.resize(900, 700);
    // The key now leads to this test's own page instead of the fixture's navigator, which is
    // mounted again in the last line.
    WKeys::instance().navigatorKey.mount(page);
    // Waits for the choice sheet and taps its only tile. It must run while the action is still
    // pending, so the calls below are started with watch and awaited only after the tap.
    const auto tapPhotos = [&] {
        const auto shown = [&] {
            WRoute* route = sheets.currentRoute();
            QWidget* view = route ? route->view() : nullptr;
            if (!view)
                return static_cast<CommonShareSheet*>(nullptr);
            auto* sheet = qobject_cast<CommonShareSheet*>(view);
            // The sheet is either the route's view itself or a child somewhere inside it,
            // depending on what the route wraps around it.
            return sheet ? sheet : view->findChild<CommonShareSheet*>();
        };
        EXPECT_TRUE(testsupport::waitUntil([&] { return shown() != nullptr; }));
        CommonShareSheet* sheet = shown();
        // A failed ASSERT returns from this lambda only; the test goes on to its next wait.
        ASSERT_NE(sheet, nullptr);
        ASSERT_EQ(sheet->tiles().size(), 1);
        testsupport::tapCentre(sheet->tiles().at(0));
    };
    const QString limit = wTr(Msg::handlersNoteSourceReachImageLimit, QMap<QString, QString> { { "max", "10" } });
    QList<SourceImage> ten;
    for (int i = 0; i < 10; ++i)
        ten.append(actionImage(QStringLiteral("https://s/%1.jpeg").arg(i)));

    // Full: a toast before any sheet opens.
    const SourceModel full = add(imageSource(ten));
    EXPECT_EQ(await(SourceUtils::handleAddSourceImage(page, full)), full);
    EXPECT_EQ(toastText(), limit);
    // The one route is the page itself, so no sheet was pushed. That is also why this call can be
    // awaited without a tap.
    EXPECT_EQ(sheets.routes().size(), 1);

    // 8 + 3: the limit again, for 5 s, and nothing uploaded.
    const SourceModel eight = await(provider->updateLocal(imageSource(ten.mid(0, 8))));
    QStringList files;
    // Three real PNG files with the hues 0, 90 and 180, so that the upload gets pictures it can
    // decode and that differ from each other.
    for (int i = 0; i < 3; ++i) {
        files.append(path(QStringLiteral("pick%1.png").arg(i)));
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(i * 90, 200, 200));
        ASSERT_TRUE(picture.save(files.last()));
    }
    // The fake hands its list over with each pick: set it before every one.
    picker->images = files;
    auto over = testsupport::watch(SourceUtils::handleAddSourceImage(page, eight));
    tapPhotos();
    ASSERT_TRUE(testsupport::waitUntil([&] { return over->done; }));
    // 8 + 3 = 11 exceeds 10, and the whole pick is refused: the two images that would still fit
    // are not taken either.
    EXPECT_EQ(*over->value, eight);
    EXPECT_EQ(toastText(), limit);
    EXPECT_EQ(WLoadingOverlay::instance().currentRequest()->durationMs, 5000);
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_gcp_upload")), 0);

    // 8 + 2: both after the existing ones, announced.
    picker->images = files.mid(0, 2);
    auto added = testsupport::watch(SourceUtils::handleAddSourceImage(page, eight));
    tapPhotos();
    // The clock is moved on by 100 at each poll, so that anything waiting on it during the upload
    // can finish.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        if (!added->done)
            WUiClock::instance().advance(100);
        return added->done;
    }));
    ASSERT_FALSE(added->failure) << added->error->message.toStdString();
    const QList<SourceImage> images = lazySourceImages(local());
    ASSERT_EQ(images.size(), 10);
    // The old entries keep their places and the new ones follow at 8 and 9, with addresses given
    // by the server.
    EXPECT_EQ(images.mid(0, 8), ten.mid(0, 8));
    EXPECT_TRUE(images.at(8).url->startsWith(server.uploadUrlBase()));
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_gcp_upload")), 2);
    // One announcement for the whole pick, not one per image.
    EXPECT_EQ(announced.size(), 1);

    // Dismissed sheet, or nothing picked: unchanged.
    const SourceModel nine = await(provider->updateLocal(imageSource(ten.mid(0, 9))));
    auto dismissed = testsupport::watch(SourceUtils::handleAddSourceImage(page, nine));
    // Two routes mean that the page and the sheet above it are there; popping earlier would take
    // away nothing of the sheet.
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheets.routes().size() == 2; }));
    sheets.pop();
    ASSERT_TRUE(testsupport::waitUntil([&] { return dismissed->done; }));
    EXPECT_EQ(*dismissed->value, nine);
    picker->images = {};
    auto none = testsupport::watch(SourceUtils::handleAddSourceImage(page, nine));
    tapPhotos();
    ASSERT_TRUE(testsupport::waitUntil([&] { return none->done; }));
    EXPECT_EQ(*none->value, nine);
    // An empty pick ends with a message of its own, while the model comes back unchanged as after
    // a dismissal.
    EXPECT_EQ(toastText(), wTr(Msg::commonNoImageSelected));
    // Gives the key back to the fixture's navigator before the local one is destroyed at the end
    // of the test.
    WKeys::instance().navigatorKey.mount(&navigator);
}

TEST_F(SourceActionsTest, DeletingAnImageSavesTheRestAndRemovesOnlyItsLocalCopy)
{
    const QDir folder = PathUtilsExtension::getSourceImageDirectory(true);
    // Only b and c get a file on disk; a exists by address alone.
    writeFile(folder.filePath("b.jpeg"), "jpeg");
    writeFile(folder.filePath("c.jpeg"), "jpeg");
    const QList<SourceImage> images { actionImage("https://s/a.jpeg"),
        actionImage("https://s/b.jpeg", QStringLiteral("b.jpeg")),
        actionImage("https://s/c.jpeg", QStringLiteral("c.jpeg")) };
    SourceModel source = add(imageSource(images));

    // No local copy: the shorter list is saved, no file goes.
    source = await(SourceUtils::handleDeleteSourceImage(source, images.at(0), 0, images));
    EXPECT_EQ(lazySourceImages(local()), images.mid(1));
    EXPECT_TRUE(QFile::exists(folder.filePath("b.jpeg")));
    ASSERT_EQ(announced.size(), 1);
    // The store is changed when the call returns, but the request may still be on its way, so the
    // count is waited for before its body is read.
    ASSERT_TRUE(testsupport::waitUntil([&] { return puts() == 1; }));
    const Json payload = lastPut()["payload"];
    EXPECT_EQ(lastPut()["id"], kActionSid);
    // Reads the sent payload back through fromRequest, which compares the images themselves
    // instead of the way they are written in the JSON.
    EXPECT_EQ(lazySourceImages(fromRequest(Json { { "type", "image" }, { "payload", payload } })), images.mid(1));

    // By position: the second of two equal entries is the one removed, and its file goes.
    const QList<SourceImage> shown = lazySourceImages(local());
    // The stored list is now b, c, so position 1 is c: its file goes, and b stays in the list and
    // on disk.
    source = await(SourceUtils::handleDeleteSourceImage(local(), shown.at(1), 1, shown));
    EXPECT_EQ(lazySourceImages(local()), QList<SourceImage> { images.at(1) });
    EXPECT_FALSE(QFile::exists(folder.filePath("c.jpeg")));
    EXPECT_TRUE(QFile::exists(folder.filePath("b.jpeg")));

    // The only image stays.
    const QList<SourceImage> last = lazySourceImages(local());
    const SourceModel unchanged = await(SourceUtils::handleDeleteSourceImage(local(), last.at(0), 0, last));
    EXPECT_EQ(unchanged, local());
    EXPECT_EQ(toastText(), wTr(Msg::handlersNoteSourceShouldPreserveAtLeastOneImage));
    EXPECT_TRUE(QFile::exists(folder.filePath("b.jpeg")));
    // Still two, one for each deletion that was carried out; the refused one announces nothing.
    EXPECT_EQ(announced.size(), 2);
    // The refused deletion sends nothing either, so two requests are all there are before the next
    // case.
    ASSERT_TRUE(testsupport::waitUntil([&] { return puts() == 2; }));

    // A local name that climbs out of the folder removes nothing outside it.
    const QString outside = QDir(folder.filePath("..")).filePath("outside.jpeg");
    writeFile(outside, "jpeg");
    // The list handed in, not the stored one, decides what remains: the store holds only b, yet
    // these two entries count as two and position 0 may go.
    const QList<SourceImage> two { actionImage("https://s/b.jpeg", QStringLiteral("../outside.jpeg")), images.at(1) };
    await(SourceUtils::handleDeleteSourceImage(local(), two.at(0), 0, two));
    EXPECT_TRUE(QFile::exists(outside));
    // The entry itself is still deleted and saved, as the third update; only the file outside the
    // folder is left alone.
    ASSERT_TRUE(testsupport::waitUntil([&] { return puts() == 3; }));
}

TEST_F(SourceActionsTest, RenamingASpeakerReplacesTheTranscriptFileAfterTheServerUpdate)
{
    const QList<AudioTranscript> segments { segment(0, QStringLiteral("Speaker 1"), "Hello"),
        segment(5, QStringLiteral("Speaker 2"), "Hi"), segment(9, QStringLiteral("Speaker 1"), "Bye") };
    // The old file really exists on the server, so its disappearance can be observed after the
    // rename.
    server.putObject(QStringLiteral("old/transcript.txt"), "old");
    const QString oldUrl = server.uploadUrlBase() + QStringLiteral("old/transcript.txt");
    const SourceModel source = add(recording(segments, oldUrl));

    // Without a position the new name goes to every segment that has the old one, here the first
    // and the third.
    await(SourceUtils::handleUpdateSpeaker(source, QStringLiteral("Speaker 1"), QStringLiteral("Ana")));
    EXPECT_EQ(speakersOf(local()), (QList<std::optional<QString>> { "Ana", "Speaker 2", "Ana" }));
    // The caller's copy is untouched.
    EXPECT_EQ(speakersOf(source), (QList<std::optional<QString>> { "Speaker 1", "Speaker 2", "Speaker 1" }));
    const QString newUrl = *local().payload->url;
    ASSERT_TRUE(newUrl.startsWith(server.uploadUrlBase()));
    // Cutting the server's base off the address leaves the object's key. Each line of the file is
    // the time, the speaker in brackets and the text, so second 5 of Speaker 2 becomes
    // "00:05(Speaker 2): Hi".
    EXPECT_EQ(server.object(newUrl.mid(server.uploadUrlBase().size())),
        QByteArray("00:00(Ana): Hello\n00:05(Speaker 2): Hi\n00:09(Ana): Bye"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !server.object(QStringLiteral("old/transcript.txt")); }));
    const QList<testserver::LoggedRequest> log = server.requests();
    // Finds the first matching request, or the end of the log when there is none. A missing DELETE
    // would therefore compare as later than the PUT, which the wait for the vanished object rules
    // out.
    const auto at = [&](const QString& path, const QString& method) {
        return std::find_if(log.begin(), log.end(),
            [&](const testserver::LoggedRequest& r) { return r.path == path && r.method == method; });
    };
    // The server must know the new address before the old file goes, or its record would for a
    // time point to a file that no longer exists.
    EXPECT_LT(at(QStringLiteral("/rest/zub_source/%1").arg(kActionSid), "PUT"), at("/rest/gcp_file", "DELETE"));
    EXPECT_EQ(lastPut()["action_type"], "edit");
    EXPECT_EQ(lastPut()["payload"]["url"], newUrl.toStdString());
    EXPECT_FALSE(WLoadingOverlay::instance().currentRequest());
}

TEST_F(SourceActionsTest, RenamingOneSegmentOnlyWhenItHasTheOldName)
{
    const QList<AudioTranscript> segments { segment(0, QStringLiteral("Speaker 1"), "a"),
        segment(1, QStringLiteral("Speaker 1"), "b"), segment(2, QStringLiteral("Speaker 2"), "c"),
        segment(3, QStringLiteral("Speaker 1"), "d"), segment(4, QStringLiteral("Speaker 1"), "e") };
    SourceModel source = add(recording(segments));
    source.payload.reset(); // no payload yet: the rename makes one for the new address

    // Position 4 with the flag off limits the rename to one segment: of the four that carry
    // "Speaker 1", at 0, 1, 3 and 4, only the last changes.
    await(SourceUtils::handleUpdateSpeaker(source, QStringLiteral("Speaker 1"), QStringLiteral("Ana"), false, 4));
    EXPECT_EQ(speakersOf(local()),
        (QList<std::optional<QString>> { "Speaker 1", "Speaker 1", "Speaker 2", "Speaker 1", "Ana" }));
    ASSERT_TRUE(local().payload && local().payload->url);

    const QString url = *local().payload->url;
    // Position 2 belongs to "Speaker 2", not to the given old name, so no segment changes. A new
    // transcript file is uploaded all the same, as the changed address below shows.
    await(SourceUtils::handleUpdateSpeaker(local(), QStringLiteral("Speaker 1"), QStringLiteral("Bo"), false, 2));
    EXPECT_EQ(speakersOf(local()),
        (QList<std::optional<QString>> { "Speaker 1", "Speaker 1", "Speaker 2", "Speaker 1", "Ana" }));
    EXPECT_NE(*local().payload->url, url);
    // The first address goes once the server has the second.
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.count(QStringLiteral("/rest/gcp_file")) == 1; }));
    // Exactly one deletion: the first rename found no earlier address, the second replaced the one
    // made by the first.
    EXPECT_EQ(server.last(QStringLiteral("/rest/gcp_file")).json["url"], url.toStdString());
}

TEST_F(SourceActionsTest, AFailedTranscriptUploadChangesNothing)
{
    server.putObject(QStringLiteral("old/t.txt"), "old");
    const QString oldUrl = server.uploadUrlBase() + QStringLiteral("old/t.txt");
    const SourceModel source = add(recording({ segment(0, QStringLiteral("Speaker 1"), "Hello") }, oldUrl));
    // The upload comes first in a rename, so its failure has to stop everything after it: the
    // store, the update on the server and the deletion.
    server.script(QStringLiteral("POST"), QStringLiteral("/rest/zub_gcp_upload"), testserver::Scripted::http(500));

    drive(SourceUtils::handleUpdateSpeaker(source, QStringLiteral("Speaker 1"), QStringLiteral("Ana")));
    EXPECT_EQ(toastText(), wTr(Msg::messageTmpError));
    // Whole models are compared, so neither a speaker nor the transcript address may have changed
    // locally.
    EXPECT_EQ(local(), source);
    EXPECT_EQ(puts(), 0);
    EXPECT_EQ(server.count(QStringLiteral("/rest/gcp_file")), 0);
    EXPECT_EQ(server.object(QStringLiteral("old/t.txt")), QByteArray("old"));
}

TEST_F(SourceActionsTest, AFailedServerUpdateKeepsTheOldTranscriptFile)
{
    server.putObject(QStringLiteral("old/t.txt"), "old");
    const QString oldUrl = server.uploadUrlBase() + QStringLiteral("old/t.txt");
    const SourceModel source = add(recording({ segment(0, QStringLiteral("Speaker 1"), "Hello") }, oldUrl));
    // Here the upload succeeds and the update is refused, so the server's record still points to
    // the old file, which must therefore stay.
    server.script(
        QStringLiteral("PUT"), QStringLiteral("/rest/zub_source"), testserver::Scripted::apiError(-1, "busy"));

    await(SourceUtils::handleUpdateSpeaker(source, QStringLiteral("Speaker 1"), QStringLiteral("Ana")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return puts() == 1; }));
    // The scripted failure has done its work; the request that follows should get an ordinary
    // answer.
    server.clearScripts();
    // Another request after the failed one: the deletion, had it been sent, would be logged by now.
    await(CommonApis::deleteGcpFile(server.uploadUrlBase() + QStringLiteral("other.txt")));
    // The one deletion logged is the request for other.txt just made; a second would be the old
    // transcript's.
    EXPECT_EQ(server.count(QStringLiteral("/rest/gcp_file")), 1);
    EXPECT_EQ(server.object(QStringLiteral("old/t.txt")), QByteArray("old"));
}

TEST_F(SourceActionsTest, HidingSpeakersTwiceLeavesTheFlagAbsent)
{
    SourceModel source = recording({});
    // Starts without any payload, so the first toggle has to make one to hold the flag.
    source.payload.reset();
    add(source);
    // A copy that differs from the stored one in its title, which shows later whose data the
    // action built on.
    SourceModel stale = source;
    stale.title = QStringLiteral("stale copy");

    const SourceModel hidden = await(SourceUtils::handleToggleSourceHideSpeaker(stale));
    EXPECT_EQ(hidden.payload->hide_speaker, true);
    EXPECT_EQ(hidden.title, std::nullopt); // the store's copy was changed, not the given one
    const SourceModel shown = await(SourceUtils::handleToggleSourceHideSpeaker(hidden));
    // The flag goes from absent to true and back to absent, never to false, so that the request
    // leaves the key out altogether.
    EXPECT_EQ(shown.payload->hide_speaker, std::nullopt);
    EXPECT_FALSE(toRequest(local())["payload"].contains("hide_speaker"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return puts() == 2; }));
    EXPECT_FALSE(lastPut()["payload"].contains("hide_speaker"));
}

TEST_F(SourceActionsTest, LiveTranscriptDocumentRowsNewestFirst)
{
    // Three times that cover the formats: 0, a time above a minute with a translation, and 3725 =
    // 1 * 3600 + 2 * 60 + 5, the only one that needs hours.
    SourceModel source = recording({ segment(0, std::nullopt, "one"),
        segment(65, QStringLiteral("A"), "two", QStringLiteral("zwei")), segment(3725, std::nullopt, "three") });
    source.title = QStringLiteral("Standup");
    source.created_time = WDateTime::utc(2026, 1, 2, 3, 4, 5);
    LiveTranscriptPublish options;
    // Extra data is laid over the finished document: "Renamed" replaces the source's title
    // "Standup", and sharable is added as a field the document does not have by itself.
    options.extraData = std::make_shared<Json>(Json { { "sharable", false }, { "title", "Renamed" } });
    const Json document = SourceUtils::liveTranscriptDocument(source, lazyAudioTranscripts(source), options);
    // Compared as text, so a field that is null, such as updatedAt or a missing translation, must
    // be written as null and not be left out. The rows run from 3725 down to 0, and hours appear
    // only where there are some.
    EXPECT_EQ(document.dump(),
        Json({ { "title", "Renamed" }, { "createdAt", "2026-01-02T03:04:05.000Z" }, { "updatedAt", nullptr },
                 { "isFinal", false },
                 { "transcript",
                     Json::array({ { { "timestamp", 3725 }, { "text", "three" }, { "translation", nullptr },
                                       { "formattedTime", "01:02:05" } },
                         { { "timestamp", 65 }, { "text", "two" }, { "translation", "zwei" },
                             { "formattedTime", "01:05" } },
                         { { "timestamp", 0 }, { "text", "one" }, { "translation", nullptr },
                             { "formattedTime", "00:00" } } }) },
                 { "totalRecords", 3 }, { "sharable", false } })
            .dump());
}

TEST_F(SourceActionsTest, LivePublishWritesTheSharedDocumentOnlyWhenSharing)
{
    SourceModel source = add(
        recording({ segment(0, std::nullopt, "a"), segment(65, std::nullopt, "b"), segment(3725, std::nullopt, "c") }));
    // Neither the call nor the recording asks for sharing, so the update ends quietly without an
    // upload.
    await(SourceUtils::handleUpdateLiveTranscript(source, std::nullopt));
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_gcp_upload")), 0);

    source.payload->sharable = true;
    // The flag is set in the given model and in the store, so the outcome does not depend on which
    // of them the action reads.
    await(provider->updateLocal(source));
    await(SourceUtils::handleUpdateLiveTranscript(source, std::nullopt));
    // One fixed object, outside the user's folder.
    const QString key
        = QStringLiteral("app/web/link_transcript_sync/%1.json").arg(getRealtimeTranscriptShareId(source));
    ASSERT_TRUE(server.object(key)) << key.toStdString();
    const Json document = published(source);
    // With nullopt for the segments the source's own three are published.
    EXPECT_EQ(document["totalRecords"], 3);
    EXPECT_EQ(document["transcript"][0]["formattedTime"], "01:02:05");
    EXPECT_EQ(document["transcript"][1]["formattedTime"], "01:05");
    EXPECT_EQ(document["transcript"][2]["formattedTime"], "00:00");
    EXPECT_EQ(document["title"], displayTitle(source).toStdString());
    EXPECT_FALSE(SourceUtils::isUpdatingLiveTranscript());

    // Turning sharing off publishes whatever the flag says.
    source.payload->sharable = false;
    await(provider->updateLocal(source));
    LiveTranscriptPublish off = sharingOff();
    off.title = QStringLiteral("Untitled");
    // An empty list is not the same as nullopt: it empties the document instead of falling back to
    // the stored segments. The sharable flag is false by now, and only checkSharable being off
    // lets this through.
    await(SourceUtils::handleUpdateLiveTranscript(source, QList<AudioTranscript> {}, off));
    const Json cleared = published(source);
    EXPECT_EQ(cleared["totalRecords"], 0);
    EXPECT_EQ(cleared["sharable"], false);
    EXPECT_EQ(cleared["isFinal"], true);
    // The title in the options takes the place of the display title used before.
    EXPECT_EQ(cleared["title"], "Untitled");
}

TEST_F(SourceActionsTest, DuringAnUploadUpdatesAreDroppedButTheFinalOneLandsLast)
{
    const SourceModel source = sharedRecording();
    // Started but not awaited, so the upload is still running when the next two calls arrive; the
    // updating state is already set when the call returns.
    const auto first = testsupport::watch(SourceUtils::handleUpdateLiveTranscript(source, std::nullopt));
    EXPECT_TRUE(SourceUtils::isUpdatingLiveTranscript());
    // An ordinary update that meets a running upload ends without failure and without being sent.
    // Its text is lost, which the final document makes good.
    const auto dropped = testsupport::watch(
        SourceUtils::handleUpdateLiveTranscript(source, QList<AudioTranscript> { segment(1, std::nullopt, "x") }));
    LiveTranscriptPublish last;
    last.isFinal = true;
    // isFinal makes the difference: this update waits for the running upload instead of being
    // dropped, so its document is written last.
    const auto final = testsupport::watch(SourceUtils::handleUpdateLiveTranscript(
        source, QList<AudioTranscript> { segment(0, std::nullopt, "a"), segment(2, std::nullopt, "b") }, last));
    ASSERT_TRUE(testsupport::waitUntil([&] { return first->done && dropped->done && final->done; }));
    EXPECT_FALSE(first->failure || dropped->failure || final->failure);
    // Three calls, two uploads: the first and the final one.
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_gcp_upload")), 2);
    EXPECT_EQ(published(source)["isFinal"], true);
    // Two rows identify the final document, since the other two calls had one segment each.
    EXPECT_EQ(published(source)["totalRecords"], 2);
    EXPECT_FALSE(SourceUtils::isUpdatingLiveTranscript());
}

TEST_F(SourceActionsTest, TurningSharingOffTakesOverARunningUpload)
{
    const SourceModel source = sharedRecording();
    const auto running = testsupport::watch(SourceUtils::handleUpdateLiveTranscript(source, std::nullopt));
    // Unlike a dropped ordinary update, this one must reach the object although an upload is under
    // way; otherwise the page would stay shared.
    const auto takeover
        = testsupport::watch(SourceUtils::handleUpdateLiveTranscript(source, QList<AudioTranscript> {}, sharingOff()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return running->done && takeover->done; }));
    // Only the takeover has to succeed. How the replaced call ends is left open, as long as it
    // ends.
    EXPECT_FALSE(takeover->failure);
    EXPECT_FALSE(SourceUtils::isUpdatingLiveTranscript());
    EXPECT_EQ(published(source)["sharable"], false);

    // The state is idle again: the next ordinary update goes through.
    await(SourceUtils::handleUpdateLiveTranscript(source, std::nullopt));
    // The one segment of sharedRecording is back after the takeover had published an empty list,
    // so the takeover left no state that blocks later updates.
    EXPECT_EQ(published(source)["totalRecords"], 1);
}

// Needs no fixture, because the checks are static and look at the name alone; none of these paths
// has to exist.
TEST(SourceFileKinds, ExtensionTablesDecide)
{
    struct Case {
        const char* path;
        bool image, audio, txt;
    };
    // The case of the extension and a query after it make no difference. gif is not in the image
    // table, and mp4 answers no to all three because isVideo is not asked here.
    const std::vector<Case> cases {
        { "a.WEBM?x=1", false, true, false },
        { "a.gif", false, false, false },
        { "/photos/b.JPG", true, false, false },
        { "https://host/c.webp?sig=1", true, false, false },
        { "notes.txt", false, false, true },
        { "voice.opus", false, true, false },
        { "clip.mp4", false, false, false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileUtils::isImage(c.path), c.image) << c.path;
        EXPECT_EQ(FileUtils::isAudio(c.path), c.audio) << c.path;
        EXPECT_EQ(FileUtils::isTxt(c.path), c.txt) << c.path;
    }
}
