#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

#include <qcorotask.h>

#include <functional>

// The open formatting popup of the editor's toolbar; `unfocus` is the hide-keyboard button and
// never opens one.
enum class WMdEditorType { none, title, list, bold, unfocus };

// What an editor is made with: the Markdown and "light" or "dark".
struct WMdEditorParams {
    QString md;
    QString theme;
};

// The Markdown editor view ("mdEditorView") and its command channel ("wMdEditorChannel"). The
// page and the toolbar talk only to this, so any editor that keeps the contract serves: it
// reports every edit with `onMdChange` and the whole text, and answers the commands
// ("focus", "hideKeyboard", "insertH2", "insertH4", "insertText" {"content"}, "applyStyles",
// "insertBold", "insertItalic", "insertUnderline", "insertBullet", "insertNumber",
// "insertQuote") with the whole new text or nothing.
class WMdEditorChannel : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    virtual QCoro::Task<QVariant> send(QString method, QVariantMap payload) = 0;

signals:
    void onMdChange(const QString& md);
};

// Makes the editor view under `parent`; null when none can be made.
using WMdEditorFactory = std::function<WMdEditorChannel*(const WMdEditorParams& params, QWidget* parent)>;
