#pragma once

#include "kit/async/w_stream.h"
#include "kit/ui/page_utils_extension.h"
#include "kit/ui/w_ui_clock.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class WCustomLoading;

// The modal loading card: a spinner, the title, an optional description, an optional progress
// bar (the stream's last value, 0 before the first) and a cancel button that shows once `delay`
// has passed (at once for zero). It never closes itself: on cancel or the caller closes it.
class LoadingDialog : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QString title;
        std::optional<QString> description {};
        int delayMs = 0;
        std::optional<WStream<double>> percent {};
        std::function<void()> onCancel {};
    };
    explicit LoadingDialog(Params params, QWidget* parent = nullptr);

    bool isCancelVisible() const;
    QPushButton* cancelButton() const;
    // The bar's value; none without a progress stream.
    std::optional<double> progressValue() const;
    WCustomLoading* content() const { return m_content; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WCustomLoading* m_content = nullptr;
};
