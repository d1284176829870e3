// What the source views show of a source: titles, speakers, share ids and links, plain text.
#include "sources_fixture.h"
#include "support/services/bare_services.h"

#include "data/catalog/app_message_keys.h"
#include "kit/crypto/w_crypto_utils.h"
#include "kit/w_i18n.h"
#include "shell/services/notebook_services.h"
#include "sources/model/note_source_model_extension.h"
#include "sources/model/source_display_values.h"

using namespace sourcestest;
using namespace NoteSourceModelExtension;
using namespace SourceTraits;

namespace {

// Checks the plain values derived from a source: its title, speakers, thumbnail, share id and
// link, and text. No widget is built: each test fills a SourceModel from displaySource(), changes
// the fields that matter and calls the free functions on it. Titles can also come from a notebook,
// so the fixture registers this in-memory service and the tests edit its list directly. Missing
// and empty values are kept apart throughout, because several results depend on the difference.
class DisplayNotebooks : public testsupport::BareNotebookServices {
public:
    QList<NotebookModel> list() const override { return notebooks; }
    QList<NotebookModel> notebooks;
};

// Id 31 and notebook id 4 are relied on by the title and share id tests. Payload, content and uid
// stay unset, so a test starts from the emptiest source of its type.
SourceModel displaySource(const QString& type, std::optional<QString> title = std::nullopt)
{
    SourceModel source;
    source.id = 31;
    source.nid = 4;
    source.type = type;
    source.title = std::move(title);
    return source;
}

class SourceDisplayTest : public SourcesFixture {
protected:
    // The base set-up runs first and the notebook service is registered after it, so it is this
    // one that the tests see.
    void SetUp() override
    {
        SourcesFixture::SetUp();
        notebooks = std::make_shared<DisplayNotebooks>();
        Services::set<NotebookServices>(notebooks);
    }

    // The reference points into the list and holds until the list is next changed.
    NotebookModel& addNotebook(qint64 id, std::optional<QString> title)
    {
        NotebookModel notebook;
        notebook.id = id;
        notebook.title = std::move(title);
        notebooks->notebooks.append(notebook);
        return notebooks->notebooks.last();
    }

    // Shared with the service registry, so an edit made here is seen by code that asks the
    // service.
    std::shared_ptr<DisplayNotebooks> notebooks;
};

} // namespace

// A non-empty title wins, blanks included. Otherwise the notebook's title is taken if it has one,
// even an empty one. Failing that, an empty source title stays empty and a missing one becomes the
// untitled text.
TEST_F(SourceDisplayTest, DisplayTitleFallsBackOnlyAsFarAsItMust)
{
    const QString untitled = wTr(Msg::homeUntitledSource);
    struct Case {
        const char* name;
        std::optional<QString> title;
        // Two levels: the outer one says whether the notebook exists, the inner one whether it has
        // a title.
        std::optional<std::optional<QString>> notebookTitle; // none: no notebook of nid 4
        QString expected;
    };
    const std::vector<Case> cases {
        { "blanks are a title", QStringLiteral("   "), std::optional<QString>(QStringLiteral("Book")),
            QStringLiteral("   ") },
        { "empty title takes the notebook's", QString(), std::optional<QString>(QStringLiteral("Book")),
            QStringLiteral("Book") },
        { "notebook title may be empty", std::nullopt, std::optional<QString>(QString()), QString() },
        { "empty title, untitled notebook", QString(), std::optional<QString>(std::nullopt), QString() },
        { "no title, untitled notebook", std::nullopt, std::optional<QString>(std::nullopt), untitled },
        { "no title, no notebook", std::nullopt, std::nullopt, untitled },
    };
    for (const Case& c : cases) {
        notebooks->notebooks.clear();
        // A notebook with another id is present in every case, so taking just any notebook would
        // give "Other" and fail.
        addNotebook(9, QStringLiteral("Other"));
        if (c.notebookTitle)
            addNotebook(4, *c.notebookTitle);
        EXPECT_EQ(displayTitle(displaySource(QStringLiteral("text2"), c.title)), c.expected) << c.name;
    }
}

// Of seven segments the one with an empty name and the one without a name drop out, and the second
// A is merged with the first. "Speaker 10" comes before "Speaker 2" because '1' sorts before '2';
// the numbers aren't compared as numbers.
TEST_F(SourceDisplayTest, SpeakersAreDistinctNonBlankAndInCodeUnitOrder)
{
    SourceModel source = displaySource(QStringLiteral("audio2"));
    EXPECT_TRUE(speakers(source).isEmpty()); // no payload
    EXPECT_EQ(getThumbnailUrl(source), std::nullopt);
    EXPECT_FALSE(isLiveTranscriptSharable(source));

    setLazyAudioTranscripts(source,
        { segment(0, QStringLiteral("B"), "a"), segment(1, QStringLiteral("A"), "b"), segment(2, QString(), "c"),
            segment(3, std::nullopt, "d"), segment(4, QStringLiteral("A"), "e"),
            segment(5, QStringLiteral("Speaker 2"), "f"), segment(6, QStringLiteral("Speaker 10"), "g") });
    source.payload = SourceModel::Payload {};
    EXPECT_TRUE(speakers(source).isEmpty()); // flag missing
    // The flag has three states, and both missing and false give an empty list.
    source.payload->show_speaker_label = false;
    EXPECT_TRUE(speakers(source).isEmpty());
    source.payload->show_speaker_label = true;
    EXPECT_EQ(speakers(source), (QStringList { "A", "B", "Speaker 10", "Speaker 2" }));
}

TEST_F(SourceDisplayTest, ThumbnailsCitationsAndSharing)
{
    SourceModel video = displaySource(QStringLiteral("youtube2"));
    video.payload = SourceModel::Payload {};
    video.payload->thumbnail_url = QStringLiteral("https://img.example.org/t.jpg");
    // An address outside the upload bucket needs no signing.
    EXPECT_EQ(getThumbnailUrl(video), QStringLiteral("https://img.example.org/t.jpg"));

    // Citations go by type alone: these sources have neither payload nor content.
    for (const char* type : { "audio", "audio2", "uploaded_audio2", "audio4", "youtube", "youtube2" })
        EXPECT_TRUE(citationEnabled(displaySource(type))) << type;
    for (const char* type : { "text2", "pdf2", "web", "image", "" })
        EXPECT_FALSE(citationEnabled(displaySource(type))) << type;

    // Sharing needs the live flag, the sharable flag and the right type. The flags are added one
    // at a time, then the type is changed with both still set.
    SourceModel live = displaySource(QStringLiteral("audio2"));
    live.payload = SourceModel::Payload {};
    live.payload->is_live = true;
    EXPECT_FALSE(isLiveTranscriptSharable(live));
    live.payload->sharable = true;
    EXPECT_TRUE(isLiveTranscriptSharable(live));
    SourceModel uploaded = live;
    uploaded.type = QStringLiteral("uploaded_audio2");
    EXPECT_FALSE(isLiveTranscriptSharable(uploaded));
}

TEST_F(SourceDisplayTest, ShareIdsAndLinksDependOnlyOnTheNumbers)
{
    SourceModel source = displaySource(QStringLiteral("audio2"));
    source.uid = 77;
    const QString id = getRealtimeTranscriptShareId(source);
    // The id encodes the user id and the source id, here 77 and 31, and a second call gives the
    // same text.
    EXPECT_EQ(id, WCryptoUtils::instance().wEncode(77, 31));
    EXPECT_EQ(getRealtimeTranscriptShareId(source), id);
    EXPECT_EQ(id.size(), 36);

    // Without a source id the notebook id 4 takes its place, and a missing user id counts as -1.
    // With the notebook id gone too, both numbers are -1.
    SourceModel bare = source;
    bare.uid.reset();
    bare.id.reset();
    EXPECT_EQ(getRealtimeTranscriptShareId(bare), WCryptoUtils::instance().wEncode(-1, 4));
    bare.nid.reset();
    EXPECT_EQ(getRealtimeTranscriptShareId(bare), WCryptoUtils::instance().wEncode(-1, -1));

    // The template names the share id twice and both places must be filled. A placeholder of
    // another name stays as it is.
    mountConfig(Json { { "notebook_live_transcript_share_template",
        "https://share.example/{share_id}/x?again={share_id}&n={note_id}" } });
    EXPECT_EQ(getRealtimeTranscriptShareLink(source),
        QStringLiteral("https://share.example/%1/x?again=%1&n={note_id}").arg(id));
}

TEST_F(SourceDisplayTest, PlainTextByType)
{
    SourceModel audio = displaySource(QStringLiteral("audio2"));
    EXPECT_EQ(toPlainText(audio), QString());
    // Covers the forms of a line: no speaker, a speaker with a translation and a line break, and
    // an empty speaker, which is written like none. The times are 0, 65 = 1:05 and 3725 = 1:02:05,
    // and hours appear just where there are some.
    setLazyAudioTranscripts(audio,
        { segment(0, std::nullopt, "Plain line"),
            segment(65, QStringLiteral("Ana"), "Two\nlines", QStringLiteral("Zwei")),
            segment(3725, QStringLiteral(""), "Late") });
    EXPECT_EQ(toPlainText(audio),
        QStringLiteral("00:00: Plain line\n01:05(Ana): Two lines(translation:Zwei)\n01:02:05: Late"));
    // Without times the colon after them goes too, while a speaker keeps its brackets and colon.
    EXPECT_EQ(toPlainText(audio, false), QStringLiteral("Plain line\n(Ana): Two lines(translation:Zwei)\nLate"));

    SourceModel web = displaySource(QStringLiteral("web"));
    EXPECT_EQ(toPlainText(web), QString());
    web.content = QStringLiteral("Page body");
    EXPECT_EQ(toPlainText(web), QStringLiteral("Page body"));
    // An empty type is treated like text and gives its content back.
    SourceModel text = displaySource(QString());
    text.content = QStringLiteral("Typed");
    EXPECT_EQ(toPlainText(text), QStringLiteral("Typed"));
    SourceModel image = displaySource(QStringLiteral("image"));
    // An image source has content, but it isn't text for a reader, so the result is empty.
    image.content = QStringLiteral("[]");
    EXPECT_EQ(toPlainText(image), QString());
}

// Heading and emphasis marks go and the line break becomes a space. Missing content stays missing,
// while empty content gives an empty string.
TEST_F(SourceDisplayTest, DisplayContentFlattensMarkdown)
{
    SourceModel source = displaySource(QStringLiteral("text2"));
    EXPECT_EQ(displayContent(source), std::nullopt);
    source.content = QStringLiteral("# Weekly sync\n*Decisions and next steps*");
    EXPECT_EQ(displayContent(source), QStringLiteral("Weekly sync Decisions and next steps"));
    source.content = QString();
    EXPECT_EQ(displayContent(source), QString());
    // The type decides this, as the content is empty at this point.
    EXPECT_TRUE(isV2(source));
}
