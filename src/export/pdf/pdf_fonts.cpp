/*
 * Resolves face names, language codes and the characters of a text to PdfFont values, and turns
 * lists of those into CSS. documentFallbacks is the widest path: named faces from getFont, then
 * the faces extraFontsByContent picks, then installed faces found by character range. Language
 * faces go through fontByLanguageCode either to publicFace, which needs an installed family, or to
 * storeFont, which tries the machine's copy, the cache folder and a download in that order. The
 * single instance shares three tables between these calls: faces by name, answers about installed
 * families, and running downloads.
 */
#include "export/pdf/pdf_fonts.h"

#include "kit/async/spawn.h"
#include "kit/net/w_file_download.h"
#include "kit/w_deployment_settings.h"
#include "kit/w_logger.h"
#include "kit/w_string_utils.h"

#include <fontconfig/fontconfig.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <array>
#include <exception>

namespace {

const WLogger kPdfFontsLog(QStringLiteral("MdToPdfUtils"));

// A public face and the installed family that draws it here: Cairo is drawn with Noto Sans
// Arabic, the emoji face with Noto Color Emoji.
struct PdfPublicFace {
    // Compared exactly with the requested name and kept as PdfFont::face even when `family`
    // differs, as for Cairo.
    const char* face;
    const char* family;
    int weight;
    bool italic;
};
// The array size must match the rows: a larger one would add rows with null names, a smaller one
// does not compile.
constexpr std::array<PdfPublicFace, 9> kPdfPublicFaces { {
    { "Inter Regular", "Inter", 400, false },
    { "Inter SemiBold", "Inter", 600, false },
    { "Inter Bold", "Inter", 700, false },
    { "Noto Sans Regular", "Noto Sans", 400, false },
    { "Noto Sans Italic", "Noto Sans", 400, true },
    { "Cairo Regular", "Noto Sans Arabic", 400, false },
    { "Noto Emoji Regular", "Noto Color Emoji", 400, false },
    { "Plus Jakarta Sans Medium", "Plus Jakarta Sans", 500, false },
    { "Plus Jakarta Sans ExtraBold", "Plus Jakarta Sans", 800, false },
} };

// The named-face table: name, face.
constexpr std::array<std::pair<const char*, const char*>, 10> kPdfNamedFaces { {
    { "extraBold", "Plus Jakarta Sans ExtraBold" },
    { "plusJakartaSansSemiBold", "Plus Jakarta Sans Medium" },
    { "bold", "Inter Bold" },
    { "interBold", "Inter Bold" },
    { "regular", "Inter Regular" },
    { "interRegular", "Inter Regular" },
    { "semiBold", "Inter SemiBold" },
    { "interSemiBold", "Inter SemiBold" },
    { "italic", "Noto Sans Italic" },
    { "default", "Courier" },
} };

// The store's CJK faces: cache key, file, face, and the family of the machine's own copy.
struct PdfStoreFace {
    // Also the family name a downloaded file is declared under, and the key under which a running
    // download is shared.
    const char* key;
    const char* file;
    const char* face;
    // Looked up before the cache folder, so a machine that has this family neither reads the cache
    // nor downloads.
    const char* installedFamily;
};
constexpr std::array<PdfStoreFace, 3> kPdfStoreFaces { {
    { "NotoSansJP", "NotoSansJP-Regular.ttf", "Noto Sans JP", "Noto Sans CJK JP" },
    { "NotoSansKR", "NotoSansKR-Regular.ttf", "Noto Sans KR", "Noto Sans CJK KR" },
    { "NotoSerifSC", "NotoSerifSC-Regular.ttf", "Noto Serif SC", "Noto Serif CJK SC" },
} };

// Scripts the language faces leave out, with the installed face that covers each.
struct PdfScriptFace {
    // Both ends belong to the range, and they are compared with single UTF-16 units, so a script
    // above U+FFFF cannot be listed here.
    char16_t first;
    char16_t last;
    const char* family;
};
constexpr std::array<PdfScriptFace, 17> kPdfScriptFaces { {
    { 0x0530, 0x058F, "Noto Sans Armenian" },
    { 0x0590, 0x05FF, "Noto Sans Hebrew" },
    { 0x0900, 0x097F, "Noto Sans Devanagari" },
    { 0x0980, 0x09FF, "Noto Sans Bengali" },
    { 0x0A00, 0x0A7F, "Noto Sans Gurmukhi" },
    { 0x0A80, 0x0AFF, "Noto Sans Gujarati" },
    { 0x0B80, 0x0BFF, "Noto Sans Tamil" },
    { 0x0C00, 0x0C7F, "Noto Sans Telugu" },
    { 0x0C80, 0x0CFF, "Noto Sans Kannada" },
    { 0x0D00, 0x0D7F, "Noto Sans Malayalam" },
    { 0x0D80, 0x0DFF, "Noto Sans Sinhala" },
    { 0x0E00, 0x0E7F, "Noto Sans Thai" },
    { 0x0E80, 0x0EFF, "Noto Sans Lao" },
    { 0x1000, 0x109F, "Noto Sans Myanmar" },
    { 0x10A0, 0x10FF, "Noto Sans Georgian" },
    { 0x1200, 0x137F, "Noto Sans Ethiopic" },
    { 0x1780, 0x17FF, "Noto Sans Khmer" },
} };

// FcFontList returns just the fonts that match the pattern, where a best-match query would offer a
// substitute for a missing family and make it look installed.
bool pdfFontconfigHas(const QString& family)
{
    const QByteArray name = family.toUtf8();
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
    // The argument list is variadic and ends at a null char pointer, hence the cast.
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, static_cast<char*>(nullptr));
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    const bool found = fonts && fonts->nfont > 0;
    // The set, the object list and the pattern all belong to this function and are released here;
    // the set may be null.
    if (fonts)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

// The pointer leads into the constant table, so it stays valid. Null means an unknown key, for
// which callers use the key itself as the face name.
const PdfStoreFace* pdfStoreFace(const QString& key)
{
    for (const PdfStoreFace& face : kPdfStoreFaces) {
        if (key == QLatin1String(face.key))
            return &face;
    }
    return nullptr;
}

QString pdfCssString(const QString& text)
{
    QString quoted = text;
    // Backslashes are doubled first. In the other order the backslash put before a quote would be
    // doubled too, and the quote would end the CSS string early: a"b must become a\"b.
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    quoted.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

PdfFonts& PdfFonts::instance()
{
    // Built on the first call, which is when the deployment settings are read.
    static PdfFonts fonts;
    return fonts;
}

PdfFonts::PdfFonts()
    : m_settings(defaultSettings())
{ }

PdfFonts::Settings PdfFonts::defaultSettings()
{
    Settings settings;
    QString base = WDeploymentSettings::load().text("static_store_base");
    // downloadStoreFont appends "/fonts/", so trailing slashes go, however many there are. An
    // empty base ends the loop at once and stays empty, which turns downloads off.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    settings.storeBase = base;
    settings.cacheFolder
        = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("pdf_fonts"));
    settings.installed = pdfFontconfigHas;
    return settings;
}

void PdfFonts::setSettings(Settings settings)
{
    // Calling an empty std::function throws, so a missing lookup is replaced by the fontconfig
    // one.
    if (!settings.installed)
        settings.installed = pdfFontconfigHas;
    m_settings = std::move(settings);
    // Both tables hold answers of the old lookup. m_downloads is left alone, so a running download
    // keeps its entry until it ends and its waiters are still answered.
    m_cache.clear();
    m_installed.clear();
}

bool PdfFonts::installed(const QString& family)
{
    // Yes and no are both remembered, so a family installed later goes unnoticed until
    // setSettings. If the lookup throws, nothing is stored and the next call asks again.
    const auto known = m_installed.constFind(family);
    if (known != m_installed.constEnd())
        return *known;
    const bool found = m_settings.installed(family);
    m_installed.insert(family, found);
    return found;
}

// Given without asking installed(), so it can serve as the last resort when lookups fail.
PdfFont PdfFonts::helvetica()
{
    return { QStringLiteral("Helvetica"), QStringLiteral("Liberation Sans") };
}

PdfFont PdfFonts::courier()
{
    return { QStringLiteral("Courier"), QStringLiteral("Liberation Mono") };
}

PdfFont PdfFonts::publicFace(const QString& face)
{
    for (const PdfPublicFace& known : kPdfPublicFaces) {
        if (face != QLatin1String(known.face))
            continue;
        // The substitute carries the default weight 400 and is upright, whichever row matched.
        if (!installed(QString::fromLatin1(known.family)))
            return helvetica();
        return { face, QString::fromLatin1(known.family), known.weight, known.italic };
    }
    return helvetica();
}

PdfFont PdfFonts::getFont(const QString& name)
{
    const auto cached = m_cache.constFind(name);
    if (cached != m_cache.constEnd())
        return *cached;
    try {
        for (const auto& [known, face] : kPdfNamedFaces) {
            if (name != QLatin1String(known))
                continue;
            // Courier has no row among the public faces; publicFace would answer Helvetica for it,
            // so it is picked out beforehand.
            const PdfFont font
                = QLatin1String(face) == QLatin1String("Courier") ? courier() : publicFace(QString::fromLatin1(face));
            m_cache.insert(name, font);
            return font;
        }
        // An unknown name is not stored under itself, so arbitrary names cannot grow the cache;
        // they share the one "interRegular" entry.
        const QString regular = QStringLiteral("interRegular");
        if (!m_cache.contains(regular))
            m_cache.insert(regular, publicFace(QStringLiteral("Inter Regular")));
        return m_cache.value(regular);
    } catch (...) {
        kPdfFontsLog.warning(QStringLiteral("Error loading font ") + name + QStringLiteral(": ")
            + describeError(std::current_exception()));
        return courier();
    }
}

bool PdfFonts::isFontFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A file shorter than four bytes gives a shorter array and matches nothing. The first
    // signature needs its explicit length because it starts with a zero byte, which would
    // otherwise end it at once.
    const QByteArray head = file.read(4);
    return head == QByteArray("\x00\x01\x00\x00", 4) || head == "OTTO" || head == "true" || head == "ttcf";
}

// The strings are taken by value because the coroutine can suspend, and a reference might outlive
// the caller's string.
QCoro::Task<PdfFont> PdfFonts::storeFont(QString key, QString fileName)
{
    try {
        const PdfStoreFace* known = pdfStoreFace(key);
        const QString face = known ? QString::fromLatin1(known->face) : key;
        if (known && installed(QString::fromLatin1(known->installedFamily)))
            co_return PdfFont { face, QString::fromLatin1(known->installedFamily) };
        const QString cached = QDir(m_settings.cacheFolder).filePath(fileName);
        // The content is checked, not just the name, so a damaged file in the cache leads on to a
        // new download instead of being handed out.
        if (isFontFile(cached))
            co_return PdfFont { face, key, 400, false, cached };
        if (m_settings.storeBase.isEmpty())
            co_return helvetica();
        // Exports that ask at the same time share one download.
        auto pending = m_downloads.constFind(key);
        if (pending != m_downloads.constEnd()) {
            // Copied before waiting, because the table entry is removed while this call is
            // suspended. It relies on copies of a Completer sharing one result.
            Completer<PdfFont> shared = *pending;
            co_return co_await shared.future();
        }
        Completer<PdfFont> download;
        // Entered before the first wait, so that a call arriving during the download finds it.
        // downloadStoreFont turns its failures into Helvetica, so the entry is removed and the
        // waiters are answered in that case too.
        m_downloads.insert(key, download);
        const PdfFont font = co_await downloadStoreFont(key, fileName);
        // Removed before completing, so a waiter that resumes and asks again does not meet a
        // finished entry.
        m_downloads.remove(key);
        download.complete(font);
        co_return font;
    } catch (...) {
        kPdfFontsLog.warning(QStringLiteral("Error loading font ") + key + QStringLiteral(": ")
            + describeError(std::current_exception()));
        co_return helvetica();
    }
}

QCoro::Task<PdfFont> PdfFonts::downloadStoreFont(QString key, QString fileName)
{
    const PdfStoreFace* known = pdfStoreFace(key);
    const QString face = known ? QString::fromLatin1(known->face) : key;
    const QString cached = QDir(m_settings.cacheFolder).filePath(fileName);
    try {
        if (!QDir().mkpath(m_settings.cacheFolder))
            throw std::runtime_error("cannot create the font cache");
        WDownloadOptions options;
        options.receiveTimeoutMs = m_settings.downloadTimeoutMs;
        const QUrl url(m_settings.storeBase + QStringLiteral("/fonts/") + fileName);
        co_await WFileDownload::toFile(url, cached, options);
        // A finished transfer does not prove that a font was sent. A file that fails is deleted,
        // and the throw leads to the catch below, which gives Helvetica.
        if (!isFontFile(cached)) {
            QFile::remove(cached);
            throw std::runtime_error("the store's file is no font");
        }
        // The family is the key, such as "NotoSansJP", not an installed name: it resolves just
        // where fontFaceRules has declared it over this file.
        co_return PdfFont { face, key, 400, false, cached };
    } catch (...) {
        kPdfFontsLog.warning(QStringLiteral("Error loading font ") + key + QStringLiteral(": ")
            + describeError(std::current_exception()));
        co_return helvetica();
    }
}

// Codes are compared whole and in lower case, so "zh-CN" takes the last line like any unlisted
// language. Arabic needs an installed family and causes no download.
QCoro::Task<PdfFont> PdfFonts::fontByLanguageCode(QString code)
{
    if (code == QLatin1String("ja"))
        co_return co_await storeFont(QStringLiteral("NotoSansJP"), QStringLiteral("NotoSansJP-Regular.ttf"));
    if (code == QLatin1String("ar"))
        co_return publicFace(QStringLiteral("Cairo Regular"));
    if (code == QLatin1String("ko"))
        co_return co_await storeFont(QStringLiteral("NotoSansKR"), QStringLiteral("NotoSansKR-Regular.ttf"));
    if (code == QLatin1String("zh"))
        co_return co_await storeFont(QStringLiteral("NotoSerifSC"), QStringLiteral("NotoSerifSC-Regular.ttf"));
    co_return publicFace(QStringLiteral("Noto Sans Regular"));
}

QCoro::Task<std::vector<PdfFont>> PdfFonts::extraFontsByContent(QString text, QString languageCode)
{
    std::vector<PdfFont> fonts;
    // One answer decides two entries: the Chinese face and, after the language's face, the emoji
    // face.
    const bool outsideAscii = WStringUtils::containsChinese(text);
    if (WStringUtils::containsJapanese(text))
        fonts.push_back(co_await fontByLanguageCode(QStringLiteral("ja")));
    if (WStringUtils::containsArabic(text))
        fonts.push_back(co_await fontByLanguageCode(QStringLiteral("ar")));
    if (WStringUtils::containsKorean(text))
        fonts.push_back(co_await fontByLanguageCode(QStringLiteral("ko")));
    if (outsideAscii)
        fonts.push_back(co_await fontByLanguageCode(QStringLiteral("zh")));
    // English adds nothing. The language's face can repeat one already chosen by script, for
    // example Korean text with "ko"; familyList later keeps the first.
    if (languageCode != QLatin1String("en"))
        fonts.push_back(co_await fontByLanguageCode(languageCode));
    if (outsideAscii)
        fonts.push_back(publicFace(QStringLiteral("Noto Emoji Regular")));
    co_return fonts;
}

QCoro::Task<std::vector<PdfFont>> PdfFonts::documentFallbacks(QString text, QString languageCode)
{
    // The order matters, since familyList keeps it and CSS tries families from left to right.
    std::vector<PdfFont> fonts { getFont(QStringLiteral("italic")), getFont(QStringLiteral("interSemiBold")) };
    for (PdfFont& font : co_await extraFontsByContent(text, languageCode))
        fonts.push_back(std::move(font));
    fonts.push_back(getFont(QStringLiteral("default")));
    // Scripts the list above has no face for would show as boxes.
    for (const PdfScriptFace& script : kPdfScriptFaces) {
        // One scan per script, ending at the first hit: U+0E01 lies in 0x0E00 to 0x0E7F and asks
        // for Noto Sans Thai. Testing `used` first below avoids a family lookup for scripts the
        // text lacks.
        const bool used = std::any_of(text.cbegin(), text.cend(),
            [&script](QChar c) { return c.unicode() >= script.first && c.unicode() <= script.last; });
        const QString family = QString::fromLatin1(script.family);
        if (used && installed(family))
            fonts.push_back({ family, family });
    }
    co_return fonts;
}

QString PdfFonts::familyList(const std::vector<PdfFont>& fonts)
{
    QStringList families;
    for (const PdfFont& font : fonts) {
        // The colour emoji face is left to the renderer's own fallback, which gives it emoji
        // only: named in the list it would draw digits, "#" and "*" too.
        if (font.family == QLatin1String(kEmojiFamily))
            continue;
        const QString quoted = pdfCssString(font.family);
        // Faces that differ just in weight share a family, so Inter at 400 and at 600 gives one
        // "Inter", at its first position.
        if (!families.contains(quoted))
            families.append(quoted);
    }
    return families.join(QStringLiteral(", "));
}

QString PdfFonts::fontFaceRules(const std::vector<PdfFont>& fonts)
{
    QString rules;
    QStringList declared;
    for (const PdfFont& font : fonts) {
        // Installed faces have no file and need no rule; a family is declared once, over the first
        // file met.
        if (font.file.isEmpty() || declared.contains(font.family))
            continue;
        declared.append(font.family);
        // Both values go into one arg call, so a percent sequence in the family name is not taken
        // for the second placeholder.
        rules += QStringLiteral("@font-face { font-family: %1; src: url(%2); }\n")
                     .arg(pdfCssString(font.family), pdfCssString(QUrl::fromLocalFile(font.file).toString()));
    }
    return rules;
}
