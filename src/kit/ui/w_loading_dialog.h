#pragma once

#include "kit/async/w_stream.h"
#include "kit/ui/w_dialog_look.h"

#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>

class QLabel;
class QPushButton;
class WProgressBarView;

// The modal loading dialog's content: the text, the progress as a percentage and a cancel
// button.
class WLoadingDialogView : public QWidget {
    Q_OBJECT
public:
    WLoadingDialogView(const QString& text, WStream<double> progress, WDialogLook look, QWidget* parent = nullptr);
    ~WLoadingDialogView() override;

    QPushButton* cancelButton() const { return m_cancel; }
    QString percentText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WDialogLook m_look;
    QLabel* m_percent = nullptr;
    WProgressBarView* m_bar = nullptr;
    QPushButton* m_cancel = nullptr;
    WStream<double>::Subscription m_subscription;
};

class PageUtilsExtension {
public:
    // A modal loading dialog over the page of `context` (a tap on the backdrop does not close
    // it): an empty title, the text, the progress and a cancel button shown at once, which pops
    // the dialog from the page's navigator and then calls `cancel`. Completes when the dialog
    // closes, by the button or by the caller popping it.
    static QCoro::Task<void> showLoadingDialogCancelable(
        QWidget* context, std::function<void()> cancel, WStream<double> progress, QString text);
};
