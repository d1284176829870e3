#pragma once

#include "account/auth/w_auth_data.h"

#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>

class ActionSheet;
class QLabel;
class QLineEdit;

// The sheet of the e-mail channel: address and password, checked with the identity service; the
// identity goes to `onSuccess`. Sign-up, password reset and verification open the product's web
// pages with the device's context filled into the configured URL templates.
class EmailLoginSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxEmailLength = 500;
    static constexpr int kMaxPasswordLength = 5000;

    // The values of a URL template's placeholders.
    struct UrlValues {
        QString lang;
        QString platform;
        QString deviceCode;
        QString region;
    };

    explicit EmailLoginSheet(std::function<void(WAuthData)> onSuccess, QWidget* parent = nullptr);

    QCoro::Task<void> handleSubmit();
    void handleForgotPassword();
    void handleSignUp();
    // The template filled for this device and the typed address.
    QString getUrl(const QString& urlTemplate) const;
    // Every "{lang}", "{platform}", "{device_code}" and "{region}" replaced by its value, then the
    // address (when not blank) in place of "{email}", else appended as "&email=". Every value is
    // percent-encoded.
    static QString fillUrl(const QString& urlTemplate, const UrlValues& values, const QString& email);
    static UrlValues deviceValues();

    QLineEdit* emailField() const { return m_email; }
    QLineEdit* passwordField() const { return m_password; }
    ActionSheet* sheet() const { return m_sheet; }
    QLabel* forgotPasswordLink() const { return m_forgot; }
    QLabel* signUpLink() const { return m_signUp; }

private:
    std::function<void(WAuthData)> m_onSuccess;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_password = nullptr;
    QLabel* m_forgot = nullptr;
    QLabel* m_signUp = nullptr;
    ActionSheet* m_sheet = nullptr;
};
