#pragma once

#include "kit/async/completer.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <functional>
#include <vector>

// One face a PDF draws with: what was asked for (`face`, "Noto Sans KR") and what the renderer
// is given: an installed family, or a family declared over a file in the font cache.
struct PdfFont {
    QString face {};
    QString family {};
    int weight = 400;
    bool italic = false;
    QString file {}; // set for a face downloaded from the static store

    bool operator==(const PdfFont&) const = default;
};

// The fonts of PDF export: named faces kept once per process, the fallback faces of a document
// chosen by the scripts in its text and the interface language, and the CJK faces of the static
// store, downloaded once into the font cache when the machine has no copy. A face that cannot be
// had never stops a document: a built-in one takes its place.
class PdfFonts {
public:
    // Whether the machine has a font family (default: a fontconfig query). May throw.
    using InstalledLookup = std::function<bool(const QString& family)>;

    struct Settings {
        QString storeBase; // the static file store; empty: nothing is downloaded
        QString cacheFolder; // where downloaded faces are kept
        InstalledLookup installed;
        int downloadTimeoutMs = 30000;
    };

    static PdfFonts& instance();

    // The settings of this process: the deployment's "static_store_base", the cache folder under
    // the user's cache location, fontconfig.
    static Settings defaultSettings();
    const Settings& settings() const { return m_settings; }
    // Also forgets the faces loaded so far.
    void setSettings(Settings settings);

    // The named-face table: "bold"/"interBold", "regular"/"interRegular", "semiBold"/
    // "interSemiBold", "italic", "extraBold", "plusJakartaSansSemiBold", "default" (Courier); any
    // other name gives Inter Regular, kept under "interRegular" only. Never fails: an error gives
    // Courier, not kept.
    PdfFont getFont(const QString& name);
    QStringList cachedNames() const { return m_cache.keys(); }

    // The face of an interface language: "ja", "ar", "ko", "zh", else Noto Sans Regular.
    QCoro::Task<PdfFont> fontByLanguageCode(QString code);
    // The faces for the scripts in `text` and for the interface language, in order: Japanese,
    // Arabic, Korean, Chinese (any character outside ASCII), the language's, emoji.
    QCoro::Task<std::vector<PdfFont>> extraFontsByContent(QString text, QString languageCode);
    // The document's fallback list: the italic face, the semi-bold face, the extra faces, Courier,
    // then the installed faces of scripts none of those cover.
    QCoro::Task<std::vector<PdfFont>> documentFallbacks(QString text, QString languageCode);
    // A face of the static store (cache key and file name), from the machine's own copy, the
    // cache, or one download into the cache. Never fails: anything else gives Helvetica.
    QCoro::Task<PdfFont> storeFont(QString key, QString fileName);

    // The installed face that draws emoji.
    static constexpr const char* kEmojiFamily = "Noto Color Emoji";
    // Helvetica and Courier as this machine draws them.
    static PdfFont helvetica();
    static PdfFont courier();
    // The families of `fonts` for a font-family declaration, quoted, each once.
    static QString familyList(const std::vector<PdfFont>& fonts);
    // @font-face rules for the downloaded faces among `fonts`.
    static QString fontFaceRules(const std::vector<PdfFont>& fonts);
    // Whether the file looks like a TrueType or OpenType font.
    static bool isFontFile(const QString& path);

private:
    PdfFonts();
    bool installed(const QString& family);
    // A public face (Inter, Noto, Cairo, Plus Jakarta Sans): the machine's copy, else Helvetica.
    PdfFont publicFace(const QString& face);
    QCoro::Task<PdfFont> downloadStoreFont(QString key, QString fileName);

    Settings m_settings;
    QHash<QString, PdfFont> m_cache;
    QHash<QString, bool> m_installed;
    QHash<QString, Completer<PdfFont>> m_downloads; // one download per face at a time
};
