#pragma once

#include <QString>
#include <QWidget>

#include <qcorotask.h>

class ActionSheet;
class QLineEdit;
class WText;

// Signs the user up, with a name and an e-mail address, for news of product updates. The fields
// start from the last sign-up on this device ("name" and "email"); the button says "update" when
// there was one. A first sign-up closes the sheet; an update of an earlier one leaves it open.
class SubscribeForUpdateSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNameMaxLength = 100;
    static constexpr int kEmailMaxLength = 5000;

    explicit SubscribeForUpdateSheet(QWidget* parent = nullptr);

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* emailField() const { return m_email; }
    WText* nameLabel() const { return m_nameLabel; }
    WText* emailLabel() const { return m_emailLabel; }
    WText* note() const { return m_note; }
    // The frame as built now: it is built again when the e-mail field's emptiness changes.
    ActionSheet* sheet() const { return m_sheet; }
    // Whether the button is drawn valid (the e-mail field holds text); it is tappable either way.
    bool isValid() const { return m_valid; }

    // Validates the trimmed address, then sends the sign-up under the loading overlay, stores it
    // and tells the user; a failure or a cancel is shown as a toast and stores nothing.
    QCoro::Task<void> handleSubmit();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuildSheet();
    void submit();

    QString m_storedEmail;
    QString m_storedName;
    QWidget* m_body = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_email = nullptr;
    WText* m_nameLabel = nullptr;
    WText* m_emailLabel = nullptr;
    WText* m_note = nullptr;
    ActionSheet* m_sheet = nullptr;
    bool m_valid = false;
    bool m_focused = false;
};
