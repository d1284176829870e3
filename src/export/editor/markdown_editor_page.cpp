/*
 * Lays out the Markdown page and holds its text while it is edited. The editor reports changes
 * through a callback into m_markdown, which saving trims and leaving compares with m_initial.
 * Saving and leaving are coroutines that can resume after the page is gone, so they check a
 * QPointer before touching it again. A change of appearance replaces the editor widget, and the
 * new one starts from m_markdown, so unsaved typing is kept.
 */
#include "export/editor/markdown_editor_page.h"

#include "data/catalog/app_message_keys.h"
#include "export/editor/md_plain_editor.h"
#include "export/editor/w_md_editor_native.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_event_emitter.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "kit/w_string_utils.h"
#include "shell/navigation/mac_desktop_sub_page_host.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/dialogs/standard_dialogs.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

int mepPx(double value)
{
    return int(std::lround(value));
}

} // namespace

MarkdownEditorPage::Look MarkdownEditorPage::resolveLook()
{
    const WColorTheme& colors = myColorTheme();
    const WColor accent = theming(colors.text, colors.primary);
    return { .background = colors.background,
        .backIcon = accent,
        .saveBackground = accent,
        .saveLabel = theming(WColor(0xFFFFFFFF), WColor(0xFF1C1C1E)) };
}

// m_initial is declared before m_markdown, so it copies the text before the other member moves it
// away. With the declarations swapped it would copy a moved-from string.
MarkdownEditorPage::MarkdownEditorPage(
    QString title, QString markdown, SaveCallback onSave, WMdEditorFactory factory, QWidget* parent)
    : QWidget(parent)
    , m_initial(markdown)
    , m_markdown(std::move(markdown))
    , m_onSave(std::move(onSave))
    , m_factory(factory ? std::move(factory) : MdPlainEditor::factory())
    , m_subscriptionId(WStringUtils::randomString())
{
    setObjectName(QStringLiteral("MarkdownEditorPage"));
    const Look look = resolveLook();
    const WTextTheme& texts = myTextTheme();
    QPointer<MarkdownEditorPage> self(this);

    auto* backIcon = new WSvgPicture(
        { .path = wAssetPath(QStringLiteral("icons/arrow.left.svg")), .width = 20_w, .height = 20_w, .color = look.backIcon });
    m_back = new WContainer({ .child = backIcon,
        .onTap =
            [self] {
                if (self)
                    spawn(self->handlePop(), QStringLiteral("MarkdownEditorPage.back"));
            },
        .size = 24_w,
        .center = true,
        .pressedOpacity = 0.4 });
    m_back->setObjectName(QStringLiteral("backButton"));
    auto* backBox = new QWidget;
    // As wide as the save button on the other side, so the title between them sits in the middle
    // of the bar.
    backBox->setFixedWidth(mepPx(60_w));
    auto* backRow = new QHBoxLayout(backBox);
    backRow->setContentsMargins(0, 0, 0, 0);
    backRow->addWidget(m_back, 0, Qt::AlignLeft | Qt::AlignVCenter);
    backRow->addStretch(1);

    m_title = new WText(QString(title),
        { .style = texts.headingSmallHighlight(),
            .maxLines = 1,
            .overflow = WTextOverflow::ellipsis,
            .textAlign = WTextAlign::center,
            .softWrap = false });
    m_title->setObjectName(QStringLiteral("title"));
    // With its width hint ignored, a long title is cut with an ellipsis instead of widening the
    // bar.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto* label = new WText(wTr(Msg::commonSave),
        { .style = texts.mainbodyMedium.copyWith({ .fontSize = 12_sp, .color = look.saveLabel }),
            .maxLines = 1,
            .textAlign = WTextAlign::center,
            .softWrap = false });
    m_save = new WContainer({ .child = label,
        .onTap =
            [self] {
                if (self)
                    spawn(self->handleSave(), QStringLiteral("MarkdownEditorPage.save"));
            },
        .width = 60_w,
        .height = 28_h,
        .radius = 14_h,
        .color = look.saveBackground,
        .center = true,
        .pressedOpacity = 0.4 });
    m_save->setObjectName(QStringLiteral("saveButton"));

    m_topBar = new QWidget;
    m_topBar->setObjectName(QStringLiteral("topBar"));
    m_topBar->setFixedHeight(mepPx(56_h));
    auto* bar = new QHBoxLayout(m_topBar);
    bar->setContentsMargins(mepPx(16_w), 0, mepPx(16_w), 0);
    bar->setSpacing(mepPx(4_w));
    bar->addWidget(backBox);
    bar->addWidget(m_title, 1, Qt::AlignVCenter);
    bar->addWidget(m_save, 0, Qt::AlignVCenter);

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_column->addWidget(m_topBar);
    buildEditor();

    // A new appearance makes the editor again, with the current text and the other theme.
    WEventEmitter::onBrightnessChanged(m_subscriptionId, [self](WBrightness) {
        if (self)
            self->buildEditor();
    });
}

MarkdownEditorPage::~MarkdownEditorPage()
{
    WEventEmitter::offBrightnessChanged(m_subscriptionId);
}

// Runs from the constructor and again at each change of appearance. The top bar must already be in
// m_column, since the editor is appended below it.
void MarkdownEditorPage::buildEditor()
{
    if (m_editor) {
        m_column->removeWidget(m_editor);
        m_editor->hide();
        // Deletion waits for the event loop, so a call still running in the old editor can return
        // first. Until then it is hidden and out of the layout.
        m_editor->deleteLater();
    }
    ++m_editorKey;
    QPointer<MarkdownEditorPage> self(this);
    m_editor = new WMdEditorNative(
        m_markdown,
        [self](const QString& text) {
            if (self)
                self->m_markdown = text;
        },
        m_factory, isLightMode() ? QStringLiteral("light") : QStringLiteral("dark"));
    m_column->addWidget(m_editor, 1);
    update();
}

// m_saving is set before the first wait, so a second tap during a save returns at once. Blank
// text, a failed callback and a finished one each clear it again while the page lives.
QCoro::Task<void> MarkdownEditorPage::handleSave()
{
    if (m_saving)
        co_return;
    QPointer<MarkdownEditorPage> self(this);
    m_saving = true;
    const QString text = m_markdown.trimmed();
    if (text.isEmpty()) {
        WLoadingUtils::showToast(wTr(Msg::commonTextIsRequired));
        m_saving = false;
        co_return;
    }
    // A copy: the callback runs on when the page closes under it.
    const SaveCallback onSave = m_onSave;
    try {
        if (onSave) {
            QCoro::Task<void> saving = onSave(text);
            co_await std::move(saving);
        }
    } catch (...) {
        // The page may have closed during the wait. The failure message needs no page and is shown
        // either way.
        if (self)
            self->m_saving = false;
        WLoadingUtils::showToast(WException::from(std::current_exception()).message);
        co_return;
    }
    if (self)
        self->m_saving = false;
}

// Nothing is awaited here, so the end of this task does not mean that the page has closed.
QCoro::Task<void> MarkdownEditorPage::handlePop()
{
    QPointer<MarkdownEditorPage> self(this);
    WLeaveGuard::leaveWhenAllowed(this, [self] {
        if (self)
            self->close();
    });
    co_return;
}

QCoro::Task<bool> MarkdownEditorPage::canLeave()
{
    QPointer<MarkdownEditorPage> self(this);
    // The untrimmed text is compared, so one added trailing space already counts as a change.
    if (m_markdown == m_initial)
        co_return true;
    if (m_editor && m_editor->channel()) {
        try {
            QCoro::Task<QVariant> hiding = m_editor->sendMessage(QStringLiteral("hideKeyboard"));
            co_await std::move(hiding);
        } catch (...) {
            // The keyboard stays; the question is asked all the same.
        }
        if (!self)
            co_return false;
    }
    const std::optional<bool> save = co_await askToSaveChanges(this);
    if (!self || !save)
        co_return false;
    if (*save) {
        // The save's callback closes the page.
        QCoro::Task<void> saving = self->handleSave();
        co_await std::move(saving);
        // False even after a good save, since the closing is left to the callback. When the text
        // is blank or the callback fails, the same false keeps the page open with its text.
        co_return false;
    }
    co_return true;
}

// Hides QWidget::close(), which is not virtual: a call through a QWidget pointer runs Qt's own
// close instead of this pop. Neither way out passes a result back.
void MarkdownEditorPage::close()
{
    if (MacEmbeddedSubPageScope* scope = MacEmbeddedSubPageScope::maybeOf(this))
        scope->pop(std::nullopt);
    else
        WNavigatorUtils::safePop(this, std::nullopt);
}

void MarkdownEditorPage::paintEvent(QPaintEvent*)
{
    // The look is resolved at every paint, so the update() in buildEditor is enough to show the
    // new theme's background.
    QPainter(this).fillRect(rect(), resolveLook().background.toQColor());
}
