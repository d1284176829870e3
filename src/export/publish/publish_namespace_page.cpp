/*
 * Lets the user claim a slug and creates the publishing profile with it. The button and the Return
 * key both lead to submit(), which checks the text with checkSlug, passes it through nsCreate to
 * the provider under a loading overlay and closes the page on success. A bad slug or a failed
 * request shows a message and leaves the page open for another try. The colours are resolved once,
 * when the page is built. As the page can be destroyed while the request is pending, submit()
 * reaches it through a guarded pointer after the await.
 */
#include "export/publish/publish_namespace_page.h"

#include "data/catalog/app_message_keys.h"
#include "data/config/config_provider_extension.h"
#include "export/publish/publish_profile_provider.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_app_utils.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "shell/layout/page_layout.h"
#include "shell/navigation/mac_desktop_sub_page_host.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/widgets/w_text.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QUrl>

#include <cmath>

namespace {

int nsPx(double value)
{
    return int(std::lround(value));
}

// This width and the badge size are unscaled; they are multiplied by the screen's width scale
// where they are used.
constexpr double kNsColumnWidth = 420;
constexpr double kNsBadge = 72;

QString nsColorName(const WColor& color)
{
    // The form with alpha comes out as #AARRGGBB, so black at 60 % becomes #99000000. The default
    // form would drop the alpha and show the faded texts at full strength.
    return color.toQColor().name(QColor::HexArgb);
}

// The round badge with the space's icon.
QWidget* nsBadge()
{
    const WColorTheme& colors = myColorTheme();
    auto* icon = new WSvgPicture({ .path = wAssetPath(QStringLiteral("svgs/common/lasso.badge.sparkles.svg")),
        .width = 34_w,
        .height = 34_w,
        .color = colors.primary });
    // A radius far above half the badge's size makes it a circle at any scale.
    auto* badge = new WContainer({ .child = icon,
        .size = kNsBadge * WScreenUtil::instance().scaleWidth(),
        .radius = 9999,
        .color = colors.primary.withOpacity(0.12),
        .center = true });
    badge->setObjectName(QStringLiteral("badge"));
    return badge;
}

// Plain function: the task must not live in a lambda's captures.
QCoro::Task<void> nsCreate(QPointer<PublishProfileProvider> holder, QString slug, WCancelTokenPtr token)
{
    // The provider may be gone before the task runs. The exception reaches the catch in submit(),
    // which shows its message.
    if (!holder)
        throw WException(QStringLiteral("error"), wTr(Msg::messageTmpError));
    const PublishProfileProvider::Json data { { "slug", slug.toStdString() } };
    QCoro::Task<void> creating = holder->create(data, std::move(token));
    co_await creating;
}

} // namespace

// Takes the colours from the theme in force at the time of the call; the result is a plain value
// that does not follow later theme changes.
PublishNamespacePage::Look PublishNamespacePage::resolveLook()
{
    const WColorTheme& colors = myColorTheme();
    return { .background = isLightMode() ? colors.background : colors.sheet,
        .explanation = colors.text.withOpacity(0.4),
        .hint = colors.text.withOpacity(0.4),
        .footer = colors.text.withOpacity(0.6) };
}

// Only the site comes from the configured template. The path piece is fixed here, so a change to
// the template's path does not show in the label.
QString PublishNamespacePage::siteLabel()
{
    // The site the profile link is made under, so the label reads as the address being claimed.
    return PublishProfileProvider::siteOf(QUrl(ConfigProviderExtension::inForce().publishProfileShareLinkTemplate()))
        + QStringLiteral("/p/ ");
}

QString PublishNamespacePage::checkSlug(const QString& typed)
{
    // Trimming comes before the length check, so "  ab " counts as two characters and is refused
    // as too short.
    const QString slug = typed.trimmed();
    if (slug.size() < kMinSlugLength)
        throw WException(QStringLiteral("error"), wTr(Msg::pagePublishNamespaceAtLeastThreeCharactersRequired));
    // The length was checked first, so "a!" is reported as too short and "ab!" as invalid. Blanks
    // inside the text fail here too, and capitals pass and are sent as typed. The pattern is
    // static so that it is built only once.
    static const QRegularExpression pattern(QStringLiteral("^[a-zA-Z0-9-]+$"));
    if (!pattern.match(slug).hasMatch())
        throw WException(QStringLiteral("error"), wTr(Msg::pagePublishNamespaceInvalidSlug));
    return slug;
}

PublishNamespacePage::PublishNamespacePage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PublishNamespacePage"));
    const Look look = resolveLook();
    const WColorTheme& colors = myColorTheme();
    const WTextTheme& texts = myTextTheme();
    QPointer<PublishNamespacePage> self(this);

    auto* heading = new WText(wTr(Msg::pagePublishNamespaceClaimYourSpace),
        { .style = texts.headingMedium.copyWith({ .fontSize = 26_sp, .color = colors.text }),
            .textAlign = WTextAlign::center });
    heading->setObjectName(QStringLiteral("heading"));
    auto* explanation = new WText(wTr(Msg::pagePublishNamespaceTurnYourNotesIntoABlogPodcastOrPresentation),
        { .style = texts.mainbodyMedium.copyWith({ .color = look.explanation }), .textAlign = WTextAlign::center });
    explanation->setObjectName(QStringLiteral("explanation"));

    // The slug field: the address being claimed, then the input.
    m_label = new QLabel(siteLabel());
    m_label->setObjectName(QStringLiteral("siteLabel"));
    m_label->setFont(texts.mainbodyLarge.toFont());
    m_label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(nsColorName(colors.text)));
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("slugField"));
    // The upper limit is kept by the field itself; checkSlug tests only the lower one and the
    // characters.
    m_field->setMaxLength(kMaxSlugLength);
    m_field->setPlaceholderText(QStringLiteral("your name"));
    m_field->setFont(texts.mainbodyLarge.toFont());
    m_field->setFrame(false);
    // The text and placeholder colours come from the palette, as the style sheet below sets only
    // background and border. The transparent base lets the colour of the surrounding box show
    // through.
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::PlaceholderText, look.hint.toQColor());
    palette.setColor(QPalette::Text, colors.text.toQColor());
    palette.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(palette);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    connect(m_field, &QLineEdit::returnPressed, this, [self] {
        if (self)
            spawn(self->submit(), QStringLiteral("PublishNamespacePage.submit"));
    });
    auto* fieldRow = new QWidget;
    auto* fieldLine = new QHBoxLayout(fieldRow);
    fieldLine->setContentsMargins(0, 0, 0, 0);
    // With no spacing, the label's own trailing blank is the only gap, so label and input read as
    // one address.
    fieldLine->setSpacing(0);
    fieldLine->addWidget(m_label);
    fieldLine->addWidget(m_field, 1);
    auto* fieldBox = new WContainer({ .child = fieldRow,
        .height = 48_h,
        .radius = 12_r,
        .color = colors.neutral1.withOpacity(0.05),
        .borderWidth = 1,
        .borderColor = colors.divider,
        .padding = QMarginsF(14_w, 0, 14_w, 0) });
    fieldBox->setObjectName(QStringLiteral("slugBox"));

    auto* note = new WText(wTr(Msg::pagePublishNamespaceSpaceNameCannotBeChanged),
        { .style = texts.mainbodySmall.copyWith({ .fontSize = 12_sp, .color = look.explanation }),
            .textAlign = WTextAlign::center });
    note->setObjectName(QStringLiteral("note"));

    m_button = new TCTAButton({ .type = TCTAButtonTypes::gradient,
        .child = new WText(wTr(Msg::pagePublishNamespaceGetStarted), { .textAlign = WTextAlign::center }),
        .onTap =
            [self] {
                if (self)
                    spawn(self->submit(), QStringLiteral("PublishNamespacePage.submit"));
            },
        .height = 48_h });
    m_button->setObjectName(QStringLiteral("getStarted"));

    // The label shows rich text, so the translations are escaped; otherwise a "<" or "&" in one
    // would be read as markup. All three values go into a single arg() call, which does not
    // replace a "%2" that happens to stand inside a translation.
    m_footer = new QLabel(QStringLiteral("%1 <a href=\"terms\" style=\"color:%2; text-decoration:underline\">%3</a>")
                              .arg(wTr(Msg::loginFooterP1).toHtmlEscaped(), nsColorName(look.footer),
                                  wTr(Msg::commonTermsOfService).toHtmlEscaped()));
    m_footer->setObjectName(QStringLiteral("footer"));
    m_footer->setTextFormat(Qt::RichText);
    m_footer->setAlignment(Qt::AlignCenter);
    m_footer->setFont(texts.mainbodySmall.toFont());
    m_footer->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(nsColorName(look.footer)));
    m_footer->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // The label does not open links itself but reports them here. The href only makes the words
    // clickable; its value is ignored.
    connect(m_footer, &QLabel::linkActivated, this, [](const QString&) {
        spawn(WAppUtils::instance().tapLink(WAppLink::term), QStringLiteral("PublishNamespacePage.terms"));
    });

    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("column"));
    // On a wide window the column stops growing at this width and stays centred in the body.
    column->setMaximumWidth(nsPx(kNsColumnWidth * WScreenUtil::instance().scaleWidth()));
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, nsPx(40_h), 0, nsPx(24_h));
    stack->setSpacing(0);
    stack->addWidget(nsBadge(), 0, Qt::AlignHCenter);
    stack->addSpacing(nsPx(20_h));
    stack->addWidget(heading);
    stack->addSpacing(nsPx(10_h));
    stack->addWidget(explanation);
    stack->addSpacing(nsPx(28_h));
    stack->addWidget(fieldBox);
    stack->addSpacing(nsPx(10_h));
    stack->addWidget(note);
    // The stretch takes up the spare height and pushes the button and the footer to the bottom.
    stack->addStretch(1);
    stack->addWidget(m_button);
    stack->addSpacing(nsPx(12_h));
    stack->addWidget(m_footer);

    auto* body = new QWidget;
    auto* centre = new QHBoxLayout(body);
    centre->setContentsMargins(nsPx(16_w), 0, nsPx(16_w), 0);
    centre->addWidget(column, 1, Qt::AlignHCenter);

    m_frame = new PageLayout({ .backgroundColor = look.background, .body = body });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
}

QCoro::Task<void> PublishNamespacePage::submit()
{
    // Return and the button can both fire while a request is pending; the flag lets only the first
    // through.
    if (m_submitting)
        co_return;
    QPointer<PublishNamespacePage> self(this);
    QString slug;
    try {
        // Checked before the flag is set, so a refused slug leaves nothing to undo.
        slug = checkSlug(m_field->text());
    } catch (const WException& error) {
        WLoadingUtils::showToast(error.message);
        co_return;
    }
    PublishProfileProvider* provider = PublishProfileProvider::find();
    if (!provider)
        co_return;
    const QPointer<PublishProfileProvider> holder(provider);
    // Every path after the await must clear this flag while the page exists, or later tries would
    // end at the check at the top.
    m_submitting = true;
    const WCancelTokenPtr token = WCancelToken::create();
    try {
        // The lambdas hold copies of the slug, the token and the guarded provider pointer, so the
        // request does not depend on the page. Cancelling the overlay cancels the same token.
        QCoro::Task<void> creating = WLoadingUtils::showAsyncLoading(
            [holder, slug, token](WAsyncLoadingContextPtr) { return nsCreate(holder, slug, token); }, std::nullopt,
            std::nullopt, [token] { token->cancel(); });
        co_await creating;
    } catch (...) {
        // Cleared so that the user can try again. The message is shown even if the page is gone.
        if (self)
            self->m_submitting = false;
        WLoadingUtils::showToast(WException::from(std::current_exception()).message);
        co_return;
    }
    // If the page was destroyed while the request ran, there is nothing left to close.
    if (!self)
        co_return;
    self->m_submitting = false;
    self->close(true);
}

void PublishNamespacePage::close(bool created)
{
    // A missing value, rather than false, tells the opener that no profile was created.
    const std::optional<QVariant> result = created ? std::optional(QVariant(true)) : std::nullopt;
    // A page embedded as a sub page is popped by the scope around it; without such a scope it is
    // popped through the navigator. Both get the same result.
    if (MacEmbeddedSubPageScope* scope = MacEmbeddedSubPageScope::maybeOf(this))
        scope->pop(result);
    else
        WNavigatorUtils::safePop(this, result);
}
