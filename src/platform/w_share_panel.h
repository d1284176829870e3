#pragma once

#include "platform/w_share_sheet.h"

#include <QPointer>
#include <QWidget>

class QFileDialog;
class WPlatformDone;

// The in-window share sheet: a dimmed backdrop over the whole window and a card at the anchor's
// bottom edge. Answers once through `done` (a WShareResult in a QVariant); closing it any
// other way, the window going away included, answers "dismissed".
class WSharePanel : public QWidget {
    Q_OBJECT
public:
    WSharePanel(QWidget* window, WShareRequest request, WPlatformDone* done);
    ~WSharePanel() override;

    // The folder dialog's answer, also for tests: copies the files into `folder`.
    void saveInto(const QString& folder);
    void copyText();
    void dismiss();

    QRect cardRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void answer(WShareStatus status, const QString& raw, const QString& savedTo = {});
    void chooseFolder();
    void layoutCard();

    WShareRequest m_request;
    QPointer<WPlatformDone> m_done;
    QWidget* m_card = nullptr;
    QPointer<QFileDialog> m_folderDialog;
};
