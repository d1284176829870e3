/*
 * Edits the profile's title and bio in a form filled from the provider when the sheet is built.
 * Each change of the bio is first cut to the limit and then measured by fitBio, which sets the
 * height of the box. Saving goes from save() through editorUpdate to the provider, under a loading
 * overlay that can cancel it. The profile is read again on saving, so the check for changes
 * compares with what is held then, not with what the form started from.
 */
#include "export/publish/publish_editor_sheet.h"

#include "data/catalog/app_message_keys.h"
#include "export/publish/publish_profile_provider.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/sheets/common_sheets.h"
#include "ui_kit/sheets/rename_sheet.h"
#include "ui_kit/widgets/w_text.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace {

int editorPx(double value)
{
    return int(std::lround(value));
}

// The padding of one side before scaling; fitBio counts it twice, for top and bottom.
constexpr double kEditorFieldPadding = 8;

QWidget* editorLabel(const QString& text, const QString& name)
{
    auto* label = new WText(text, { .style = myTextTheme().mainbodyLarge.copyWith({ .fontSize = 15_sp }) });
    label->setObjectName(name);
    return label;
}

// Plain function: the task must not live in a lambda's captures.
QCoro::Task<void> editorUpdate(
    QPointer<PublishProfileProvider> holder, QString title, QString bio, WCancelTokenPtr token)
{
    // The provider is held weakly and may be gone by the time the task runs. The exception ends in
    // the catch of save(), which shows its message.
    if (!holder)
        throw WException(QStringLiteral("error"), wTr(Msg::messageTmpError));
    // Both texts are sent even when only one was edited.
    const PublishProfileProvider::Json data { { "title", title.toStdString() }, { "description", bio.toStdString() } };
    QCoro::Task<void> updating = holder->update(data, std::move(token));
    co_await updating;
}

} // namespace

PublishEditorSheet::PublishEditorSheet(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PublishEditorSheet"));
    const PublishProfileProvider* provider = PublishProfileProvider::find();
    const std::optional<PublishProfileModel> profile = provider ? provider->profile() : std::nullopt;
    QPointer<PublishEditorSheet> self(this);

    m_title = new QLineEdit;
    m_title->setObjectName(QStringLiteral("titleField"));
    m_title->setMaxLength(kMaxTitleLength);
    m_title->setText(profile ? profile->title.value_or(QString()).left(kMaxTitleLength) : QString());
    m_title->setPlaceholderText(wTr(Msg::sheetPublishEditorPageTitleHint));
    m_title->setFont(myTextTheme().mainbodyMedium.toFont());
    m_title->setStyleSheet(TextEntrySheet::fieldStyle("QLineEdit"));
    m_title->setMinimumHeight(editorPx(44_h));

    m_bio = new QPlainTextEdit;
    m_bio->setObjectName(QStringLiteral("bioField"));
    // Filled before textChanged is connected, so the handler does not run for the initial text;
    // the fitBio call at the end of the constructor does the first sizing.
    m_bio->setPlainText(profile ? profile->description.value_or(QString()).left(kMaxBioLength) : QString());
    m_bio->setPlaceholderText(wTr(Msg::sheetPublishEditorBioHint));
    m_bio->setFont(myTextTheme().mainbodyMedium.toFont());
    m_bio->setStyleSheet(TextEntrySheet::fieldStyle("QPlainTextEdit"));
    // Tab moves the focus on instead of putting a tab character into the bio.
    m_bio->setTabChangesFocus(true);
    m_bio->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(m_bio, &QPlainTextEdit::textChanged, this, [this] {
        // The limit holds for pasted text too; no counter is shown.
        const QString text = m_bio->toPlainText();
        // The size counts UTF-16 units, so an emoji outside the basic plane uses up at least two
        // of the 500.
        if (text.size() > kMaxBioLength) {
            // Without the blocker, setPlainText would emit textChanged and enter this handler
            // again.
            QSignalBlocker block(m_bio);
            m_bio->setPlainText(text.left(kMaxBioLength));
            // Replacing the text puts the cursor at the start, so it is moved to the end, where
            // the user can go on typing.
            m_bio->moveCursor(QTextCursor::End);
        }
        fitBio();
    });
    connect(m_title, &QLineEdit::returnPressed, this, [this] { m_bio->setFocus(); });

    m_save = new TCTAButton({ .type = TCTAButtonTypes::gradient,
        .child = new WText(wTr(Msg::commonSave), { .textAlign = WTextAlign::center }),
        .onTap =
            [self] {
                if (self)
                    spawn(self->save(), QStringLiteral("PublishEditorSheet.save"));
            },
        .height = 48_h });
    m_save->setObjectName(QStringLiteral("save"));

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(editorPx(16_w), editorPx(8_h), editorPx(16_w), editorPx(20_h));
    column->setSpacing(editorPx(8_h));
    column->addWidget(editorLabel(wTr(Msg::sheetPublishEditorPageTitle), QStringLiteral("titleLabel")));
    column->addWidget(m_title);
    column->addSpacing(editorPx(8_h));
    column->addWidget(editorLabel(wTr(Msg::sheetPublishEditorBio), QStringLiteral("bioLabel")));
    column->addWidget(m_bio);
    column->addStretch(1);
    column->addSpacing(editorPx(16_h));
    column->addWidget(m_save);

    m_sheet = new CommonSheet({ .title = wTr(Msg::sheetPublishEditorTitle), .child = content });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_sheet);
    fitBio();
}

void PublishEditorSheet::fitBio()
{
    // Lines as laid out at the box's width, so a long line that wraps grows the box too.
    QTextDocument* document = m_bio->document();
    int lines = 0;
    // A block is a paragraph and counts for as many lines as it wraps to, but for at least one if
    // it has not been laid out yet. Three paragraphs of which the middle one wraps to three lines
    // give 1 + 3 + 1 = 5.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    // The clamped count sets the height, while the raw one decides about the scroll bar below:
    // seven lines give a box five lines tall that scrolls.
    m_bioLines = std::clamp(lines, 1, kMaxBioLines);
    const QFontMetricsF metrics(m_bio->font());
    const double padding = 2 * editorPx(kEditorFieldPadding * WScreenUtil::instance().scaleWidth());
    // Adds everything around the text to the height of its lines. With a line spacing of 20,
    // padding of 16, document margins of 8 and frames of 2, three lines give 60 + 16 + 8 + 2 + 4 =
    // 90. The result never goes below the minimum height of the title field.
    const int height = int(std::ceil(
        m_bioLines * metrics.lineSpacing() + padding + 2 * document->documentMargin() + 2 * m_bio->frameWidth() + 4));
    m_bio->setFixedHeight(std::max(height, editorPx(44_h)));
    // Past five lines the box stops growing and scrolls.
    m_bio->setVerticalScrollBarPolicy(lines > kMaxBioLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

QCoro::Task<void> PublishEditorSheet::save()
{
    // A second tap while a save is still waiting ends here, so one sheet has at most one update
    // under way.
    if (m_saving)
        co_return;
    QPointer<PublishEditorSheet> self(this);
    // The texts are copied before the first await, because the sheet and its fields may be gone
    // afterwards.
    const QString title = m_title->text().trimmed();
    const QString bio = m_bio->toPlainText().trimmed();
    if (title.isEmpty() || bio.isEmpty()) {
        WLoadingUtils::showToast(wTr(Msg::commonTextIsRequired));
        co_return;
    }
    PublishProfileProvider* provider = PublishProfileProvider::find();
    const std::optional<PublishProfileModel> held = provider ? provider->profile() : std::nullopt;
    // Compares the trimmed form with the held texts as they are. A held title of 300 characters
    // was cut to 250 in the form, so it counts as changed even if the user did not touch it.
    if (held && title == held->title.value_or(QString()) && bio == held->description.value_or(QString())) {
        WLoadingUtils::showSuccess(wTr(Msg::commonSuccessfully));
        co_return;
    }
    const QPointer<PublishProfileProvider> holder(provider);
    const WCancelTokenPtr token = WCancelToken::create();
    m_saving = true;
    try {
        // The overlay's cancel callback and the update share one token, so cancelling the overlay
        // cancels the request. The lambdas hold copies and do not refer to the sheet.
        QCoro::Task<void> updating = WLoadingUtils::showAsyncLoading(
            [holder, title, bio, token](WAsyncLoadingContextPtr) { return editorUpdate(holder, title, bio, token); },
            std::nullopt, std::nullopt, [token] { token->cancel(); });
        co_await updating;
        WLoadingUtils::showSuccess(wTr(Msg::commonSuccessfully));
    } catch (...) {
        WLoadingUtils::showToast(WException::from(std::current_exception()).message);
    }
    // The sheet may have been deleted during the await. The notices above do not need it, but the
    // flag does.
    if (self)
        self->m_saving = false;
}
