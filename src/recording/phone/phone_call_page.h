#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <optional>

#include "recording/phone/us_phone_text_field.h"
#include "shell/layout/page_layout.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/widgets/w_text.h"

#include <QLabel>

// Verifies the user's number on the first visit and starts recorded calls afterwards. The body
// follows PhoneCallProvider: it is built afresh when the number becomes verified or unbound, from
// the numbers typed so far.
class PhoneCallPage : public QWidget {
    Q_OBJECT
public:
    explicit PhoneCallPage(QWidget* parent = nullptr);

    // Digits and nothing else from a number as an address book writes it: dashes, parentheses and
    // blanks go, and so does the country code ("+1", or a leading "1" on eleven digits, which the
    // ten-character field could not hold).
    static QString cleanContactNumber(const QString& number);

    QCoro::Task<void> handleVerify();
    QCoro::Task<void> handleStartCall();
    QCoro::Task<void> handlePickContact();
    void handleOpenPreferences();

    bool isVerifiedLayout() const { return m_verifiedLayout; }
    const QString& ownNumber() const { return m_ownNumber; }
    const QString& calleeNumber() const { return m_calleeNumber; }
    int calleeFieldKey() const { return m_calleeKey; }
    PageLayout* pageLayout() const { return m_layout; }
    // The number field of the layout shown (own number, or callee).
    UsPhoneTextField* numberField() const { return m_field; }
    TCTAButton* mainButton() const { return m_button; }
    WText* titleText() const { return m_title; }
    // The "add from contacts" link; null when no contact picker is available.
    QLabel* contactsLink() const { return m_contacts; }
    // The compliance note with its "here" link (verified layout only).
    QLabel* noteLink() const { return m_note; }

private:
    void rebuild();
    QWidget* buildNotVerified();
    QWidget* buildVerified();
    QWidget* buildCalleeField();
    void replaceCalleeField();

    QString m_ownNumber;
    QString m_calleeNumber;
    int m_calleeKey = 1;
    bool m_verifiedLayout = false;
    bool m_built = false;
    QPointer<PageLayout> m_layout;
    QPointer<UsPhoneTextField> m_field;
    QPointer<QWidget> m_calleeSlot;
    QPointer<TCTAButton> m_button;
    QPointer<WText> m_title;
    QPointer<QLabel> m_contacts;
    QPointer<QLabel> m_note;
};
