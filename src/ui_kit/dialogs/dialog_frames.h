#pragma once

#include "kit/theme/w_color.h"
#include "ui_kit/widgets/w_container.h"

#include <QWidget>

#include <functional>

// Fills `view` with `color` inside corners of `radius`: the card of the dialogs.
void wPaintDialogCard(QWidget* view, WColor color, double radius);

// A centred card `width` wide with a small close button at its top right. Without `onClose`
// the button closes the dialog with the answer "close".
class ClosableDialog : public QWidget {
    Q_OBJECT
public:
    ClosableDialog(QWidget* child, double width, std::function<void()> onClose = {}, QWidget* parent = nullptr);
    WContainer* closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WContainer* m_close = nullptr;
};

// A centred card 360w wide with a round close button laid over its top-right corner. Without
// `onClose` the button closes the dialog with no answer.
class ClosableCircleDialog : public QWidget {
    Q_OBJECT
public:
    explicit ClosableCircleDialog(QWidget* child, std::function<void()> onClose = {}, QWidget* parent = nullptr);
    WContainer* closeButton() const { return m_close; }
    WContainer* card() const { return m_card; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    WContainer* m_card = nullptr;
    WContainer* m_close = nullptr;
};

// A full-window dialog over a blurred backdrop: a back chevron at the top and the page content
// under it. A tap beside the content (or the chevron) closes it; taps on the content do not.
// Show it with `useSafeArea` off.
class PageDialog : public QWidget {
    Q_OBJECT
public:
    explicit PageDialog(QWidget* child, QWidget* parent = nullptr);
    QWidget* backButton() const { return m_back; }
    QWidget* content() const { return m_content; }
    // As large as the window it is shown in.
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

private:
    QWidget* m_back = nullptr;
    QWidget* m_content = nullptr;
};
