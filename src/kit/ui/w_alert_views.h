#pragma once

#include "kit/theme/w_text_style.h"
#include "kit/ui/w_dialog_look.h"

#include <QAbstractButton>
#include <QVariant>
#include <QWidget>

#include <optional>
#include <vector>

// One button of the kit's alerts and sheets: it closes the route it is shown in with `result`.
struct WAlertAction {
    QString label {};
    QVariant result {};
    WTextStyle style {};
    bool isDefault = false;
    bool isDestructive = false;
    std::optional<QString> icon {}; // a glyph before the label
};

// A flat text button of an alert.
class WAlertButton : public QAbstractButton {
    Q_OBJECT
public:
    WAlertButton(const WAlertAction& action, const WDialogLook& look, QWidget* parent);
    const WAlertAction& action() const { return m_action; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    WAlertAction m_action;
    WDialogLook m_look;
};

// The iOS-look alert: title, message and a row (two actions) or a column of buttons.
class WIosAlertView : public QWidget {
    Q_OBJECT
public:
    struct Content {
        std::optional<QString> title {};
        WTextStyle titleStyle {};
        QString message {};
        WTextStyle messageStyle {};
        std::vector<WAlertAction> actions {};
    };
    WIosAlertView(Content content, WDialogLook look, QWidget* parent = nullptr);

    QList<WAlertButton*> buttons() const { return m_buttons; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WDialogLook m_look;
    QList<WAlertButton*> m_buttons;
    QWidget* m_actionsArea = nullptr;
};

// The macOS-look alert: title, message (or a view built for it) and push buttons, side by side
// up to two and one above the other beyond, the default one filled.
class WMacAlertView : public QWidget {
    Q_OBJECT
public:
    struct Content {
        std::optional<QString> title {};
        QString message {};
        QWidget* messageView = nullptr;
        std::vector<WAlertAction> actions {};
    };
    WMacAlertView(Content content, WDialogLook look, QWidget* parent = nullptr);

    QList<QAbstractButton*> buttons() const { return m_buttons; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WDialogLook m_look;
    QList<QAbstractButton*> m_buttons;
};

// The iOS-look action sheet: an optional title over the options, and a separate cancel button.
class WActionSheetView : public QWidget {
    Q_OBJECT
public:
    WActionSheetView(std::optional<QString> title, std::vector<WAlertAction> options, const QString& cancelLabel,
        WDialogLook look, QWidget* parent = nullptr);

    QList<WAlertButton*> optionButtons() const { return m_options; }
    WAlertButton* cancelButton() const { return m_cancel; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WDialogLook m_look;
    QWidget* m_group = nullptr;
    QWidget* m_cancelBox = nullptr;
    QList<WAlertButton*> m_options;
    WAlertButton* m_cancel = nullptr;
};
