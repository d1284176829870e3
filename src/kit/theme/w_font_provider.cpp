/*
 * Turns the family names in styles into installed ones and loads the app's font files into Qt's
 * font database. A style look-up loads the files first, swaps each name for its candidates and
 * keeps those the database has. Reading may start early on a pool thread, in which case
 * ensureLoaded collects the result through a shared future. The family cache is touched only by
 * the calling thread, never by the pool task.
 */
#include "kit/theme/w_font_provider.h"

#include "kit/w_logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QThreadPool>

#include <future>
#include <memory>

namespace {

// Zero or less means not pinned, and fontDpi then asks the screen.
double s_pinnedDpi = 0;
bool s_loaded = false;

// Stand-ins for design families this system lacks. The original name stays
// first where the app may ship or the user may have installed the font.
const QHash<QString, QStringList>& standIns()
{
    static const QHash<QString, QStringList> table = {
        { QStringLiteral(".SF Pro Text"), { QStringLiteral("Inter") } },
        { QStringLiteral(".SF UI Text"), { QStringLiteral("Inter") } },
        { QStringLiteral("SF Pro"), { QStringLiteral("Inter") } },
        { QStringLiteral("SF Pro Text"), { QStringLiteral("Inter") } },
        { QStringLiteral("Inter_regular"), { QStringLiteral("Inter") } },
        { QStringLiteral("Inter_medium"), { QStringLiteral("Inter") } },
        { QStringLiteral("Inter_semibold"), { QStringLiteral("Inter") } },
        { QStringLiteral("Inter_bold"), { QStringLiteral("Inter") } },
        { QStringLiteral("PingFang SC"), { QStringLiteral("Noto Sans CJK SC") } },
        { QStringLiteral("PingFang TC"), { QStringLiteral("Noto Sans CJK TC") } },
        { QStringLiteral("PingFang HK"), { QStringLiteral("Noto Sans CJK HK") } },
        { QStringLiteral("Hiragino Sans"), { QStringLiteral("Noto Sans CJK JP") } },
        { QStringLiteral("Apple SD Gothic Neo"), { QStringLiteral("Noto Sans CJK KR") } },
        { QStringLiteral("Noto Sans SC"), { QStringLiteral("Noto Sans SC"), QStringLiteral("Noto Sans CJK SC") } },
        { QStringLiteral("Noto Sans TC"), { QStringLiteral("Noto Sans TC"), QStringLiteral("Noto Sans CJK TC") } },
        { QStringLiteral("Noto Sans HK"), { QStringLiteral("Noto Sans HK"), QStringLiteral("Noto Sans CJK HK") } },
        { QStringLiteral("Noto Sans JP"), { QStringLiteral("Noto Sans JP"), QStringLiteral("Noto Sans CJK JP") } },
        { QStringLiteral("Noto Sans KR"), { QStringLiteral("Noto Sans KR"), QStringLiteral("Noto Sans CJK KR") } },
        { QStringLiteral("Merriweather"), { QStringLiteral("Merriweather"), QStringLiteral("DejaVu Serif") } },
        { QStringLiteral("Mulish"), { QStringLiteral("Mulish"), QStringLiteral("Inter") } },
        { QStringLiteral("Arial"), { QStringLiteral("Arial"), QStringLiteral("Nimbus Sans") } },
        { QStringLiteral("sans-serif"), { QStringLiteral("DejaVu Sans") } },
    };
    return table;
}

// Holds hasFamily's answers, absent families included, so a repeated miss costs no new search.
// Added fonts can make a stored no wrong, which is why settle clears it.
QHash<QString, bool>& familyCache()
{
    static QHash<QString, bool> cache;
    return cache;
}

// What adding one folder's fonts gave; the font database may take them on any thread.
struct FontFiles {
    int loaded = 0;
    QStringList failed;
};

// May run on a pool thread, so it leaves the cache and the logger alone and returns what settle
// needs. A missing folder gives zero loaded and no failures.
FontFiles addFontFiles(const QString& directory)
{
    FontFiles result;
    const QDir dir(directory);
    if (!dir.exists())
        return result;
    const QStringList files = dir.entryList(
        { QStringLiteral("*.ttf"), QStringLiteral("*.otf"), QStringLiteral("*.woff"), QStringLiteral("*.woff2") },
        QDir::Files, QDir::Name);
    for (const QString& name : files) {
        // Font ids start at 0 and -1 means failure, so 0 counts as loaded.
        if (QFontDatabase::addApplicationFont(dir.filePath(name)) >= 0)
            ++result.loaded;
        else
            result.failed.append(name);
    }
    return result;
}

// Back on the GUI thread: the family answers given before may have changed.
int settle(const FontFiles& files)
{
    for (const QString& name : files.failed)
        WLogger(QStringLiteral("WFontProvider")).warning(QStringLiteral("failed to load font: ") + name);
    // With nothing added, the cached answers still hold.
    if (files.loaded > 0)
        familyCache().clear();
    return files.loaded;
}

QString appFontDirectory()
{
    // An unset variable and one set to nothing both read as empty and lead to the folder by the
    // executable.
    const QString fromEnv = qEnvironmentVariable("OSTREL_FONT_DIR");
    return fromEnv.isEmpty() ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("fonts")) : fromEnv;
}

// Valid from loadAhead until ensureLoaded takes the result, since get() leaves a future invalid.
std::future<FontFiles>& pendingFonts()
{
    static std::future<FontFiles> pending;
    return pending;
}

} // namespace

// Returns candidates without checking that they are installed; resolveFamilies does that. A name
// outside the table is its own only candidate.
QStringList WFontProvider::resolveFamily(const QString& family)
{
    const auto it = standIns().constFind(family);
    return it == standIns().constEnd() ? QStringList { family } : *it;
}

// For Mulish with the fallback Inter, Mulish expands to Mulish and Inter, and the second Inter is
// dropped as a repeat. If Mulish is not installed, only Inter is left. The result is empty when no
// candidate is present.
QStringList WFontProvider::resolveFamilies(const QString& family, const QStringList& fallback)
{
    ensureLoaded();
    QStringList out;
    auto add = [&out](const QString& name) {
        for (const QString& candidate : resolveFamily(name)) {
            if (!out.contains(candidate) && hasFamily(candidate))
                out.append(candidate);
        }
    };
    if (!family.isEmpty())
        add(family);
    for (const QString& name : fallback)
        add(name);
    return out;
}

bool WFontProvider::hasFamily(const QString& family)
{
    auto& cache = familyCache();
    const auto it = cache.constFind(family);
    if (it != cache.constEnd())
        return *it;
    // Asking for the full family list is the cost the cache saves. The match ignores case, but the
    // cache key does not, so two spellings get two entries.
    const bool present = QFontDatabase::families().contains(family, Qt::CaseInsensitive);
    cache.insert(family, present);
    return present;
}

void WFontProvider::ensureLoaded()
{
    // The application's folder is unknown before the application object exists. Leaving s_loaded
    // false here lets a later call do the work.
    if (s_loaded || !QCoreApplication::instance())
        return;
    // Stays set even if the folder is missing or files fail, so the app's folder is not read
    // again.
    s_loaded = true;
    std::future<FontFiles>& pending = pendingFonts();
    // If loadAhead has started, get() blocks until the pool task is done; otherwise the files are
    // read here.
    settle(pending.valid() ? pending.get() : addFontFiles(appFontDirectory()));
}

void WFontProvider::loadAhead()
{
    // A second start would replace the waiting future and add the same files twice.
    if (s_loaded || pendingFonts().valid() || !QCoreApplication::instance())
        return;
    // On the application's pool, which the program waits for before it ends.
    auto files = std::make_shared<std::promise<FontFiles>>();
    // A promise can only be moved, so the shared pointer lets the task be copied and keeps the
    // promise alive until its value is set.
    pendingFonts() = files->get_future();
    // The folder is worked out here, on the caller's thread, and handed over by value.
    QThreadPool::globalInstance()->start(
        [files, directory = appFontDirectory()] { files->set_value(addFontFiles(directory)); });
}

int WFontProvider::loadFontsFrom(const QString& directory)
{
    return settle(addFontFiles(directory));
}

double WFontProvider::fontDpi()
{
    if (s_pinnedDpi > 0)
        return s_pinnedDpi;
    // A plain QCoreApplication has no screens, so the cast comes before any question to
    // QGuiApplication. The screen pointer can still be null, which also ends at 96.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            return screen->logicalDotsPerInchY();
    }
    return 96.0;
}

void WFontProvider::setFontDpi(double dpi)
{
    s_pinnedDpi = dpi;
}
