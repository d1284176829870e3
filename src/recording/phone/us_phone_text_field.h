#pragma once

#include "kit/theme/w_color.h"
#include "kit/theme/w_text_style.h"

#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;
class WText;

// A US phone number: the fixed "🇺🇸 +1" prefix and at most ten typed characters in a rounded box.
// The text is taken from `initialValue` once; later values do not change it.
class UsPhoneTextField : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 10;
    static const QString& prefixText(); // "🇺🇸 +1  "
    static const QString& hintText(); // "Phone number"
    static const QString& onlyUsToast();

    struct Params {
        QString initialValue {};
        std::function<void(const QString&)> onChanged {};
        // The input as wide as its text instead of filling the row.
        bool fitContent = false;
        bool readOnly = false;
    };
    struct Look {
        double height = 0;
        double radius = 0;
        double horizontalPadding = 0;
        WColor background;
        WColor border;
        WTextStyle textStyle;
        WColor hintColor;
        bool operator==(const Look&) const = default;
    };

    explicit UsPhoneTextField(Params params, QWidget* parent = nullptr);
    static Look resolveLook();

    const Look& look() const { return m_look; }
    QLineEdit* input() const { return m_input; }
    WText* prefix() const { return m_prefix; }
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fitInput();

    Params m_params;
    Look m_look;
    WText* m_prefix = nullptr;
    QLineEdit* m_input = nullptr;
};
