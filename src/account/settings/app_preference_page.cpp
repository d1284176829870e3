/*
 * Fills one body with up to four titled sections and replaces them together, so the page updates
 * no single row in place. Control runs in a loop: a tap spawns a coroutine, the coroutine changes
 * a store or the stored backup flag, and a change signal, or the backup coroutine itself, calls
 * rebuild, which reads the values afresh. The note and appearance rows hand over to
 * SettingsMixin's handlers, while the phone and backup rows are handled here. The row and card
 * pointers refer to the last build only, so they must be fetched again after a rebuild.
 */
#include "account/settings/app_preference_page.h"

#include "account/settings/settings_page_body.h"
#include "account/settings/settings_section.h"
#include "account/settings/sp_card.h"
#include "data/catalog/app_message_keys.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/store/w_storage_utils.h"
#include "kit/theme/w_theme_context.h"
#include "kit/w_i18n.h"
#include "kit/w_locale_utils.h"
#include "kit/net/w_cancel_token.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_look_changes.h"
#include "kit/ui/w_page_utils.h"
#include "kit/w_exception.h"
#include "recording/phone/phone_call_provider.h"
#include "recording/views/w_settings_item.h"
#include "shell/layout/page_layout.h"
#include "shell/startup/settings_provider.h"

#include <QVBoxLayout>

namespace {

// One name serves as both the row's id and the preference key, so buildRecording and toggleBackup
// read and write the same flag. Changing it would leave a value stored under the old name unread.
const QString kBackupKey = QStringLiteral("backup");

// Plain functions, not capturing coroutine lambdas: the indicator keeps only the lambda's result.
QCoro::Task<void> phoneToggle(QPointer<PhoneCallProvider> holder, WCancelTokenPtr token)
{
    // The provider is held weakly and tested when the task starts. If it is gone the task ends
    // without an error, so nothing reaches the caller's catch.
    if (holder)
        co_await holder->toggleAnnouncement(std::move(token));
}

QCoro::Task<void> phoneUnbind(QPointer<PhoneCallProvider> holder, WCancelTokenPtr token)
{
    // Same rule as phoneToggle: a vanished provider makes this a completed task, not a failure
    // shown as a toast.
    if (holder)
        co_await holder->unbindPhoneNumber(std::move(token));
}

} // namespace

AppPreferencePage::AppPreferencePage(QWidget* parent)
    : QWidget(parent)
    , SettingsMixin(this)
{
    setObjectName(QStringLiteral("AppPreferencePage"));
    m_body = new SettingsPageBody;
    m_frame = new PageLayout({ .titleKey = Msg::pageSettingsPreference, .body = m_body });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);

    // The store may be absent. The page is then built without this signal, and buildNoteSettings
    // shows the hashtags as off.
    if (SettingsProvider* settings = SettingsProvider::find())
        connect(settings, &SettingsProvider::changed, this, &AppPreferencePage::rebuild);
    // This signal can add or remove a whole section, not just move a switch, because
    // buildPhoneCalls decides on each rebuild whether there is one.
    if (PhoneCallProvider* phone = PhoneCallProvider::find())
        connect(phone, &PhoneCallProvider::changed, this, &AppPreferencePage::rebuild);
    // The theme and language rows name what is in force; every row takes its look and language.
    wFollowLookChanges(this, &AppPreferencePage::rebuild);
    // The first fill comes last: rebuild writes into m_body, which must exist by then.
    rebuild();
}

// Keeps only the blocks that are a SettingsSection, so a block of another class would be left out.
// With the blocks rebuild passes, that is three entries, or four when buildPhoneCalls made its
// section.
QList<SettingsSection*> AppPreferencePage::sections() const
{
    QList<SettingsSection*> found;
    for (QWidget* block : m_body->blocks())
        if (auto* section = qobject_cast<SettingsSection*>(block))
            found.append(section);
    return found;
}

void AppPreferencePage::rebuild()
{
    // Cleared first because buildPhoneCalls returns early when there is no phone call data and
    // would leave both pointing at rows of the previous build. The other members need no reset:
    // their builders assign them on every run.
    m_announcementRow = nullptr;
    m_unbindRow = nullptr;
    // Braced initialisers run left to right, and the list order is the order handed to the body.
    // The phone section, when there is one, goes last.
    QList<QWidget*> blocks { buildNoteSettings(), buildAppearance(), buildRecording() };
    if (QWidget* phone = buildPhoneCalls())
        blocks.append(phone);
    m_body->setBlocks(blocks);
}

QWidget* AppPreferencePage::buildNoteSettings()
{
    const SettingsProvider* settings = SettingsProvider::find();
    // Each link of this chain may be missing: the provider, its settings, their data or the
    // tag_enabled value. A gap at any of them gives false, so the row reads Off.
    const bool tagsOn = settings && settings->settings() && settings->settings()->data
        && settings->settings()->data->tag_enabled.value_or(false);
    const QPointer<AppPreferencePage> self(this);
    // Turns a SettingsMixin member into a tap handler that holds the page weakly and tests it when
    // tapped. The tag is kept as a bare pointer, so it must be a string literal or otherwise
    // outlive the card.
    const auto run = [self](QCoro::Task<void> (SettingsMixin::*action)(), const char* tag) {
        return [self, action, tag] {
            if (self)
                spawn((self->*action)(), QString::fromLatin1(tag));
        };
    };
    m_noteCard = new SpCard(QList<SpCardItem> {
        { .title = wTr(Msg::settingsSync), .onTap = run(&SettingsMixin::handleSync, "AppPreferencePage.sync") },
        { .title = wTr(Msg::settingsHashtags),
            .trailing = wTr(tagsOn ? Msg::commonOn : Msg::commonOff),
            .showArrow = true,
            .onTap = run(&SettingsMixin::handleTapHashTag, "AppPreferencePage.hashtags") },
        { .title = wTr(Msg::pageHomeFolders),
            .onTap = run(&SettingsMixin::handleTapFolder, "AppPreferencePage.folders") },
        { .title = wTr(Msg::settingsClearHistory),
            .onTap =
                [self] {
                    if (self)
                        spawn(self->handleClear(), QStringLiteral("AppPreferencePage.clear"));
                } },
    });
    m_noteCard->setObjectName(QStringLiteral("NoteSettingsCard"));
    return new SettingsSection(wTr(Msg::pageSettingsNoteSettings), m_noteCard);
}

QWidget* AppPreferencePage::buildAppearance()
{
    const QPointer<AppPreferencePage> self(this);
    QString themeName;
    try {
        themeName = getThemeDisplayName();
    } catch (const std::exception&) {
        // No theme switcher mounted (a page built alone): the row names no mode.
    }
    // Without a locale the language row keeps its arrow and its tap, but its trailing text is
    // empty.
    const std::optional<WLocale> locale = WI18n::instance().locale();
    m_appearanceCard = new SpCard(QList<SpCardItem> {
        { .title = wTr(Msg::commonThemeTheme),
            .trailing = themeName,
            .showArrow = true,
            .onTap =
                [self] {
                    if (self)
                        spawn(self->handleTapTheme(), QStringLiteral("AppPreferencePage.theme"));
                } },
        { .title = wTr(Msg::languageLanguage),
            .trailing = locale ? WLocaleExtension::displayName(*locale) : QString(),
            .showArrow = true,
            .onTap =
                [self] {
                    if (self)
                        spawn(self->handleTapLanguage(), QStringLiteral("AppPreferencePage.language"));
                } },
    });
    m_appearanceCard->setObjectName(QStringLiteral("AppearanceCard"));
    return new SettingsSection(wTr(Msg::pageSettingsAppearanceAndLanguage), m_appearanceCard);
}

QWidget* AppPreferencePage::buildRecording()
{
    const QPointer<AppPreferencePage> self(this);
    // The value is read from storage at build time, with a missing key counting as off. This is
    // why toggleBackup has to finish its write before it calls rebuild.
    WSettingsItemData data {
        .id = kBackupKey,
        .title = wTr(Msg::sheetRecordSettingsBackupTitle),
        .color = SpCard::resolveLook().card,
        .description = wTr(Msg::sheetRecordSettingsBackupDesc),
        .height = 76,
        .value = WStorageUtils::getBool(kBackupKey).value_or(false),
        .isToggle = true,
    };
    m_backupRow = new WSettingsItem(std::move(data), [self] {
        if (self)
            self->toggleBackup();
    });
    m_backupRow->setObjectName(QStringLiteral("BackupRow"));
    return new SettingsSection(wTr(Msg::pageSettingsRecordingSettings), m_backupRow);
}

QWidget* AppPreferencePage::buildPhoneCalls()
{
    const PhoneCallProvider* phone = PhoneCallProvider::find();
    // Null tells rebuild to leave the section out altogether, heading included. It also leaves the
    // two phone row pointers at the null rebuild gave them.
    if (!phone || !phone->phoneCall())
        return nullptr;
    const WColor card = SpCard::resolveLook().card;
    WTextStyle descriptionStyle = myTextTheme().mainbodySmall;
    descriptionStyle.color = myColorTheme().text.withOpacity(0.4);
    // The order matters below: the row pointers are picked by position, while the tap handler
    // tells the rows apart by id. A new row placed in front would shift both pointers.
    const QList<WSettingsItemData> rows {
        {
            .id = QStringLiteral("announcement"),
            .title = wTr(Msg::pageSettingsPhoneCallTitle),
            .color = card,
            .description = wTr(Msg::pageSettingsPhoneCallDescription),
            .descriptionStyle = descriptionStyle,
            .height = 76,
            .value = phone->isAnnouncementOn(),
            .isToggle = true,
        },
        {
            .id = QStringLiteral("phone_call_unbind"),
            .title = wTr(Msg::pageSettingsPhoneCallUnbind),
            .color = card,
            .showTrailingIcon = false,
        },
    };
    const QPointer<AppPreferencePage> self(this);
    // One handler serves both rows. The ids compared here must match those in the list above; an
    // id not named here does nothing.
    auto* section = new WSettingsSection(rows, [self](const QString& id) {
        if (!self)
            return;
        // The two actions differ in what they need: toggling works on the provider alone, while
        // unbinding takes the page as the context of its confirm dialog.
        if (id == QLatin1String("announcement"))
            spawn(toggleAnnouncement(), QStringLiteral("AppPreferencePage.announcement"));
        else if (id == QLatin1String("phone_call_unbind"))
            spawn(unbindPhoneNumber(self), QStringLiteral("AppPreferencePage.unbind"));
    });
    section->setObjectName(QStringLiteral("PhoneCallRows"));
    // QList::value gives null for an index out of range, where operator[] would need the row to
    // exist.
    m_announcementRow = section->rows().value(0);
    m_unbindRow = section->rows().value(1);
    return new SettingsSection(wTr(Msg::pageSettingsPhoneCall), section);
}

// Static and without the page, so closing the page during the call does not pull anything from
// under it. The provider is looked up at the tap; without one, nothing starts and no indicator
// appears.
QCoro::Task<void> AppPreferencePage::toggleAnnouncement()
{
    PhoneCallProvider* phone = PhoneCallProvider::find();
    if (!phone)
        co_return;
    const QPointer<PhoneCallProvider> holder(phone);
    // One token is shared by the request and the indicator's cancel callback, so cancelling there
    // reaches the same token that phoneToggle handed to the provider.
    const WCancelTokenPtr token = WCancelToken::create();
    try {
        // The store's change redraws the switch; a failure leaves the page as the store left it.
        QCoro::Task<void> toggling = WLoadingUtils::showAsyncLoadingWithDelay(
            [holder, token](WAsyncLoadingContextPtr) { return phoneToggle(holder, token); },
            [token] { token->cancel(); });
        co_await toggling;
    } catch (...) {
        // Whatever was thrown is converted to a message and stops here, so spawn sees a task that
        // ended normally.
        WLoadingUtils::showToast(WException::from(std::current_exception()).message);
    }
}

// Asks first, then follows the pattern of toggleAnnouncement with phoneUnbind. The page is used
// for the dialog only, so a confirmed unbinding carries on even if the page closes afterwards.
QCoro::Task<void> AppPreferencePage::unbindPhoneNumber(QPointer<AppPreferencePage> page)
{
    WConfirmDialogOptions options;
    options.title = wTr(Msg::pageSettingsPhoneCallUnbind);
    QCoro::Task<bool> asking = WPageUtils::showCenterConfirmDialog(page, std::move(options));
    if (!co_await asking)
        co_return;
    // Looked up after the dialog, not before, since the provider may go away while the question is
    // open.
    const QPointer<PhoneCallProvider> holder(PhoneCallProvider::find());
    if (!holder)
        co_return;
    const WCancelTokenPtr token = WCancelToken::create();
    try {
        QCoro::Task<void> unbinding = WLoadingUtils::showAsyncLoadingWithDelay(
            [holder, token](WAsyncLoadingContextPtr) { return phoneUnbind(holder, token); },
            [token] { token->cancel(); });
        co_await unbinding;
    } catch (...) {
        WLoadingUtils::showToast(WException::from(std::current_exception()).message);
    }
}

void AppPreferencePage::toggleBackup()
{
    // The new value comes from storage, not from the row. With nothing stored the flag counts as
    // false, so a first tap writes true and a tap after that write gives false.
    const bool next = !WStorageUtils::getBool(kBackupKey).value_or(false);
    const QPointer<AppPreferencePage> self(this);
    // The lambda captures nothing and takes its values as parameters, which are copied into the
    // coroutine. Captures would live in the lambda object, which is gone at the end of this
    // statement while the coroutine may still be waiting.
    spawn(
        [](QPointer<AppPreferencePage> self, bool next) -> QCoro::Task<void> {
            // Awaited before rebuild because buildRecording reads the flag back; rebuilding
            // earlier could show the old position. The page may close during the wait, hence the
            // test that follows.
            co_await WStorageUtils::putBool(kBackupKey, next);
            if (self)
                self->rebuild();
        }(self, next),
        QStringLiteral("AppPreferencePage.backup"));
}
