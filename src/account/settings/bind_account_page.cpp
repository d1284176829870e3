/*
 * Shows an Apple and a Google row above a description with a mail link, and turns a finished
 * sign-in into a binding. A tap on a row runs its control's handleLogin; the control hands its
 * WAuthData to bind, which awaits handlePlatformSignIn and calls m_onSuccess if that returns true.
 * The description is HTML whose link is routed to onLink. The layout depends on BindAccountBody,
 * which sets the column's width and the description's height at each resize.
 */
#include "account/settings/bind_account_page.h"

#include "account/login/google_login.h"
#include "account/login/macos_apple_web_login.h"
#include "account/settings/sp_card.h"
#include "data/catalog/app_message_keys.h"
#include "kit/async/spawn.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_app_utils.h"
#include "kit/w_i18n.h"
#include "shell/layout/page_layout.h"
#include "ui_kit/controls/w_button_legacy.h"
#include "ui_kit/widgets/w_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Rounds to the nearest whole pixel, halves away from zero: a logo side of 18 at a pixel ratio of
// 1.25 gives 22.5, which becomes 23.
int bindPx(double value)
{
    return int(std::lround(value));
}

// The body's column: wide enough for the card, not stretched across a wide window.
constexpr double kMaxColumnWidth = 640;
constexpr double kBodyPadding = 16;
constexpr double kDescriptionGap = 12;

// The Google logo picture, scaled smoothly into the logo box.
class GoogleLogoView : public QLabel {
public:
    explicit GoogleLogoView(double side)
    {
        setObjectName(QStringLiteral("GoogleLogo"));
        // The picture is scaled in device pixels and then marked with the ratio. At ratio 2 a side
        // of 18 is scaled to 36 pixels and drawn 18 units wide; scaling to 18 would look blurred
        // there.
        const qreal ratio = devicePixelRatioF();
        QPixmap picture(QStringLiteral(":/assets/images/google_logo.png"));
        picture = picture.scaled(
            QSize(bindPx(side * ratio), bindPx(side * ratio)), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // Must follow the scaling. Without it the 36 pixels of the example would count as 36 units
        // and overflow the fixed 18 unit label.
        picture.setDevicePixelRatio(ratio);
        setPixmap(picture);
        setAlignment(Qt::AlignCenter);
        setFixedSize(bindPx(side), bindPx(side));
    }
};

// The body: one centred column as wide as the window allows up to its cap; the description's
// wrapped height is set for that width, which nested layouts do not ask the label for.
class BindAccountBody : public QWidget {
public:
    // Both widgets are only referred to here. They belong to the layout put on this body, and they
    // must live as long as it gets resize events.
    BindAccountBody(QWidget* column, QLabel* description)
        : m_column(column)
        , m_description(description)
    { }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        // Takes the padding off both sides, then applies the cap: a body 500 wide gives 500 - 32 =
        // 468, and one 1000 wide gives 640. The inner max keeps a body narrower than its padding
        // at 0, since a negative width is not valid.
        const int width = std::min(bindPx(kMaxColumnWidth), std::max(0, this->width() - 2 * bindPx(kBodyPadding)));
        m_column->setFixedWidth(width);
        // The height belongs to the width just set, so it is worked out again at each resize. A
        // fixed height kept from a wider window would cut off the extra lines.
        m_description->setFixedHeight(m_description->heightForWidth(width));
        QWidget::resizeEvent(event);
    }

private:
    QWidget* m_column;
    QLabel* m_description;
};

} // namespace

BindAccountPage::BindAccountPage(std::function<void()> onSuccess, QWidget* parent)
    : QWidget(parent)
    , SettingsMixin(this)
    , m_onSuccess(std::move(onSuccess))
{
    setObjectName(QStringLiteral("BindAccountPage"));
    const WColor text = myColorTheme().text;

    // Each row's title is its sign-in control; a click elsewhere on the row runs the same
    // control's sign-in, so the whole row is the button.
    auto* appleLogo = new WAppleLogo(kLogoBox * 0.9, text);
    // The second argument of bind is the provider name passed on to handlePlatformSignIn, so each
    // control has to be paired with its own name.
    m_apple = new MacosAppleWebLogin([this](const WAuthData& data) { bind(data, QStringLiteral("apple")); },
        rowTitle(appleLogo, QStringLiteral("Apple")));
    m_apple->setObjectName(QStringLiteral("AppleRow"));
    m_google = new GoogleLogin([this](const WAuthData& data) { bind(data, QStringLiteral("google")); },
        rowTitle(new GoogleLogoView(kLogoBox * 0.9), QStringLiteral("Gmail")));
    m_google->setObjectName(QStringLiteral("GoogleRow"));
    // The row taps hold the controls weakly and test them when tapped, so a tap that comes after a
    // control is gone starts nothing.
    const QPointer<MacosAppleWebLogin> apple(m_apple);
    const QPointer<GoogleLogin> google(m_google);
    m_card = new SpCard(QList<SpCardItem> {
        { .title = m_apple,
            .onTap =
                [apple] {
                    if (apple)
                        spawn(apple->state().handleLogin(), QStringLiteral("BindAccountPage.apple"));
                } },
        { .title = m_google,
            .onTap =
                [google] {
                    if (google)
                        spawn(google->state().handleLogin(), QStringLiteral("BindAccountPage.google"));
                } },
    });

    const WColor muted = text.withOpacity(0.5);
    // HexArgb keeps the alpha in the colour's name, as #AARRGGBB. The default form would drop it,
    // and the link would lose the half opacity that the palette gives the text around it.
    m_description = new QLabel(descriptionHtml(muted.toQColor().name(QColor::HexArgb)));
    m_description->setObjectName(QStringLiteral("BindAccountDescription"));
    m_description->setFont(myTextTheme().mainbodyMedium.toFont());
    QPalette palette = m_description->palette();
    palette.setColor(QPalette::WindowText, muted.toQColor());
    m_description->setPalette(palette);
    m_description->setTextFormat(Qt::RichText);
    m_description->setWordWrap(true);
    // Makes the link clickable without making the text selectable. The label does not open links
    // by itself by default, so a click arrives as linkActivated and onLink decides what happens.
    m_description->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    m_description->setContentsMargins(bindPx(4), 0, bindPx(4), 0);
    connect(m_description, &QLabel::linkActivated, this, &BindAccountPage::onLink);

    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("BindAccountColumn"));
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(bindPx(kDescriptionGap));
    stack->addWidget(m_card);
    stack->addWidget(m_description);

    auto* body = new BindAccountBody(column, m_description);
    auto* outer = new QVBoxLayout(body);
    outer->setContentsMargins(bindPx(kBodyPadding), bindPx(kBodyPadding), bindPx(kBodyPadding), bindPx(kBodyPadding));
    // Centres the column at the width BindAccountBody fixed for it. The stretch below takes the
    // spare height, which keeps the card and description at the top.
    outer->addWidget(column, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    m_frame = new PageLayout({ .titleKey = Msg::settingsBindYourAccount, .body = body });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
}

// Puts the logo in a fixed box before the name. A logo is 18 wide in a box of 20, and with the
// spacing of 10 the name starts at 30 whatever the picture's own shape.
QWidget* BindAccountPage::rowTitle(QWidget* logo, const QString& name)
{
    auto* title = new QWidget;
    auto* line = new QHBoxLayout(title);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(bindPx(10));
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("LogoBox"));
    box->setFixedSize(bindPx(kLogoBox), bindPx(kLogoBox));
    auto* centre = new QHBoxLayout(box);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(logo, 0, Qt::AlignCenter);
    line->addWidget(box, 0, Qt::AlignVCenter);
    auto* text = new WText(name,
        { .style = myTextTheme().mainbodyLarge.copyWith({ .color = myColorTheme().text }),
            .maxLines = 1,
            .softWrap = false });
    text->setObjectName(QStringLiteral("RowName"));
    line->addWidget(text, 1, Qt::AlignVCenter);
    return title;
}

QString BindAccountPage::descriptionHtml(const QString& linkColor)
{
    // No locale counts as English, so the full stop is then added as well.
    const std::optional<WLocale> locale = WI18n::instance().locale();
    const bool english = !locale || locale->languageCode == QLatin1String("en");
    // The five values are filled in by one arg call, so a percent sign and digit inside a
    // translation is not taken for a placeholder. The translations are escaped, so a "<" or "&" in
    // them shows as text, while linkColor goes into the markup as given.
    return QStringLiteral("%1<br><br>%2 <a href=\"mail\" style=\"color:%3; text-decoration:underline\">%4</a>%5")
        .arg(wTr(Msg::pageSettingsBindYourAccountDescription).toHtmlEscaped(),
            wTr(Msg::pageSettingsBindYourAccountDescription2).toHtmlEscaped(), linkColor,
            wTr(Msg::pageSettingsBindYourAccountDescription3).toHtmlEscaped(),
            english ? QStringLiteral(".") : QString());
}

void BindAccountPage::bind(const WAuthData& authData, const QString& provider)
{
    const QPointer<BindAccountPage> self(this);
    // The lambda has no captures; page pointer, data and provider are copied into the coroutine as
    // parameters. The caller's authData is a reference that may be gone before the sign-in
    // finishes.
    spawn(
        [](QPointer<BindAccountPage> self, WAuthData authData, QString provider) -> QCoro::Task<void> {
            if (!self)
                co_return;
            const bool bound = co_await self->handlePlatformSignIn(std::move(authData), std::move(provider));
            // The page may have closed during the wait, so it is tested again before its member is
            // read. An empty m_onSuccess is allowed and skipped.
            if (bound && self && self->m_onSuccess)
                self->m_onSuccess();
        }(self, authData, provider),
        QStringLiteral("BindAccountPage.bind"));
}

void BindAccountPage::onLink(const QString& link)
{
    // "mail" is the href written by descriptionHtml, a name rather than an address. The two must
    // stay the same, as any other link is ignored.
    if (link == QLatin1String("mail"))
        spawn(WAppUtils::instance().tapLink(WAppLink::email, wTr(Msg::pageSettingsBindYourAccountEmailSubject)),
            QStringLiteral("BindAccountPage.mail"));
}
