/*
 * Shows the stored preferences as text above a column of buttons that delete, share or copy local
 * data. One list pairs each label with an action coroutine, and a tap spawns that action under its
 * tag. Actions that need the page are members reached through a weak pointer; the others are
 * static and do not depend on it. Failures are thrown out of the coroutine to spawn, and the two
 * delete actions show success only after their work went through. The text is taken once, at
 * construction, so it does not follow later changes.
 */
#include "account/settings/diagnostics_page.h"

#include "kit/app_config.h"
#include "kit/async/spawn.h"
#include "kit/db/w_db.h"
#include "kit/store/w_storage_utils.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_core_utils.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_share_utils.h"
#include "kit/w_exception.h"
#include "kit/w_path_utils.h"
#include "shell/layout/page_layout.h"
#include "shell/startup/root_pages.h"
#include "ui_kit/controls/w_button_legacy.h"
#include "ui_kit/tiles/t_chips.h"
#include "ui_kit/widgets/w_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

namespace {

int unitsPx(double units)
{
    return int(std::lround(units));
}

// A scroll area that lets the page's background show through.
QScrollArea* transparentScrollArea(const QString& name)
{
    auto* area = new QScrollArea;
    area->setObjectName(name);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport paints its own background unless told not to. The widget put inside needs the
    // same treatment, but only after setWidget.
    area->viewport()->setAutoFillBackground(false);
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    return area;
}

QString documentsFolder()
{
    // The one folder both delete actions work in: deleteAudios on its "audios" subfolder,
    // deleteHive on the files directly inside it.
    return WPathUtils::instance().applicationDirectoryPath();
}

} // namespace

DiagnosticsPage::DiagnosticsPage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("DiagnosticsPage"));
    const WScreenUtil& screen = WScreenUtil::instance();
    const QPointer<DiagnosticsPage> self(this);

    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("DiagnosticsSection"));
    auto* column = new QVBoxLayout(section);
    const int side = unitsPx(screen.w(kSideInset));
    column->setContentsMargins(side, 0, side, 0);
    column->setSpacing(unitsPx(screen.h(kItemGap)));
    m_sectionTitle = new WText(QStringLiteral("cache"), { .style = myTextTheme().titleSmall });
    m_sectionTitle->setObjectName(QStringLiteral("DiagnosticsSectionTitle"));
    auto* heading = new QVBoxLayout;
    heading->setContentsMargins(0, 0, 0, 0);
    heading->setSpacing(0);
    heading->addWidget(m_sectionTitle);
    heading->addWidget(new TDivider(myColorTheme().neutral1.withOpacity(0.1)));
    column->addLayout(heading);

    m_dumpText = new QLabel(preferenceDump());
    m_dumpText->setObjectName(QStringLiteral("DiagnosticsDump"));
    m_dumpText->setWordWrap(true);
    m_dumpText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_dumpText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_dumpText->setFont(myTextTheme().mainbodySmall.toFontOver(m_dumpText->font()));
    QPalette palette = m_dumpText->palette();
    palette.setColor(QPalette::WindowText, myColorTheme().text.toQColor());
    m_dumpText->setPalette(palette);
    m_dumpArea = transparentScrollArea(QStringLiteral("DiagnosticsDumpArea"));
    m_dumpArea->setWidget(m_dumpText);
    // Has to come after setWidget, because QScrollArea turns the widget's background filling on
    // when it takes it. Set earlier, it would be undone and the page's background hidden.
    m_dumpText->setAutoFillBackground(false);
    // A fixed height makes a long dump scroll inside its own area, so the buttons below stay
    // within reach.
    m_dumpArea->setFixedHeight(unitsPx(screen.h(kDumpHeight)));
    column->addWidget(m_dumpArea);

    using Action = std::function<void()>;
    // For static actions, which need no page. The tag is kept as a bare pointer, so pass a string
    // literal.
    const auto run = [](QCoro::Task<void> (*action)(), const char* tag) -> Action {
        return [action, tag] { spawn(action(), QString::fromLatin1(tag)); };
    };
    // The page's own actions hold it weakly: a tap may outlive it.
    const auto runOnPage = [self](QCoro::Task<void> (DiagnosticsPage::*action)(), const char* tag) -> Action {
        return [self, action, tag] {
            if (self)
                spawn((self->*action)(), QString::fromLatin1(tag));
        };
    };
    // A label is also its button's object name, which button() searches by. Changing the wording
    // changes the name to look up, and two equal labels would hide the later button.
    const QList<std::pair<QString, Action>> actions {
        { QStringLiteral("delete audios"), run(&DiagnosticsPage::deleteAudios, "DiagnosticsPage.deleteAudios") },
        { QStringLiteral("delete hive"), run(&DiagnosticsPage::deleteHive, "DiagnosticsPage.deleteHive") },
        { QStringLiteral("Share db"), run(&DiagnosticsPage::shareDatabase, "DiagnosticsPage.shareDb") },
        { QStringLiteral("Copy"), runOnPage(&DiagnosticsPage::copyDump, "DiagnosticsPage.copy") },
        { QStringLiteral("Clear cache and back to login page"),
            runOnPage(&DiagnosticsPage::clearCacheAndShowLogin, "DiagnosticsPage.clearCache") },
    };
    for (const auto& [label, action] : actions) {
        auto* button = new WButtonLegacy({ .data = label, .onTap = action });
        button->setObjectName(label);
        m_buttons.append(button);
        column->addWidget(button, 0, Qt::AlignLeft);
    }

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("DiagnosticsColumn"));
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, unitsPx(screen.h(kBottomSpace)));
    outer->setSpacing(0);
    outer->addWidget(section);
    outer->addStretch(1);
    auto* body = transparentScrollArea(QStringLiteral("DiagnosticsBody"));
    body->setWidget(content);
    // After setWidget for the same reason as with the dump text.
    content->setAutoFillBackground(false);

    m_frame = new PageLayout({ .title = QStringLiteral("Back"), .body = body });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
}

// Compares the whole label, case included, and gives null when no button has it, so the caller has
// to test the result.
WButtonLegacy* DiagnosticsPage::button(const QString& label) const
{
    for (WButtonLegacy* button : m_buttons) {
        if (button->objectName() == label)
            return button;
    }
    return nullptr;
}

// Collects every stored key into one JSON object and returns it as a single line of text. A key
// that yields no value is still listed, with an empty Json in its place, so the dump shows that it
// exists.
QString DiagnosticsPage::preferenceDump()
{
    WStorageUtils::Json dump = WStorageUtils::Json::object();
    for (const QString& key : WStorageUtils::getKeys())
        dump[key.toStdString()] = WStorageUtils::getDynamic(key).value_or(WStorageUtils::Json());
    return QString::fromStdString(dump.dump());
}

QCoro::Task<void> DiagnosticsPage::deleteAudios()
{
    // A missing folder counts as done and still shows success. On a failure some recordings may
    // already be gone, as removeRecursively goes on past an entry it cannot delete.
    QDir audios(QDir(documentsFolder()).filePath(QStringLiteral("audios")));
    if (audios.exists() && !audios.removeRecursively())
        throw WException(QStringLiteral("error"), QStringLiteral("cannot delete ") + audios.path());
    WLoadingUtils::showSuccess();
    // Nothing is awaited here; the co_return makes this a coroutine, which gives it the type run
    // expects and carries the exception above in the task.
    co_return;
}

QCoro::Task<void> DiagnosticsPage::deleteHive()
{
    // Lists hidden and system entries too, since files to be deleted may be among them. Subfolders
    // are not entered, and the list is complete before the first file is removed.
    const QFileInfoList entries
        = QDir(documentsFolder()).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    WLoadingUtils::showLoading(false);
    for (const QFileInfo& entry : entries) {
        // A folder's address ends with "/", so only files match.
        QString uri = QUrl::fromLocalFile(entry.absoluteFilePath()).toString(QUrl::FullyEncoded);
        if (entry.isDir())
            uri += QLatin1Char('/');
        // Tests the end of the address, case included: "notes.hive" and "notes.lock" are deleted,
        // while "notes.hive.bak" and a folder "hive/" are skipped.
        if (!uri.endsWith(QLatin1String("hive")) && !uri.endsWith(QLatin1String("lock")))
            continue;
        if (!QFile::remove(entry.absoluteFilePath())) {
            // Dismissed before the throw, which leaves the function and would otherwise leave the
            // loading indicator up. Files deleted before the failing one stay deleted.
            WLoadingUtils::dismiss();
            throw WException(QStringLiteral("error"), QStringLiteral("cannot delete ") + entry.absoluteFilePath());
        }
    }
    // Also reached when no file matched, so success means that none is left, not that one was
    // removed.
    WLoadingUtils::showSuccess();
    co_return;
}

QCoro::Task<void> DiagnosticsPage::shareDatabase()
{
    const WDb& db = WDb::instance();
    // Falls back to path() when filePath() is empty. The share result is not looked at, so a
    // closed share dialog brings no message from here.
    QCoro::Task<std::optional<WShareResult>> sharing
        = WShareUtils::instance().shareFile(db.filePath().isEmpty() ? db.path() : db.filePath());
    co_await sharing;
}

QCoro::Task<void> DiagnosticsPage::copyDump()
{
    // Copies the text on screen rather than a fresh dump, so the clipboard matches what the user
    // sees even if preferences changed since.
    QCoro::Task<void> copying = WCoreUtils::copy(m_dumpText->text());
    co_await copying;
}

QCoro::Task<void> DiagnosticsPage::clearCacheAndShowLogin()
{
    // The sign-in page replaces this page: nothing of it is used after the first wait.
    const QPointer<QWidget> context(window());
    WLoadingUtils::showGlobalLoading();
    // The failure is kept instead of leaving at once, so the indicator is dismissed and the
    // sign-in page shown in either case.
    std::exception_ptr failure;
    try {
        QCoro::Task<bool> clearing = WStorageUtils::clear();
        // A false result is treated like an exception, and the cache clearing after it is then
        // skipped.
        if (!co_await clearing)
            throw WException(QStringLiteral("error"), QStringLiteral("preferences not cleared"));
        QCoro::Task<void> caches = AppConfig::clearCache();
        co_await caches;
    } catch (...) {
        failure = std::current_exception();
    }
    WLoadingUtils::dismiss();
    RootPages::showLogin(context);
    // Rethrown last, so that spawn still receives the error after the sign-in page has been
    // requested.
    if (failure)
        std::rethrow_exception(failure);
}
