/*
 * Fills the account page with cards and builds them anew when the current user changes. The
 * constructor sets up the lasting frame and body, then rebuild() reads the user provider and the
 * local storage, creates fresh cards and hands them to the body as one list. Row taps start
 * coroutines inherited from SettingsMixin through spawn. The closures hold the page by QPointer,
 * because a tap or a finished task may arrive after the page is destroyed.
 */
#include "account/settings/my_account_page.h"

#include "account/settings/settings_page_body.h"
#include "account/settings/sp_card.h"
#include "data/catalog/app_message_keys.h"
#include "kit/async/spawn.h"
#include "kit/store/w_storage_utils.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/user/w_user_provider.h"
#include "kit/w_i18n.h"
#include "shell/layout/page_layout.h"
#include "ui_kit/widgets/w_text.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr double kHintGap = 6;
constexpr double kHintInset = 16;

} // namespace

MyAccountPage::MyAccountPage(QWidget* parent)
    : QWidget(parent)
    , SettingsMixin(this)
{
    setObjectName(QStringLiteral("MyAccountPage"));
    // Has to exist before the rebuild() at the end of the constructor, which passes its blocks to
    // m_body.
    m_body = new SettingsPageBody;
    m_frame = new PageLayout({ .titleKey = Msg::pageSettingsMyAccount, .body = m_body });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    if (WUserProvider* users = WUserProvider::find())
        connect(users, &WUserProvider::changed, this, &MyAccountPage::rebuild);
    rebuild();
}

// An explicit channel decides first: "skip" is a guest, while "google" is not, even if
// isSkipLoginUser() holds. That flag counts only when the channel is unset or empty. Without a
// provider or a user the answer is false, so no binding card appears.
bool MyAccountPage::isGuest()
{
    const WUserProvider* users = WUserProvider::find();
    if (!users || !users->user())
        return false;
    const QString channel = users->user()->channel.value_or(QString());
    return channel == QLatin1String("skip") || (channel.isEmpty() && users->isSkipLoginUser());
}

void MyAccountPage::rebuild()
{
    const QPointer<MyAccountPage> self(this);
    // Turns a mixin action into a tap handler. The returned closure copies the QPointer, the
    // member pointer and the tag, so it outlives this call and does nothing once the page is gone.
    const auto run = [self](QCoro::Task<void> (SettingsMixin::*action)(), const char* tag) {
        return [self, action, tag] {
            if (self)
                spawn((self->*action)(), QString::fromLatin1(tag));
        };
    };
    QList<QWidget*> blocks;

    // Cleared first, so that bindCard() gives null after a guest has become a bound user.
    m_bindCard = nullptr;
    if (isGuest()) {
        m_bindCard = new SpCard(QList<SpCardItem> {
            { .title = wTr(Msg::settingsBindYourAccount),
                .subtitle = wTr(Msg::settingsBindYourAccountDescription),
                .onTap = run(&SettingsMixin::handleBindAccount, "MyAccountPage.bind") },
        });
        m_bindCard->setObjectName(QStringLiteral("BindCard"));
        blocks.append(m_bindCard);
    }

    const WUserProvider* users = WUserProvider::find();
    QList<SpCardItem> info;
    info.append({ .title = wTr(Msg::settingsUserId),
        .trailing = users ? users->displayId() : QString(),
        .onTap = run(&SettingsMixin::handleTapUserId, "MyAccountPage.userId") });
    // Trimmed before the test: an address of blanks only gives no e-mail row.
    const QString email = users ? users->email().value_or(QString()).trimmed() : QString();
    if (!email.isEmpty())
        info.append({ .title = wTr(Msg::settingsLoginEmail),
            .trailing = email,
            .onTap = run(&SettingsMixin::handleTapEmailAddress, "MyAccountPage.email") });
    info.append({ .title = wTr(Msg::settingsLoggedInWith),
        .trailing = users && users->user() ? users->displayLoginChannel() : QString() });
    // Read from the local storage key "email", not from the user's account address above; the two
    // can differ.
    const bool subscribed = !WStorageUtils::getString(QStringLiteral("email")).value_or(QString()).trimmed().isEmpty();
    info.append({ .title = wTr(Msg::settingsSubscribeForUpdates),
        .trailing
        = subscribed ? std::optional<SpCardContent>(wTr(Msg::settingsSubscribeForUpdatesSubscribed)) : std::nullopt,
        .onTap = [self] {
            if (!self)
                return;
            // The page travels as a parameter, not a capture: parameters are copied into the
            // coroutine frame, while captures would die with the lambda object at the first
            // suspension.
            spawn(
                [](QPointer<MyAccountPage> page) -> QCoro::Task<void> {
                    QCoro::Task<void> subscribing = page->handleSubscribeForUpdate();
                    // The page may be destroyed while this waits, hence the second check before
                    // rebuild().
                    co_await subscribing;
                    // The row's trailing text follows the stored address.
                    if (page)
                        page->rebuild();
                }(self),
                QStringLiteral("MyAccountPage.subscribe"));
        } });
    m_infoCard = new SpCard(info);
    m_infoCard->setObjectName(QStringLiteral("AccountInfoCard"));
    blocks.append(m_infoCard);

    auto* actions = new QWidget;
    actions->setObjectName(QStringLiteral("AccountActions"));
    auto* column = new QVBoxLayout(actions);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(std::lround(kHintGap * 1.0_h)));
    m_actionCard = new SpCard(QList<SpCardItem> {
        { .title = wTr(Msg::settingsLogout), .onTap = run(&SettingsMixin::handleLogout, "MyAccountPage.logout") },
        { .title = wTr(Msg::settingsDeleteAccount),
            .onTap = run(&SettingsMixin::handleDeleteAccount, "MyAccountPage.delete"),
            .isDestructive = true },
    });
    m_actionCard->setObjectName(QStringLiteral("AccountActionCard"));
    column->addWidget(m_actionCard);
    m_deleteHint = new WText(wTr(Msg::pageSettingsDeleteAccountHint),
        { .style = myTextTheme().mainbodySmall.copyWith({ .color = myColorTheme().text.withOpacity(0.4) }) });
    m_deleteHint->setObjectName(QStringLiteral("DeleteAccountHint"));
    // Indents the hint alone; the action card above keeps the column's full width.
    auto* inset = new QHBoxLayout;
    const int side = int(std::lround(kHintInset * 1.0_w));
    inset->setContentsMargins(side, 0, side, 0);
    inset->addWidget(m_deleteHint);
    column->addLayout(inset);
    blocks.append(actions);

    m_body->setBlocks(blocks);
}
