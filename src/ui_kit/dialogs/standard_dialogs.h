#pragma once

#include "kit/theme/w_text_style.h"
#include "ui_kit/dialogs/dialog_frames.h"

#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

class WButtonLegacy;

// Asks "Save changes?" over `context` before an editor with unsaved text goes: true to save and
// leave, false to leave without saving, none to stay.
QCoro::Task<std::optional<bool>> askToSaveChanges(QWidget* context);

// A message with one action and a close cross. The action closes the dialog and, after the next
// frame, runs `onConfirm`; the cross only closes it. It answers nothing.
class WarningDialog : public QWidget {
    Q_OBJECT
public:
    // `buttonText` defaults to the translation of "common.continue".
    WarningDialog(const QString& message, std::optional<QString> buttonText = std::nullopt,
        std::function<void()> onConfirm = {}, QWidget* parent = nullptr);

    WButtonLegacy* button() const { return m_button; }
    QWidget* closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    WButtonLegacy* m_button = nullptr;
    QWidget* m_close = nullptr;
};

// Asks whether the user enjoys the app: "confirm", "later", or "close" from the frame.
class ReviewDialog : public ClosableDialog {
    Q_OBJECT
public:
    explicit ReviewDialog(QWidget* parent = nullptr);
    // The title's style: `headingMedium` at sp20 in English, sp18 in any other language.
    static WTextStyle titleStyle();
    static QString titleText();
    QWidget* confirmButton() const { return m_confirm; }
    QWidget* laterButton() const { return m_later; }
    // Shows the dialog over the window of `context`; the answer, or none from the barrier.
    static QCoro::Task<std::optional<QString>> show(QWidget* context);

private:
    QWidget* m_confirm = nullptr;
    QWidget* m_later = nullptr;
};

// Asks a guest to bind an account: "continue", "later", or "close" from the frame.
class MigrationDialog : public ClosableDialog {
    Q_OBJECT
public:
    explicit MigrationDialog(QWidget* parent = nullptr);
    QWidget* continueButton() const { return m_continue; }
    QWidget* laterButton() const { return m_later; }
    static QCoro::Task<std::optional<QString>> show(QWidget* context);

private:
    QWidget* m_continue = nullptr;
    QWidget* m_later = nullptr;
};
