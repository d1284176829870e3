// The font tables of PDF export, and the CJK faces of the static store against the stand-in
// server: downloaded once into the cache when the machine hides its own copy, and the built-in face
// when the store is down.
#include "pdf_fixture.h"

#include "stand_in_server.h"

#include <QFileInfo>

using namespace pdftest;
using testserver::Scripted;

namespace {

// Keeps order and duplicates, so comparing with its result checks the priority of the fallbacks as
// well as their presence.
QStringList facesOf(const std::vector<PdfFont>& fonts)
{
    QStringList faces;
    for (const PdfFont& font : fonts)
        faces.append(font.face);
    return faces;
}

class PdfFontsTest : public PdfTest {
protected:
    // Every family is installed except `hidden`; each question is counted.
    void useLookup(QStringList hidden = {}, const QString& storeBase = {})
    {
        // Starts from the settings in force so that the cache folder chosen in SetUp is kept.
        PdfFonts::Settings settings = PdfFonts::instance().settings();
        // The lambda holds a pointer to the fixture. TearDown puts the default settings back
        // before the fixture is destroyed, so the lookup is not left pointing at a dead object.
        settings.installed = [this, hidden](const QString& family) {
            ++lookups;
            return !hidden.contains(family);
        };
        settings.storeBase = storeBase;
        PdfFonts::instance().setSettings(settings);
    }

    QString cacheFile(const QString& name) const
    {
        return QDir(PdfFonts::instance().settings().cacheFolder).filePath(name);
    }

    // Counts over the whole test and is never reset, so a check takes a snapshot and compares
    // against that.
    int lookups = 0;
};

} // namespace

TEST_F(PdfFontsTest, NamedFacesFollowTheTableAndAreKeptUnderTheirNames)
{
    useLookup();
    PdfFonts& fonts = PdfFonts::instance();
    // Several names may share one font, as "bold" and "interBold" do, and the name is no guide to
    // the weight: "plusJakartaSansSemiBold" is expected to be Medium, 500. The values are face,
    // family, weight and italic, in that order.
    const std::vector<std::pair<QString, PdfFont>> table {
        { "extraBold", { "Plus Jakarta Sans ExtraBold", "Plus Jakarta Sans", 800 } },
        { "plusJakartaSansSemiBold", { "Plus Jakarta Sans Medium", "Plus Jakarta Sans", 500 } },
        { "bold", { "Inter Bold", "Inter", 700 } },
        { "interBold", { "Inter Bold", "Inter", 700 } },
        { "regular", { "Inter Regular", "Inter", 400 } },
        { "interRegular", { "Inter Regular", "Inter", 400 } },
        { "semiBold", { "Inter SemiBold", "Inter", 600 } },
        { "interSemiBold", { "Inter SemiBold", "Inter", 600 } },
        { "italic", { "Noto Sans Italic", "Noto Sans", 400, true } },
        { "default", { "Courier", "Liberation Mono" } },
    };
    for (const auto& [name, font] : table)
        EXPECT_EQ(fonts.getFont(name), font) << name.toStdString();
    // Taken after every name was asked for once, so the second round has to add nothing. How many
    // questions the first round needed is left open.
    const int asked = lookups;
    for (const auto& [name, font] : table)
        fonts.getFont(name);
    EXPECT_EQ(lookups, asked) << "a face is looked up once per name";

    // Any other name gives Inter Regular, kept under "interRegular" only.
    PdfFonts::instance().setSettings(PdfFonts::instance().settings());
    EXPECT_EQ(fonts.getFont(QStringLiteral("headline")), PdfFont({ "Inter Regular", "Inter", 400 }));
    // The names from the table are gone because setSettings was called again, even though with
    // equal settings. "headline" is not listed, so an unknown name leaves no entry of its own.
    EXPECT_EQ(fonts.cachedNames(), QStringList({ "interRegular" }));
}

TEST_F(PdfFontsTest, FacesTheMachineLacksAreHelveticaAndAFailedLookupIsCourierNotKept)
{
    // These are the families behind all four names below, so none of them can be served by the
    // machine.
    useLookup({ "Inter", "Noto Sans", "Plus Jakarta Sans" });
    PdfFonts& fonts = PdfFonts::instance();
    for (const char* name : { "interBold", "interRegular", "italic", "extraBold" })
        EXPECT_EQ(fonts.getFont(QString::fromLatin1(name)), PdfFonts::helvetica()) << name;

    PdfFonts::Settings settings = fonts.settings();
    settings.installed = [](const QString&) -> bool { throw std::runtime_error("font database unreadable"); };
    // Setting the settings again also drops the faces kept by the loop above. Otherwise
    // "interBold" would still be answered with Helvetica and the throwing lookup would not be
    // reached.
    fonts.setSettings(settings);
    EXPECT_EQ(fonts.getFont(QStringLiteral("interBold")), PdfFonts::courier());
    // Nothing is kept after the exception, so Courier does not stick to the name once the font
    // database can be read again.
    EXPECT_TRUE(fonts.cachedNames().isEmpty());
}

TEST_F(PdfFontsTest, TheFallbackListFollowsTheScriptsOfTheTextAndTheInterfaceLanguage)
{
    useLookup();
    struct Case {
        const char* text;
        const char* language;
        QStringList faces;
    };
    // The two faces that open every list, whatever the text or language.
    const QStringList head { "Noto Sans Italic", "Inter SemiBold" };
    // After the head come the faces for the script or the language, then Noto Serif SC and the
    // emoji face, then Courier. In these cases a single character beyond ASCII brings in that
    // pair: "Café" has it, "Plain notes" does not. Scripts without a language face are added after
    // Courier.
    const Case cases[] = {
        { "회의록", "en", head + QStringList { "Noto Sans KR", "Noto Serif SC", "Noto Emoji Regular", "Courier" } },
        { "Plain notes", "de", head + QStringList { "Noto Sans Regular", "Courier" } },
        { "Plain notes", "en", head + QStringList { "Courier" } },
        { "Café", "en", head + QStringList { "Noto Serif SC", "Noto Emoji Regular", "Courier" } },
        { "会議 メモ", "en", head + QStringList { "Noto Sans JP", "Noto Serif SC", "Noto Emoji Regular", "Courier" } },
        { "مرحبا", "en", head + QStringList { "Cairo Regular", "Noto Serif SC", "Noto Emoji Regular", "Courier" } },
        // A Chinese interface and Chinese text: the same face twice.
        { "会议", "zh",
            head + QStringList { "Noto Sans JP", "Noto Serif SC", "Noto Serif SC", "Noto Emoji Regular", "Courier" } },
        { "Plain", "ja", head + QStringList { "Noto Sans JP", "Courier" } },
        // Scripts none of the language faces covers follow with the machine's own faces.
        { "नमस्ते and ภาษา", "en",
            head
                + QStringList { "Noto Serif SC", "Noto Emoji Regular", "Courier", "Noto Sans Devanagari",
                    "Noto Sans Thai" } },
    };
    for (const Case& c : cases) {
        const std::vector<PdfFont> fonts = testsupport::await(
            PdfFonts::instance().documentFallbacks(QString::fromUtf8(c.text), QString::fromLatin1(c.language)));
        EXPECT_EQ(facesOf(fonts), c.faces) << c.text << " / " << c.language;
    }
    // Installed CJK faces are drawn from the machine's copy; the emoji face is left to the
    // renderer's own fallback so that digits keep the text face.
    const std::vector<PdfFont> korean
        = testsupport::await(PdfFonts::instance().documentFallbacks(QStringLiteral("회의"), QStringLiteral("en")));
    // Indexes 0 and 1 are the head, so the Korean face is at 2 and the Chinese one at 3. The face
    // is still called "Noto Sans KR"; only the family names the installed copy.
    EXPECT_EQ(korean.at(2).family, QStringLiteral("Noto Sans CJK KR"));
    EXPECT_EQ(korean.at(3).family, QStringLiteral("Noto Serif CJK SC"));
    // Six faces give five families: the emoji face is the one left out.
    EXPECT_EQ(PdfFonts::familyList(korean),
        QStringLiteral(R"("Noto Sans", "Inter", "Noto Sans CJK KR", "Noto Serif CJK SC", "Liberation Mono")"));
}

TEST_F(PdfFontsTest, AHiddenFaceIsDownloadedFromTheStoreOnceThenCachedAndDrawsTheText)
{
    testserver::StandInServer server;
    ASSERT_TRUE(server.start());
    QFile font(pdfFixturePath(QStringLiteral("NotoSansJP-Regular.ttf")));
    ASSERT_TRUE(font.open(QIODevice::ReadOnly));
    server.putObject(QStringLiteral("static/fonts/NotoSansJP-Regular.ttf"), font.readAll(), "font/ttf");
    // Three spellings have to agree: the object is put under "static/fonts/", the server serves it
    // below "/files/", and the store base ends in "/files/static". If one changes alone, the count
    // below looks at the wrong path.
    const QString storePath = QStringLiteral("/files/static/fonts/NotoSansJP-Regular.ttf");
    // Hiding the installed family is what sends the lookup to the store; with it present the
    // machine's copy would be used.
    useLookup({ "Noto Sans CJK JP" }, server.baseUrl() + QStringLiteral("/files/static"));

    PdfFonts& fonts = PdfFonts::instance();
    const PdfFont first
        = testsupport::await(fonts.storeFont(QStringLiteral("NotoSansJP"), QStringLiteral("NotoSansJP-Regular.ttf")));
    // The family is "NotoSansJP", not the installed "Noto Sans CJK JP", and the last value is the
    // cached file. That difference lets the PDF show below which copy drew the text.
    EXPECT_EQ(first, PdfFont({ "Noto Sans JP", "NotoSansJP", 400, false, cacheFile("NotoSansJP-Regular.ttf") }));
    EXPECT_TRUE(PdfFonts::isFontFile(first.file));
    EXPECT_EQ(server.count(storePath, QStringLiteral("GET")), 1);
    // The next document, and the next run of the app, take the cached file.
    testsupport::await(fonts.storeFont(QStringLiteral("NotoSansJP"), QStringLiteral("NotoSansJP-Regular.ttf")));
    // Drops what is held in memory, as a restart would, and leaves the file in the cache folder.
    // The language code then has to lead to the same face without another GET.
    fonts.setSettings(fonts.settings());
    EXPECT_EQ(testsupport::await(fonts.fontByLanguageCode(QStringLiteral("ja"))), first);
    EXPECT_EQ(server.count(storePath, QStringLiteral("GET")), 1);
    // The face the store had is declared over its file, which the renderer may read.
    EXPECT_TRUE(PdfFonts::fontFaceRules({ first }).contains(QUrl::fromLocalFile(first.file).toString()));

    const QByteArray pdf = testsupport::await(MdToPdfUtils::instance().convert(
        QStringLiteral("日本語の会議メモ\n\n東京"), std::nullopt, std::nullopt, false));
    const PdfReadBack back = PdfReadBack::read(pdf, folder(), QStringLiteral("downloaded"));
    EXPECT_TRUE(back.text().contains(QStringLiteral("日本語の会議メモ")));
    QStringList names;
    // The suffix matters to the check below: its pattern is anchored at the end, so "NotoSansJP
    // (not embedded)" would not match and only an embedded subset counts.
    for (const PdfFontRow& row : back.fonts)
        names.append(row.name + (row.embedded ? QString() : QStringLiteral(" (not embedded)")));
    // The renderer names a declared face by its family: the store's file, not a CJK face of the
    // machine, draws the Japanese text.
    EXPECT_EQ(names.filter(QRegularExpression(QStringLiteral("\\+NotoSansJP$"))).size(), 1)
        << names.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(names.filter(QStringLiteral("CJK")).isEmpty()) << names.join(QStringLiteral(", ")).toStdString();
    // Still one after the export, so the conversion took the cached file too.
    EXPECT_EQ(server.count(storePath, QStringLiteral("GET")), 1);
}

TEST_F(PdfFontsTest, WithTheStoreDownTheBuiltInFaceStandsInAndTheExportSucceeds)
{
    testserver::StandInServer server;
    ASSERT_TRUE(server.start());
    const QString storePath = QStringLiteral("/files/static/fonts/NotoSansKR-Regular.ttf");
    server.script(storePath, Scripted::http(503));
    // Both CJK families are hidden, so both have to come from the store. The Korean file answers
    // 503, and the server was given no object for the Chinese one.
    useLookup({ "Noto Sans CJK KR", "Noto Serif CJK SC" }, server.baseUrl() + QStringLiteral("/files/static"));

    const std::vector<PdfFont> fallbacks
        = testsupport::await(PdfFonts::instance().extraFontsByContent(QStringLiteral("회의"), QStringLiteral("en")));
    // This call returns only the middle of the full list, without the head and Courier. The two
    // Helvetica entries stand where Noto Sans KR and Noto Serif SC would be.
    EXPECT_EQ(facesOf(fallbacks), QStringList({ "Helvetica", "Helvetica", "Noto Emoji Regular" }));
    // One request: a failed download is not tried again within the same call.
    EXPECT_EQ(server.count(storePath, QStringLiteral("GET")), 1);
    // A file under the final name would be taken for the cached face next time, so a failed
    // download may leave neither that nor its partial file.
    EXPECT_FALSE(QFileInfo::exists(cacheFile("NotoSansKR-Regular.ttf")));
    EXPECT_FALSE(QFileInfo::exists(cacheFile("NotoSansKR-Regular.ttf.part")));

    const QByteArray pdf = testsupport::await(
        MdToPdfUtils::instance().convert(QStringLiteral("회의록 notes"), std::nullopt, std::nullopt, false));
    const PdfReadBack back = PdfReadBack::read(pdf, folder(), QStringLiteral("store-down"));
    EXPECT_EQ(back.pages, 1);
    // Checks the Latin word alone, as it does not depend on the Korean face.
    EXPECT_TRUE(back.text().contains(QStringLiteral("notes")));
}
