#pragma once

#include "export/editor/md_syntax_highlighter.h"
#include "export/editor/w_md_editor_channel.h"

class QPlainTextEdit;

// The app's Markdown editor: a plain-text editor over the Markdown itself, styled by a
// highlighter, so what the user never touched (tables, fences, raw HTML, spacing) stays
// byte-identical. Commands act on the caret or the selection and answer the whole new text.
class MdPlainEditor : public WMdEditorChannel {
    Q_OBJECT
public:
    explicit MdPlainEditor(const WMdEditorParams& params, QWidget* parent = nullptr);

    // The factory for the editor page.
    static WMdEditorFactory factory();

    QCoro::Task<QVariant> send(QString method, QVariantMap payload) override;

    // The whole Markdown, as typed.
    QString text() const;
    QPlainTextEdit* editor() const { return m_edit; }
    MdSyntaxHighlighter* highlighter() const { return m_highlighter; }
    bool isDark() const { return m_dark; }
    // Selects [start, end); a caret when equal.
    void select(int start, int end);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void onContentsChanged();

    QPlainTextEdit* m_edit = nullptr;
    MdSyntaxHighlighter* m_highlighter = nullptr;
    QString m_lastText;
    bool m_dark = false;
    bool m_focused = false;
};
