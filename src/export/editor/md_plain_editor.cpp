#include "export/editor/md_plain_editor.h"

#include "export/editor/md_edit_commands.h"
#include "kit/theme/w_theme_context.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

MdPlainEditor::MdPlainEditor(const WMdEditorParams& params, QWidget* parent)
    : WMdEditorChannel(parent)
    , m_dark(params.theme == QLatin1String("dark"))
{
    setObjectName(QStringLiteral("mdEditorView"));
    const MdEditorPalette palette = MdEditorPalette::of(m_dark);
    m_edit = new QPlainTextEdit(this);
    m_edit->setObjectName(QStringLiteral("mdEditorText"));
    m_edit->setFrameShape(QFrame::NoFrame);
    m_edit->setTabChangesFocus(false);
    QFont font = m_edit->font();
    try {
        font = myTextTheme().mainbodyLarge.toFont();
    } catch (...) {
        // No theme yet: the widget's own font.
    }
    font.setPointSizeF(palette.fontSize);
    m_edit->setFont(font);
    m_edit->document()->setDocumentMargin(16);
    QPalette colors = m_edit->palette();
    colors.setColor(QPalette::Base, palette.background.toQColor());
    colors.setColor(QPalette::Window, palette.background.toQColor());
    colors.setColor(QPalette::Text, palette.text.toQColor());
    m_edit->setPalette(colors);
    m_edit->setPlainText(params.md);
    // The caret waits where writing goes on, at the end: the toolbar acts on the caret's line or
    // on a selection, and at the start it would act on a title that is a heading already.
    m_edit->moveCursor(QTextCursor::End);
    m_highlighter = new MdSyntaxHighlighter(m_edit->document(), palette);
    // Styled before the first paint, not on the next turn of the loop.
    m_highlighter->rehighlight();
    m_lastText = text();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_edit);
    connect(m_edit->document(), &QTextDocument::contentsChanged, this, &MdPlainEditor::onContentsChanged);
}

WMdEditorFactory MdPlainEditor::factory()
{
    return [](const WMdEditorParams& params, QWidget* parent) -> WMdEditorChannel* {
        return new MdPlainEditor(params, parent);
    };
}

void MdPlainEditor::showEvent(QShowEvent* event)
{
    WMdEditorChannel::showEvent(event);
    if (m_focused)
        return;
    m_focused = true;
    // The page opens to write in: the caret shows where the toolbar will act.
    QTimer::singleShot(0, m_edit, [edit = QPointer<QPlainTextEdit>(m_edit)] {
        if (edit && edit->isVisible())
            edit->setFocus(Qt::OtherFocusReason);
    });
}

QString MdPlainEditor::text() const
{
    // The raw text keeps non-breaking spaces that the plain-text export would turn to blanks.
    QString raw = m_edit->document()->toRawText();
    raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return raw;
}

void MdPlainEditor::select(int start, int end)
{
    QTextCursor cursor = m_edit->textCursor();
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    m_edit->setTextCursor(cursor);
}

void MdPlainEditor::onContentsChanged()
{
    // Restyling also reports the contents changed: only a different text is an edit.
    QString current = text();
    if (current == m_lastText)
        return;
    m_lastText = current;
    emit onMdChange(current);
}

QCoro::Task<QVariant> MdPlainEditor::send(QString method, QVariantMap payload)
{
    if (method == QLatin1String("focus")) {
        m_edit->setFocus(Qt::OtherFocusReason);
    } else if (method == QLatin1String("hideKeyboard")) {
        m_edit->clearFocus();
    } else if (method == QLatin1String("applyStyles")) {
        m_highlighter->rehighlight();
    } else {
        const QTextCursor current = m_edit->textCursor();
        const std::optional<MdEdit> edit
            = MdEditCommands::plan(method, text(), current.selectionStart(), current.selectionEnd(), payload);
        if (edit) {
            QTextCursor cursor(m_edit->document());
            cursor.beginEditBlock();
            cursor.setPosition(edit->from);
            cursor.setPosition(edit->to, QTextCursor::KeepAnchor);
            cursor.insertText(edit->replacement);
            cursor.endEditBlock();
            select(edit->selStart, edit->selEnd);
        } else if (!method.startsWith(QLatin1String("insert"))) {
            co_return QVariant();
        }
    }
    co_return QVariant(text());
}
