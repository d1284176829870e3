/*
 * Builds the sign-in page and routes each way of signing in. The constructor resolves the colours
 * and sizes, reads the last used channel and then lays everything out in build(), which depends on
 * both. Apple and Google taps run process-wide functions installed through the static setters, the
 * e-mail button opens an EmailLoginSheet, and skipping goes straight to handleLogin(). Identities
 * from the first three meet in platformSignInOnSuccess() together with a channel name. Callbacks
 * that may fire late hold the page by QPointer and do nothing once it is gone.
 */
#include "account/login/login_page.h"

#include "account/login/email_login_sheet.h"
#include "account/login/login_widgets.h"
#include "data/catalog/app_message_keys.h"
#include "kit/async/spawn.h"
#include "kit/config/w_config_provider.h"
#include "kit/kit_message_keys.h"
#include "kit/store/w_storage_utils.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_app_utils.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_i18n.h"
#include "kit/w_locale_utils.h"
#include "ui_kit/controls/w_button_legacy.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QTextDocument>

#include <cmath>

namespace {

int loginPx(double value)
{
    // Layouts take whole pixels; rounding to the nearest keeps scaled sizes closer than
    // truncation: 35.6 becomes 36, not 35.
    return int(std::lround(value));
}

// A function-local static is created on first use, so the setter works however early it is called.
// It is shared by all pages, is empty until set, and is returned by reference so that the setter
// can replace it.
LoginPage::SignInRoad& appleRoad()
{
    static LoginPage::SignInRoad road;
    return road;
}

LoginPage::SignInRoad& googleRoad()
{
    static LoginPage::SignInRoad road;
    return road;
}

// The height of a label's text wrapped at `width`: nested layouts of fixed width do not ask the
// label itself.
int wrappedHeight(const QLabel* label, int width)
{
    // The rectangle is 100000 high so that only the width limits the text and forces it to wrap.
    // Font, alignment and text are read from the label and must be set before this is called; the
    // extra 4 pixels leave a little room around the measured height.
    return QFontMetrics(label->font())
               .boundingRect(QRect(0, 0, width, 100000), int(Qt::TextWordWrap | label->alignment()), label->text())
               .height()
        + 4;
}

// A link text that never breaks across lines.
QString unbroken(const QString& text)
{
    // Escaping has to come first, or the "&" of each inserted entity would itself be escaped and
    // show as text. "Terms of Service" becomes "Terms&nbsp;of&nbsp;Service".
    return text.toHtmlEscaped().replace(QLatin1Char(' '), QStringLiteral("&nbsp;"));
}

QString loginCssColor(const WColor& color)
{
    // The eight-digit form keeps the alpha channel, which the faded link colour needs; the default
    // name would drop it.
    return color.toQColor().name(QColor::HexArgb);
}

QLabel* loginLabel(const QString& text, const WTextStyle& style, const WColor& color)
{
    auto* label = new QLabel(text);
    label->setFont(style.toFont());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color.toQColor());
    label->setPalette(palette);
    return label;
}

// Returns a fixed-size widget without a parent; the layout it is added to takes it over. With a
// tint the asset is painted in that one colour, without it in its own colours.
QWidget* loginPicture(const QString& resource, double width, double height, std::optional<WColor> tint = std::nullopt)
{
    auto* view = new QWidget;
    view->setFixedSize(loginPx(width), loginPx(height));
    // Paints through an event filter, so a plain QWidget will do and no widget subclass is needed.
    // It overrides a virtual but adds no signals or slots, which is why it can be a local class
    // without Q_OBJECT.
    class Painter : public QObject {
    public:
        Painter(QWidget* view, QString resource, std::optional<WColor> tint)
            : QObject(view)
            , m_resource(std::move(resource))
            , m_tint(tint)
        {
            view->installEventFilter(this);
        }
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) {
                auto* widget = static_cast<QWidget*>(watched);
                QPainter painter(widget);
                painter.setRenderHint(QPainter::Antialiasing);
                if (m_tint)
                    paintTintedLoginAsset(painter, m_resource, widget->rect(), *m_tint);
                else
                    paintLoginAsset(painter, m_resource, widget->rect());
                // Returning true stops the event here, so the widget's own paintEvent() does not
                // run after the picture is drawn. Other events pass on untouched.
                return true;
            }
            return false;
        }

    private:
        QString m_resource;
        std::optional<WColor> m_tint;
    };
    // No pointer is kept: the constructor attaches the object to the view, which owns it from then
    // on.
    new Painter(view, resource, tint);
    return view;
}

} // namespace

// Replaces the function for the whole process. Pages look it up on each tap, so one that is
// already open uses the new function from its next tap.
void LoginPage::setAppleSignIn(SignInRoad road)
{
    appleRoad() = std::move(road);
}
void LoginPage::setGoogleSignIn(SignInRoad road)
{
    googleRoad() = std::move(road);
}

// The mode comes in as a flag while the colours are read from the current theme, so the flag has
// to match that theme. The Apple button inverts the mode: black with white text on a light page,
// white with black text on a dark one.
LoginPage::Look LoginPage::resolveLook(bool light, bool japanese)
{
    const WColorTheme& colors = myColorTheme();
    Look look;
    look.columnWidth = 440_w;
    look.bannerWidth = 600_w;
    // Japanese gets the smaller headline, 28 instead of 36, within the same column width.
    look.headlineSize = japanese ? 28_sp : 36_sp;
    look.background = colors.background;
    look.appleFill = light ? WColors::black : WColors::white;
    look.appleText = light ? WColors::white : WColors::black;
    look.secondaryFill = light ? WColors::white : colors.neutral1.withOpacity(0.06);
    look.secondaryBorder = colors.neutral1.withOpacity(light ? 0.14 : 0.18);
    look.secondaryText = colors.text;
    look.divider = colors.neutral1.withOpacity(light ? 0.12 : 0.2);
    look.footerText = colors.text.withOpacity(0.5);
    look.hint = colors.text.withOpacity(0.6);
    return look;
}

LoginPage::LoginPage(QWidget* parent)
    : QWidget(parent)
    , m_look(resolveLook(isLightMode(), WLocaleUtils::instance().isJp()))
{
    setObjectName(QStringLiteral("LoginPage"));
    try {
        // Has to be read before build(), which decides from it whether the page gets a "last used"
        // row.
        m_lastLoginWith = WStorageUtils::getString(QStringLiteral("llw"));
    } catch (...) {
        // Preferences not started: no last channel.
    }
    // A plain QWidget does not fill itself; the Window colour shows only together with
    // setAutoFillBackground() below.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, m_look.background.toQColor());
    setPalette(palette);
    setAutoFillBackground(true);
    build();
    // The configuration this page's flow reads; fetched once per process, not awaited.
    if (WConfigProvider* config = WConfigProvider::find())
        spawn(config->initConfig(), QStringLiteral("LoginPage.initConfig"));
}

// Maps the stored channel name to its display text. The names have to match those the buttons pass
// on: "apple", "google", "email" and "skip". No stored value, or a name not listed here, gives an
// empty string, and build() then leaves the row out.
QString LoginPage::displayLastLoginWith() const
{
    const QString channel = m_lastLoginWith.value_or(QString());
    if (channel == QLatin1String("apple"))
        return wTr(Msg::commonPlatformApple);
    if (channel == QLatin1String("google"))
        return wTr(Msg::commonPlatformGoogle);
    if (channel == QLatin1String("skip"))
        return wTr(Msg::loginSkipLogin);
    if (channel == QLatin1String("email"))
        return wTr(Msg::commonPlatformEmail);
    return {};
}

QWidget* LoginPage::buildBadge()
{
    auto* badge = new QWidget;
    badge->setObjectName(QStringLiteral("badge"));
    auto* row = new QHBoxLayout(badge);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(loginPx(8_w));
    // Equal stretches before and after keep the pictures and the text together in the middle,
    // whatever the length of the translation.
    row->addStretch(1);
    row->addWidget(loginPicture(QStringLiteral(":/assets/svgs/common/1m_user_left.svg"), 16_w, 32_w));
    auto* text = loginLabel(wTr(Msg::pageLoginOneMUsersChoice),
        myTextTheme().mainbodyMedium.copyWith({ .fontWeight = 600 }), myColorTheme().text);
    text->setObjectName(QStringLiteral("badgeText"));
    row->addWidget(text);
    row->addWidget(loginPicture(QStringLiteral(":/assets/svgs/common/1m_user_right.svg"), 16_w, 32_w));
    row->addStretch(1);
    return badge;
}

QWidget* LoginPage::buildDivider()
{
    auto* divider = new QWidget;
    divider->setObjectName(QStringLiteral("divider"));
    auto* row = new QHBoxLayout(divider);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(loginPx(12_w));
    // Makes a new widget on each call, since one widget cannot stand at two places in a layout.
    // The line is a one-pixel-high widget filled with its Window colour.
    const auto line = [this] {
        auto* view = new QWidget;
        view->setFixedHeight(1);
        view->setAutoFillBackground(true);
        QPalette palette = view->palette();
        palette.setColor(QPalette::Window, m_look.divider.toQColor());
        view->setPalette(palette);
        return view;
    };
    // Both lines have stretch 1 and the text has none, so the text keeps its own width and the
    // lines share the rest equally.
    row->addWidget(line(), 1);
    auto* text = loginLabel(wTr(Msg::commonOr).toLower(), myTextTheme().mainbodySmall, m_look.hint);
    text->setObjectName(QStringLiteral("dividerText"));
    row->addWidget(text);
    row->addWidget(line(), 1);
    return divider;
}

void LoginPage::build()
{
    // Installed on the page itself, so widgets added to it become the page's children. The
    // stretches at the top and the bottom centre the content vertically when the window is taller
    // than it.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(loginPx(24_w), loginPx(24_h), loginPx(24_w), loginPx(24_h));
    outer->setSpacing(0);
    outer->addStretch(1);

    m_banner = new LoginBannerStrip({ wTr(Msg::pageLoginBannerAiNotesAndChat), wTr(Msg::pageLoginBannerSmartSummary),
        wTr(Msg::pageLoginBannerLiveTranscription), wTr(Msg::pageLoginBannerAudioOverview) });
    // The banner is wider than the column, 600 against 440 before rounding, so it sits in the
    // outer layout and not inside m_column.
    m_banner->setFixedWidth(loginPx(m_look.bannerWidth));
    outer->addWidget(m_banner, 0, Qt::AlignHCenter);
    outer->addSpacing(loginPx(36_h));

    m_column = new QWidget;
    m_column->setObjectName(QStringLiteral("column"));
    m_column->setFixedWidth(loginPx(m_look.columnWidth));
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    column->addWidget(buildBadge());
    column->addSpacing(loginPx(10_h));

    // A copy of the theme's style, so the changes below stay with this headline.
    WTextStyle headlineStyle = myTextTheme().headingLarge;
    headlineStyle.fontFamily = QStringLiteral("Merriweather");
    headlineStyle.fontFamilyFallback = { QStringLiteral("DejaVu Serif") };
    headlineStyle.fontWeight = 700;
    headlineStyle.fontSize = m_look.headlineSize;
    m_headline = loginLabel(wTr(Msg::pageLoginNeverTakeNotesAgain), headlineStyle, myColorTheme().text);
    m_headline->setObjectName(QStringLiteral("headline"));
    m_headline->setAlignment(Qt::AlignHCenter);
    m_headline->setWordWrap(true);
    // Comes after font, alignment and wrapping are set, because the measurement reads the label.
    // Without the minimum height a headline wrapping onto a second line could be cut off.
    m_headline->setMinimumHeight(wrappedHeight(m_headline, loginPx(m_look.columnWidth)));
    column->addWidget(m_headline);
    column->addSpacing(loginPx(18_h));

    auto* social = loginPicture(QStringLiteral(":/assets/images/social.png"), 172_w, 60_w);
    social->setObjectName(QStringLiteral("social"));
    column->addWidget(social, 0, Qt::AlignHCenter);
    column->addSpacing(loginPx(36_h));

    const QString lastUsed = displayLastLoginWith();
    // m_lastUsed and m_lastUsedLabel are assigned only in this branch, so code using them has to
    // allow for a page without the row.
    if (!lastUsed.isEmpty()) {
        m_lastUsed = new QWidget;
        m_lastUsed->setObjectName(QStringLiteral("lastUsed"));
        auto* row = new QHBoxLayout(m_lastUsed);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(loginPx(6_w));
        row->addStretch(1);
        auto* info = loginPicture(QStringLiteral(":/assets/svgs/common/login_info.svg"), 14_w, 14_w, m_look.hint);
        info->setObjectName(QStringLiteral("lastUsedIcon"));
        row->addWidget(info);
        m_lastUsedLabel
            = loginLabel(trNamedX(Msg::loginLastUsedWith, lastUsed), myTextTheme().mainbodySmall, m_look.hint);
        m_lastUsedLabel->setObjectName(QStringLiteral("lastUsedText"));
        row->addWidget(m_lastUsedLabel);
        row->addStretch(1);
        column->addWidget(m_lastUsed);
        column->addSpacing(loginPx(10_h));
    }

    const double buttonHeight = 50_h;
    // Copied into a local so that the icon painter can capture it by value; the painter stays with
    // the button long after build() has returned.
    const WColor appleText = m_look.appleText;
    m_apple = new LoginPillButton({
        .text = wTr(Msg::loginSignInWithApple),
        .paintIcon =
            [appleText](QPainter& painter, const QRectF& square) {
                // The vendor mark keeps its 25:31 aspect inside the square.
                const double width = square.height() * 25.0 / 31.0;
                // The mark is centred across the square and raised by one pixel. For a square 31
                // high with its top at 10 and its centre at x = 50, the width is 25 and the mark
                // starts at x = 37.5, y = 9.
                AppleLogoPainter(appleText).paint(
                    painter, QRectF(square.center().x() - width / 2, square.top() - 1, width, square.height()));
            },
        .fill = m_look.appleFill,
        .border = WColors::transparent,
        .textColor = m_look.appleText,
        .height = buttonHeight,
        .onTap =
            [this] {
                // Looked up on the tap, not when the page is built, so a function installed later
                // still counts. Calling a copy keeps it alive even if the setter replaces the
                // stored one during the call.
                const SignInRoad road = appleRoad();
                if (!road) {
                    WLoadingUtils::showToast(wTr(Msg::commonFailed));
                    return;
                }
                // The answer may arrive after the page has closed; the callback then drops it
                // instead of calling into a deleted page.
                QPointer<LoginPage> self(this);
                road(this, [self](WAuthData authData) {
                    if (self)
                        self->platformSignInOnSuccess(authData, QStringLiteral("apple"));
                });
            },
    });
    m_apple->setObjectName(QStringLiteral("apple"));
    column->addWidget(m_apple);
    column->addSpacing(loginPx(14_h));
    column->addWidget(buildDivider());
    column->addSpacing(loginPx(14_h));

    // Shared by the three smaller buttons. The outer lambda captures by reference and is used only
    // within build(), while the icon painter it creates copies its icon path and colour, because
    // the button keeps it. An empty icon path gives an empty painter, as for the skip button.
    const auto secondary = [&](const QString& name, const QString& text, QString icon, std::function<void()> onTap) {
        auto* button = new LoginPillButton({
            .text = text,
            .paintIcon = icon.isEmpty() ? std::function<void(QPainter&, const QRectF&)>()
                                        : [icon, color = m_look.secondaryText](QPainter& painter, const QRectF& square) {
                                              // Glyphs take the text colour of the mode; pictures keep theirs.
                                              if (icon.endsWith(QLatin1String(".svg")))
                                                  paintTintedLoginAsset(painter, icon, square, color);
                                              else
                                                  paintLoginAsset(painter, icon, square);
                                          },
            .fill = m_look.secondaryFill,
            .border = m_look.secondaryBorder,
            .textColor = m_look.secondaryText,
            .height = buttonHeight,
            .onTap = std::move(onTap),
        });
        button->setObjectName(name);
        return button;
    };
    auto* row = new QHBoxLayout;
    row->setSpacing(loginPx(10_w));
    // A PNG logo, so it keeps its own colours; the mail icon below is an SVG and takes the
    // button's text colour.
    m_google = secondary(
        QStringLiteral("google"), QStringLiteral("Google"), QStringLiteral(":/assets/images/google_logo.png"), [this] {
            const SignInRoad road = googleRoad();
            if (!road) {
                WLoadingUtils::showToast(wTr(Msg::loginSignInWithGoogleFailed));
                return;
            }
            QPointer<LoginPage> self(this);
            road(this, [self](WAuthData authData) {
                if (self)
                    self->platformSignInOnSuccess(authData, QStringLiteral("google"));
            });
        });
    m_email = secondary(QStringLiteral("email"), wTr(Msg::loginEmail),
        QStringLiteral(":/assets/svgs/common/login_mail.svg"), [this] { handleEmailLogin(); });
    // Needs no identity, so it bypasses platformSignInOnSuccess() and only names its channel. The
    // tap handler is a plain function, hence spawn for the coroutine.
    m_skip = secondary(QStringLiteral("skip"), wTr(Msg::loginSkipLogin), QString(),
        [this] { spawn(handleLogin(QStringLiteral("skip")), QStringLiteral("LoginPage.skip")); });
    // Equal stretch factors aim at equal widths: a 440-pixel column less two gaps of 10 leaves 140
    // for each button.
    row->addWidget(m_google, 1);
    row->addWidget(m_email, 1);
    row->addWidget(m_skip, 1);
    column->addLayout(row);
    column->addSpacing(loginPx(28_h));

    // The placeholders are the link's name, its colour and its text. The names "terms" and
    // "privacy" are no addresses; onFooterLink() tells the links apart by them.
    const QString link = QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration: underline;\">%3</a>");
    const QString linkColor = loginCssColor(myColorTheme().text.withOpacity(0.75));
    // The texts go in with a single arg() call, so a percent sign in a translation is not read as
    // a placeholder. Plain parts are escaped here, while the link texts are already escaped by
    // unbroken(). The last part joins the second link without a space.
    const QString html
        = QStringLiteral("%1 %2 %3 %4%5")
              .arg(wTr(Msg::loginFooterP1).toHtmlEscaped(),
                  link.arg(QStringLiteral("terms"), linkColor, unbroken(wTr(Msg::commonTermsOfService))),
                  wTr(Msg::loginFooterP2).toHtmlEscaped(),
                  link.arg(QStringLiteral("privacy"), linkColor, unbroken(wTr(Msg::commonPrivacyPolicy))),
                  wTr(Msg::loginFooterP3).toHtmlEscaped());
    m_footer = loginLabel(html, myTextTheme().mainbodySmall, m_look.footerText);
    m_footer->setObjectName(QStringLiteral("footer"));
    m_footer->setTextFormat(Qt::RichText);
    m_footer->setAlignment(Qt::AlignHCenter);
    m_footer->setWordWrap(true);
    m_footer->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // wrappedHeight() would measure the tags as visible text, so the footer is laid out as HTML in
    // a temporary document with the label's font and the column's width. Its height is rounded up,
    // so that a fraction of a pixel does not clip the last line.
    QTextDocument footerText;
    footerText.setDefaultFont(m_footer->font());
    footerText.setHtml(html);
    footerText.setTextWidth(loginPx(m_look.columnWidth));
    m_footer->setMinimumHeight(int(std::ceil(footerText.size().height())));
    connect(m_footer, &QLabel::linkActivated, this, &LoginPage::onFooterLink);
    column->addWidget(m_footer);

    outer->addWidget(m_column, 0, Qt::AlignHCenter);
    outer->addStretch(1);
}

void LoginPage::onFooterLink(const QString& link)
{
    // Matches the names set as link targets in build(); any other name is ignored.
    if (link == QLatin1String("terms"))
        spawn(WAppUtils::instance().tapLink(WAppLink::term), QStringLiteral("LoginPage.terms"));
    else if (link == QLatin1String("privacy"))
        handleTapPrivacy();
}

void LoginPage::handleTapPrivacy()
{
    spawn(WAppUtils::instance().tapLink(WAppLink::policy), QStringLiteral("LoginPage.privacy"));
}

void LoginPage::handleEmailLogin()
{
    // The sheet's callback is separate from the page's lifetime, so it checks that the page still
    // exists before passing the identity on as "email".
    QPointer<LoginPage> self(this);
    auto* sheet = new EmailLoginSheet([self](WAuthData authData) {
        if (self)
            self->platformSignInOnSuccess(authData, QStringLiteral("email"));
    });
    // The sheet is created without a parent and handed over here. The tap does not wait for it to
    // close; a successful sign-in reports through the callback above, not through this task.
    spawn(WNavigatorUtils::showModalBottomSheet(this, sheet), QStringLiteral("LoginPage.emailSheet"));
}
