#pragma once

#include "export/editor/w_md_editor_channel.h"
#include "kit/ui/w_leave_guard.h"
#include "kit/theme/w_color.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>

#include "export/editor/w_md_editor_native.h"
class WText;
class QVBoxLayout;

// Edits a note's Markdown: a top bar with back, the title and save over the editor with its
// formatting bar. Save hands the trimmed text to the caller's callback, which closes the page;
// every way out (back, Escape, the mouse's Back button, the sidebar) asks first when the text
// changed.
class MarkdownEditorPage : public QWidget, public WLeaveGuard {
    Q_OBJECT
public:
    // Receives the trimmed text; a failure is shown and the page stays.
    using SaveCallback = std::function<QCoro::Task<void>(QString text)>;

    struct Look {
        WColor background;
        WColor backIcon; // the text colour in light, the primary colour in dark
        WColor saveBackground; // the same
        WColor saveLabel; // the card colour: white in light, 0xFF1C1C1E in dark
        bool operator==(const Look&) const = default;
    };
    static Look resolveLook();

    // Without a factory, the app's own editor.
    MarkdownEditorPage(QString title, QString markdown, SaveCallback onSave, WMdEditorFactory factory = {},
        QWidget* parent = nullptr);
    ~MarkdownEditorPage() override;

    QCoro::Task<void> handleSave();
    // The back arrow: leaves once `canLeave` agrees.
    QCoro::Task<void> handlePop();
    // Unchanged text leaves at once; changed text asks "Save changes?": saving closes the page
    // through the save callback, leaving without saving goes, anything else stays.
    QCoro::Task<bool> canLeave() override;
    // Closes the page without asking.
    void close();

    const QString& markdown() const { return m_markdown; }
    const QString& initialMarkdown() const { return m_initial; }
    bool isSaving() const { return m_saving; }
    WMdEditorNative* editor() const { return m_editor; }
    // Bumped whenever the editor is made again.
    int editorKey() const { return m_editorKey; }
    QWidget* topBar() const { return m_topBar; }
    QWidget* backButton() const { return m_back; }
    QWidget* saveButton() const { return m_save; }
    WText* titleText() const { return m_title; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildEditor();

    QString m_initial;
    QString m_markdown;
    SaveCallback m_onSave;
    WMdEditorFactory m_factory;
    bool m_saving = false;
    int m_editorKey = 0;
    QString m_subscriptionId;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_topBar = nullptr;
    QWidget* m_back = nullptr;
    QWidget* m_save = nullptr;
    WText* m_title = nullptr;
    QPointer<WMdEditorNative> m_editor;
};
