/*
 * Provides the app's stock questions and notices: the save prompt, a one-button warning, and the
 * review and account-binding dialogs. The last two fill the ClosableDialog frame by appending a
 * column to its layout; their buttons pop the dialog with a string key, which standardShow hands
 * to the caller. WarningDialog lays out and paints its own card, and reports through `onConfirm`
 * instead of an answer.
 */
#include "ui_kit/dialogs/standard_dialogs.h"

#include "data/catalog/app_message_keys.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_core_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_page_utils.h"
#include "kit/w_i18n.h"
#include "kit/w_ui_language.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/controls/w_button_legacy.h"
#include "ui_kit/controls/w_image.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/widgets/w_flex.h"
#include "ui_kit/widgets/w_text.h"

#include <QBoxLayout>
#include <QPointer>

#include <cmath>

namespace {

// Layout margins and fixed widths are whole pixels, so a scaled 10.6 becomes 11.
int standardPx(double value)
{
    return int(std::lround(value));
}

// Made without a parent; the layout or container it is put into takes it over.
WText* standardCentred(const QString& text, const WTextStyle& style)
{
    return new WText(text, { .style = style, .textAlign = WTextAlign::center });
}

// A tap handler that closes the dialog holding the view set later into `self` with `answer`.
std::function<void()> standardAnswer(std::shared_ptr<QPointer<QWidget>> self, QString answer)
{
    // `self` is read at the tap, not when the handler is made, so it may still be empty here. It
    // holds a QPointer, which does not own the view, so the view and its handler do not keep each
    // other alive.
    return [self, answer] { WNavigatorUtils::safePop(*self, answer); };
}

// A text that closes the dialog it is in with `answer` when tapped.
WContainer* standardAnswerText(const QString& text, const WTextStyle& style, QMarginsF padding, const QString& answer)
{
    // The handler must be passed to the constructor of the very widget it needs, so it gets an
    // empty slot that is filled once the widget exists.
    auto self = std::make_shared<QPointer<QWidget>>();
    auto* box = new WContainer({ .child = wWithOpacity(standardCentred(text, style), 0.5),
        .onTap = standardAnswer(self, answer),
        .padding = padding });
    *self = box;
    return box;
}

// Uses the same late-filled slot as standardAnswerText, since the button's handler needs the
// button.
WContainer* standardCta(const QString& text, const QString& answer)
{
    auto self = std::make_shared<QPointer<QWidget>>();
    auto* button = new TCTAButton({ .type = TCTAButtonTypes::gradient,
        .child = new WText(text, { .textAlign = WTextAlign::center }),
        .onTap = standardAnswer(self, answer) });
    *self = button;
    return button;
}

// Turns the route's result into the answer key. No result and an invalid QVariant both become
// none, so callers have a single case for "closed without an answer".
QCoro::Task<std::optional<QString>> standardShow(QWidget* context, QWidget* dialog)
{
    QCoro::Task<std::optional<QVariant>> closed = WNavigatorUtils::showDialog(context, dialog);
    const std::optional<QVariant> answer = co_await closed;
    if (!answer || !answer->isValid())
        co_return std::nullopt;
    co_return answer->toString();
}

} // namespace

QCoro::Task<std::optional<bool>> askToSaveChanges(QWidget* context)
{
    std::vector<WActionOption> options(2);
    // The keys, not the labels, are compared below, because the labels change with the language.
    options[0].key = QStringLiteral("save");
    options[0].label = wTr(Msg::commonSaveAndExit);
    options[1].key = QStringLiteral("discard");
    options[1].label = wTr(Msg::commonExitWithoutSaving);
    QCoro::Task<std::optional<WActionOption>> asking
        = WPageUtils::showModalActionSheet(context, std::move(options), false, wTr(Msg::pageMarkdownEditorSaveChanges));
    const std::optional<WActionOption> choice = co_await std::move(asking);
    // A sheet closed without a choice, or an unexpected key, means stay: the editor neither saves
    // nor discards.
    if (!choice || (choice->key != QLatin1String("save") && choice->key != QLatin1String("discard")))
        co_return std::nullopt;
    // Only the two known keys get this far, so false here surely means "discard".
    co_return choice->key == QLatin1String("save");
}

WarningDialog::WarningDialog(
    const QString& message, std::optional<QString> buttonText, std::function<void()> onConfirm, QWidget* parent)
    : QWidget(parent)
{
    setFixedWidth(standardPx(310_w));
    const WColorTheme& colors = myColorTheme();
    auto* text
        = standardCentred(message, myTextTheme().mainbodyLarge.copyWith({ .fontSize = 14_sp }));
    m_button = new WButtonLegacy({
        .data = buttonText.value_or(wTr(Msg::commonContinue)),
        .onTap =
            [this, onConfirm = std::move(onConfirm)] {
                // The pop comes first and `onConfirm` waits for the frame callback, so what it
                // opens does not meet this dialog still on its way out.
                WNavigatorUtils::safePop(this);
                // The callback takes its own copy of `onConfirm`, because this closure belongs to
                // the button and may be destroyed with the dialog before it runs. An empty
                // function schedules nothing.
                if (onConfirm)
                    WCoreUtils::addPostFrameCallback([onConfirm](qint64) { onConfirm(); });
            },
        .radius = 999,
        .textStyle = myTextTheme().buttonLarge.copyWith({ .fontSize = 13_sp, .height = 1.0, .color = colors.neutral9 }),
        .width = 130_w,
        .height = 35_h,
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(standardPx(20_w), standardPx(32_h), standardPx(20_w), standardPx(16_h));
    layout->setSpacing(0);
    layout->addWidget(text);
    layout->addSpacing(16);
    layout->addWidget(m_button, 0, Qt::AlignHCenter);

    // Parented to the dialog but left out of the layout, so it takes no room from the message;
    // resizeEvent places it.
    m_close = new WContainer(
        {
            .child = new WIcon(QStringLiteral("xmark"), 16_w, colors.text.withOpacity(0.2)),
            .onTap = [this] { WNavigatorUtils::safePop(this); },
            .size = 24_w,
            .center = true,
        },
        this);
    m_close->setObjectName(QStringLiteral("close"));
}

void WarningDialog::resizeEvent(QResizeEvent*)
{
    // Both offsets use the width scale, so the cross stays equally far from the top and the right
    // edge. At a width of 310, a margin of 8 and a cross of 24, x is 310 - 8 - 24 = 278.
    m_close->move(width() - standardPx(8_w) - m_close->width(), standardPx(8_w));
    m_close->raise();
}

// The card's colour is looked up at each paint, while the text and icon colours were taken in the
// constructor.
void WarningDialog::paintEvent(QPaintEvent*)
{
    wPaintDialogCard(this, myColorTheme().neutral9, 12);
}

// The language is read at the call, and the constructor takes the style once.
WTextStyle ReviewDialog::titleStyle()
{
    const bool english = WUiLanguage::isX(QStringLiteral("en"));
    return myTextTheme().headingMedium.copyWith({ .fontSize = english ? 20_sp : 18_sp, .letterSpacing = -0.41 });
}

QString ReviewDialog::titleText()
{
    return wTr(Msg::dialogReviewEnjoyAppQuestionMask, { { QStringLiteral("app"), QStringLiteral("Ostrel") } });
}

// The empty `onClose` makes the frame's cross answer "close", so the dialog has three answers:
// "confirm", "later" and "close".
ReviewDialog::ReviewDialog(QWidget* parent)
    : ClosableDialog(nullptr, 311_w, {}, parent)
{
    const WColorTheme& colors = myColorTheme();
    QList<QWidget*> stars;
    // The stars are only a picture: they have no tap handler and no rating is taken.
    for (int i = 0; i < 5; ++i)
        stars.append(new WImage({ .source = QStringLiteral("svgs/common/review_star_fill.svg"),
            .width = 28_w,
            .height = 28_w,
            .color = colors.gold }));
    auto* starRow = WRow::center(stars, { .mainAxisSize = WMainAxisSize::min });
    const WTextStyle body = myTextTheme().medium.copyWith({ .fontSize = 14_sp });
    m_confirm = standardCta(wTr(Msg::dialogReviewSure), QStringLiteral("confirm"));
    m_later
        = standardAnswerText(wTr(Msg::dialogReviewLater), body.copyWith({ .color = colors.neutral1.withOpacity(0.5) }),
            QMarginsF(16_w, 0, 16_w, 0), QStringLiteral("later"));
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    column->addWidget(starRow, 0, Qt::AlignHCenter);
    column->addSpacing(standardPx(10_h));
    column->addWidget(standardCentred(titleText(), titleStyle()));
    column->addSpacing(standardPx(10_h));
    column->addWidget(
        standardCentred(wTr(Msg::dialogReviewDesc), body.copyWith({ .color = colors.neutral1.withOpacity(0.6) })));
    column->addSpacing(standardPx(20_h));
    column->addWidget(m_confirm);
    column->addSpacing(standardPx(8_h));
    column->addWidget(m_later, 0, Qt::AlignHCenter);
    // layout() returns a plain QLayout, which has no addLayout. The cast holds only while
    // ClosableDialog builds a QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->addLayout(column);
}

// This static hides QWidget::show() for the class, so a plain show() on a ReviewDialog does not
// compile without naming QWidget.
QCoro::Task<std::optional<QString>> ReviewDialog::show(QWidget* context)
{
    return standardShow(context, new ReviewDialog);
}

// Built like ReviewDialog, with "continue" in place of "confirm"; the cross again answers "close".
MigrationDialog::MigrationDialog(QWidget* parent)
    : ClosableDialog(nullptr, 295_w, {}, parent)
{
    const WTextTheme& text = myTextTheme();
    m_continue = standardCta(wTr(Msg::dialogMigrationButton), QStringLiteral("continue"));
    m_later = standardAnswerText(wTr(Msg::dialogReviewLater),
        text.medium.copyWith({ .fontSize = 14_sp, .color = myColorTheme().neutral1 }), QMarginsF(0, 8_h, 0, 8_h),
        QStringLiteral("later"));
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    column->addWidget(standardCentred(QStringLiteral("🔗"), WTextStyle().copyWith({ .fontSize = 40_sp })));
    column->addSpacing(standardPx(10_h));
    column->addWidget(standardCentred(wTr(Msg::settingsBindYourAccount), text.headingMedium));
    column->addSpacing(standardPx(10_h));
    column->addWidget(standardCentred(wTr(Msg::dialogMigrationDesc), wWithOpacity(text.mainbodyMedium, 0.6)));
    column->addSpacing(standardPx(20_h));
    column->addWidget(m_continue);
    // No spacer comes first: the vertical padding of `m_later` makes the gap, where ReviewDialog
    // pads its text sideways and adds a spacer.
    column->addWidget(m_later, 0, Qt::AlignHCenter);
    static_cast<QVBoxLayout*>(layout())->addLayout(column);
}

QCoro::Task<std::optional<QString>> MigrationDialog::show(QWidget* context)
{
    return standardShow(context, new MigrationDialog);
}
