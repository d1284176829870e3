#pragma once

#include "export/editor/w_md_editor_channel.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>

#include "export/editor/w_md_editor_popup.h"
class WMdEditorToolbar;

// The Markdown editor with its formatting bar: the editor view over all free height, a strip,
// the toolbar and an empty marker box at the bottom, and the open popup floating above the
// button that opened it. Holds the current text, which follows every change of the editor; the
// change callback hears each change at once, the view's own refresh waits for 200 ms of quiet.
class WMdEditorNative : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 200;
    static constexpr int kCloseLockMs = 200;

    WMdEditorNative(QString md, std::function<void(const QString&)> onChange, WMdEditorFactory factory,
        QString theme, QWidget* parent = nullptr);
    ~WMdEditorNative() override;

    // Runs one command on the editor and answers its reply; fails when there is no editor.
    QCoro::Task<QVariant> sendMessage(QString method, QVariantMap payload = {});

    // The toolbar's tap: opens, or with the hide-keyboard button closes, a popup.
    void handleTapToolbar(WMdEditorType type);
    // A popup row or icon by its id: "focus", then its command; a text reply is the new text.
    QCoro::Task<void> handleTapToolbarAction(QString id);

    const QString& md() const { return m_md; }
    WMdEditorChannel* channel() const { return m_channel; }
    WMdEditorToolbar* toolbar() const { return m_toolbar; }
    WMdEditorPopup* popup() const { return m_popup; }
    WMdEditorType openType() const { return m_open; }
    bool isClosingLocked() const { return m_closingLock; }
    // Where the open popup sits: its left edge in window x, its bottom above the marker box.
    double popupLeft() const { return m_popupLeft; }
    double popupBottom() const { return m_popupBottom; }
    // How many times the view refreshed itself after changes.
    int refreshCount() const { return m_refreshCount; }
    const QString& debounceId() const { return m_debounceId; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void change(const QString& md);
    void setOpenType(WMdEditorType type);
    void placePopup();
    void closeByTapOutside();

    QString m_md;
    std::function<void(const QString&)> m_onChange;
    QPointer<WMdEditorChannel> m_channel;
    WMdEditorToolbar* m_toolbar = nullptr;
    QWidget* m_marker = nullptr;
    QPointer<WMdEditorPopup> m_popup;
    WMdEditorType m_open = WMdEditorType::none;
    bool m_closingLock = false;
    double m_popupLeft = 0;
    double m_popupBottom = 0;
    int m_refreshCount = 0;
    QString m_debounceId;
};
