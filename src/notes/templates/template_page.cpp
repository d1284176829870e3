/*
 * Lets the user edit a template's language, title and prompt, and hands the result to a callback
 * as a TemplateModel. The constructor fills the fields from the given template or leaves them
 * blank for a new one, and handleReset() goes back to that template. The chosen language lives in
 * m_languageId, not in its widget, so a change to it must be followed by rebuildLanguage(), which
 * makes the option anew. handleSubmit() reads the fields, refuses missing input and leaves closing
 * the page to the callback. The prompt field keeps its own limit by trimming after a change.
 */
#include "notes/templates/template_page.h"

#include "data/catalog/app_message_keys.h"
#include "data/catalog/language_data.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_route.h"
#include "kit/w_i18n.h"
#include "shell/layout/page_layout.h"
#include "shell/utils/page_sheets.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/controls/t_inputs.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/scroll/w_scroll_bar2.h"
#include "ui_kit/sheets/rename_sheet.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_text.h"

#include <nlohmann/json.hpp>

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPalette>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Layouts take whole pixels, so scaled sizes are rounded to the nearest one, halves away from
// zero: 12.5 gives 13, where a plain cast would give 12.
int templatePagePx(double value)
{
    return int(std::lround(value));
}

// A caption above its content, 6 units apart.
QWidget* templatePageSection(const QString& caption, QWidget* content, int stretch = 0)
{
    // The section has no parent yet; the layout it is added to adopts it, as this column adopts
    // the label and the content.
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(templatePagePx(6_h));
    auto* label = new WText(caption, { .style = myTextTheme().titleLarge });
    label->setObjectName(QStringLiteral("caption"));
    column->addWidget(label, 0, Qt::AlignLeft);
    column->addWidget(content, stretch);
    return section;
}

void templatePageHint(QWidget* field)
{
    // Works on a copy of the field's palette, so the roles other than the placeholder colour stay
    // as they were.
    QPalette palette = field->palette();
    palette.setColor(QPalette::PlaceholderText, myColorTheme().hintText.toQColor());
    field->setPalette(palette);
    field->setFont(myTextTheme().mainbodyMedium.toFont());
}

} // namespace

TemplateLimitedTextEdit::TemplateLimitedTextEdit(int maxLength, QWidget* parent)
    : QPlainTextEdit(parent)
    , m_maxLength(maxLength)
{
    // The document emits contentsChange before the editor emits textChanged, so trimLastChange()
    // finds the end of the edit that triggered it in m_changeEnd.
    connect(document(), &QTextDocument::contentsChange, this,
        [this](int position, int, int added) { m_changeEnd = position + added; });
    connect(this, &QPlainTextEdit::textChanged, this, &TemplateLimitedTextEdit::trimLastChange);
}

void TemplateLimitedTextEdit::setLimitedText(const QString& text)
{
    // Cutting first means the text never exceeds the limit here, so trimLastChange() returns
    // early.
    setPlainText(text.left(m_maxLength));
}

void TemplateLimitedTextEdit::trimLastChange()
{
    // Removing text below emits textChanged again, which would re-enter this method in the middle
    // of the trim.
    if (m_trimming)
        return;
    const int over = int(toPlainText().size()) - m_maxLength;
    if (over <= 0)
        return;
    QScopedValueRollback guard(m_trimming, true);
    // Drop what did not fit from the end of the insertion just made.
    QTextCursor cursor(document());
    // characterCount() includes the closing paragraph separator, so the last valid cursor position
    // is one less. Example with a limit of 10: pasting 5 characters at position 3 of an
    // 8-character text gives end 8 and over 3, so positions 5 to 8 go and the old text after the
    // paste survives.
    const int end = std::min(m_changeEnd, document()->characterCount() - 1);
    cursor.setPosition(std::max(0, end - over));
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // If the start was clamped to 0, fewer than `over` characters were removed; the tail is then
    // cut instead. setPlainText() also resets the undo history, so it is only the fallback.
    if (toPlainText().size() > m_maxLength)
        setPlainText(toPlainText().left(m_maxLength));
    // Puts the caret where the kept part of the insertion ends, since setPlainText() would have
    // sent it to the start.
    QTextCursor caret = textCursor();
    caret.setPosition(std::max(0, end - over));
    setTextCursor(caret);
}

// The later initialisers read m_template because template_ has been moved from; this relies on
// m_template being declared before m_templateId and m_languageId. A template without a language
// starts with the default one, just as a new template does.
TemplatePage::TemplatePage(std::optional<TemplateModel> template_, OnSubmit onSubmit, QWidget* parent)
    : QWidget(parent)
    , m_template(std::move(template_))
    , m_onSubmit(std::move(onSubmit))
    , m_templateId(m_template ? m_template->type.value_or(QString()) : QString())
    , m_languageId(m_template && m_template->lang ? *m_template->lang : kDefaultLanguageId)
{
    setObjectName(QStringLiteral("TemplatePage"));
    m_title = new QLineEdit;
    m_title->setObjectName(QStringLiteral("titleField"));
    // QLineEdit applies this to setText() as well as to typing, so a longer stored title is
    // shortened when it is loaded.
    m_title->setMaxLength(kTitleMaxLength);
    m_title->setPlaceholderText(wTr(Msg::pageTemplateInputYourTitleHere));
    m_title->setStyleSheet(TextEntrySheet::fieldStyle("QLineEdit"));
    m_title->setFixedHeight(templatePagePx(48_h));
    templatePageHint(m_title);

    m_prompt = new TemplateLimitedTextEdit(kPromptMaxLength);
    m_prompt->setObjectName(QStringLiteral("promptField"));
    m_prompt->setFrameShape(QFrame::NoFrame);
    m_prompt->setPlaceholderText(wTr(Msg::pageTemplateDescribeYourNeed));
    m_prompt->setStyleSheet(TextEntrySheet::fieldStyle("QPlainTextEdit"));
    templatePageHint(m_prompt);
    WScrollBar2::styleBar(m_prompt);
    // Sends the prompt's focus changes through eventFilter(), which decides whether the header
    // collapses.
    m_prompt->installEventFilter(this);
    // Return moves on to the prompt.
    connect(m_title, &QLineEdit::returnPressed, m_prompt, [this] { m_prompt->setFocus(Qt::TabFocusReason); });

    if (m_template) {
        m_title->setText(m_template->title.value_or(QString()));
        m_prompt->setLimitedText(m_template->content.value_or(QString()));
    }

    // A host of its own lets rebuildLanguage() swap the option without disturbing its place in the
    // page's column.
    m_languageHost = new QWidget;
    auto* languageColumn = new QVBoxLayout(m_languageHost);
    languageColumn->setContentsMargins(0, 0, 0, 0);
    m_titleSection = templatePageSection(wTr(Msg::pageTemplateTitle), m_title);
    m_titleSection->setObjectName(QStringLiteral("titleSection"));
    // The stretch is needed here and again where the section joins the body's column: together
    // they give the spare height to the prompt.
    QWidget* promptSection = templatePageSection(wTr(Msg::pageTemplatePrompt), m_prompt, 1);

    m_reset = new WContainer({
        .child = new WIcon(QStringLiteral("arrow.clockwise"), 20_w, myColorTheme().text),
        .onTap = [this] { handleReset(); },
        .size = 48_h,
        .radius = 24_h,
        .color = myColorTheme().neutral1.withOpacity(0.08),
        .center = true,
    });
    m_reset->setObjectName(QStringLiteral("resetButton"));
    WTextStyle saveStyle = myTextTheme().buttonLarge;
    saveStyle.color = WColors::white;
    m_save = new TCTAButton({
        .child = new WText(wTr(Msg::commonSave), { .style = saveStyle, .textAlign = WTextAlign::center }),
        .onTap = [this] { handleSubmit(); },
        .height = 48_h,
    });
    m_save->setObjectName(QStringLiteral("saveButton"));
    auto* actions = new QWidget;
    auto* actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(templatePagePx(12_w));
    actionRow->addWidget(m_reset);
    actionRow->addWidget(m_save, 1);
    actions->setFixedHeight(templatePagePx(48_h));

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, templatePagePx(12_h), 0, templatePagePx(20_h));
    column->setSpacing(templatePagePx(16_h));
    column->addWidget(m_languageHost);
    column->addWidget(m_titleSection);
    column->addWidget(promptSection, 1);
    column->addWidget(actions);

    m_layout = new PageLayout(
        { .title = wTr(Msg::pageTemplateCustomizeTemplate), .body = body, .alignBodyWithTitle = true });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_layout);
    rebuildLanguage();
}

bool TemplatePage::isKeyboardVisible()
{
    // A desktop window has no on-screen keyboard covering its bottom edge.
    return false;
}

bool TemplatePage::eventFilter(QObject* watched, QEvent* event)
{
    // This only observes: the event is not consumed, so the prompt still handles its own focus
    // change.
    if (watched == m_prompt && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        refreshCollapse();
    return QWidget::eventFilter(watched, event);
}

void TemplatePage::refreshCollapse()
{
    const bool collapsed = collapsesHeader(m_prompt->hasFocus(), isKeyboardVisible());
    m_languageHost->setVisible(!collapsed);
    m_titleSection->setVisible(!collapsed);
}

std::optional<WOptionItem> TemplatePage::language() const
{
    return LanguageData::instance().getLanguageById(m_languageId.value_or(QString()));
}

QString TemplatePage::languageLabel() const
{
    const std::optional<WOptionItem> shown = language();
    return shown ? shown->name : wTr(Msg::pageTemplateChooseALanguage);
}

void TemplatePage::rebuildLanguage()
{
    // The old option is deleted from the event loop, not at once, so that a handler of its own
    // still on the stack can finish.
    if (m_languageSelect)
        m_languageSelect->deleteLater();
    // The option's callback holds a guarded pointer, so a call after the page is gone does
    // nothing.
    QPointer<TemplatePage> self(this);
    m_languageSelect = new WOptionSelect(
        languageLabel(),
        [self] {
            if (self)
                spawn(self->handleTapLanguage(), QStringLiteral("TemplatePage.language"));
        },
        QStringLiteral("chevron.down"));
    m_languageSelect->setObjectName(QStringLiteral("languageSelect"));
    m_languageHost->layout()->addWidget(m_languageSelect);
}

void TemplatePage::handleSubmit()
{
    const QString title = m_title->text();
    const QString prompt = m_prompt->toPlainText();
    // The title is judged after trimming but the prompt is not: a title of three spaces is
    // refused, a prompt of three spaces is accepted.
    if (title.trimmed().isEmpty()) {
        WLoadingUtils::showToast(wTr(Msg::pageTemplateTitleCannotEmpty));
        return;
    }
    if (prompt.isEmpty()) {
        WLoadingUtils::showToast(wTr(Msg::pageTemplatePromptCannotEmpty));
        return;
    }
    // A copy through the JSON form keeps id, owner and times.
    TemplateModel result = m_template ? TemplateModel::fromJson(m_template->toJson()) : TemplateModel {};
    result.title = title.trimmed();
    result.content = prompt;
    // A template without a type gets an empty string here, not an unset value.
    result.type = m_templateId;
    // An empty language id and a missing one are both saved as no language.
    result.lang = m_languageId && !m_languageId->isEmpty() ? m_languageId : std::nullopt;
    // Nothing here touches the page after the callback, which may close it.
    if (m_onSubmit)
        m_onSubmit(this, result);
}

void TemplatePage::handleReset()
{
    m_title->setText(m_template ? m_template->title.value_or(QString()) : QString());
    m_prompt->setLimitedText(m_template ? m_template->content.value_or(QString()) : QString());
    m_templateId = m_template ? m_template->type.value_or(QString()) : QString();
    // With no template the language becomes none, not the default id that the constructor starts
    // with.
    m_languageId = m_template ? m_template->lang : std::nullopt;
    rebuildLanguage();
}

QCoro::Task<void> TemplatePage::handleTapLanguage()
{
    QPointer<TemplatePage> self(this);
    QCoro::Task<std::optional<QString>> choosing = PageSheets::showOptionsSheet(
        this, LanguageData::instance().languages(), m_languageId.value_or(QString()), wTr(Msg::commonLanguage));
    const std::optional<QString> chosen = co_await choosing;
    // The page may have been destroyed while the options sheet was open, so `self` is tested
    // before any member is used. A sheet closed without a choice leaves the language alone.
    if (!self || !chosen)
        co_return;
    self->m_languageId = *chosen;
    self->rebuildLanguage();
}

void TemplatePage::closePage()
{
    // A page that is the first route, or in no route, has nothing beneath it to return to, so the
    // layout's back action takes over.
    const WRoute* route = WRoute::of(this);
    if (route && !route->isFirst()) {
        WRoute::close(this);
        return;
    }
    m_layout->runBackAction();
}
