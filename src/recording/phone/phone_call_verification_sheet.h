#pragma once

#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>

class CommonSheet;
class QLabel;
class QLineEdit;
class TCTAButton;
class UsPhoneTextField;

// Sends the SMS code to `phone` (when opened, and on "tap to resend" at most once a minute across
// sheets and restarts) and checks the code the user types; `onVerified` runs once the number is
// stored as verified.
class PhoneCallVerificationSheet : public QWidget {
    Q_OBJECT
public:
    // The least time between two code sendings, and the preference that remembers the last one.
    static constexpr qint64 kResendMs = 60000;
    static const QString& lastSendingKey(); // "phone_sms"

    PhoneCallVerificationSheet(QString phone, std::function<void()> onVerified, QWidget* parent = nullptr);

    QCoro::Task<void> handleSendCode();
    QCoro::Task<void> handleSubmit();

    qint64 lastSentMs() const { return m_lastSentMs; }
    CommonSheet* sheet() const { return m_sheet; }
    UsPhoneTextField* phoneField() const { return m_phoneField; }
    QLineEdit* codeField() const { return m_code; }
    TCTAButton* verifyButton() const { return m_verify; }
    QLabel* resendLink() const { return m_resend; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString m_phone;
    std::function<void()> m_onVerified;
    qint64 m_lastSentMs = 0;
    bool m_opened = false;
    CommonSheet* m_sheet = nullptr;
    UsPhoneTextField* m_phoneField = nullptr;
    QLineEdit* m_code = nullptr;
    TCTAButton* m_verify = nullptr;
    QLabel* m_resend = nullptr;
};
