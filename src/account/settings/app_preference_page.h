#pragma once

#include "account/settings/settings_mixin.h"

#include <QPointer>

#include <qcorotask.h>
#include <QWidget>

class PageLayout;
class SettingsPageBody;
class SettingsSection;
class SpCard;
class WSettingsItem;

// The app preferences: note settings, appearance and language, recording settings and, while a
// phone number is bound, the phone-call settings. Built again from the stores whenever they
// change, so what it shows is always what they hold.
class AppPreferencePage : public QWidget, public SettingsMixin {
    Q_OBJECT
public:
    explicit AppPreferencePage(QWidget* parent = nullptr);

    PageLayout* frame() const { return m_frame; }
    SettingsPageBody* body() const { return m_body; }
    // The blocks as last built, top to bottom.
    QList<SettingsSection*> sections() const;
    SpCard* noteCard() const { return m_noteCard; }
    SpCard* appearanceCard() const { return m_appearanceCard; }
    WSettingsItem* backupRow() const { return m_backupRow; }
    // The phone-call rows; null while no number is bound.
    WSettingsItem* announcementRow() const { return m_announcementRow; }
    WSettingsItem* unbindRow() const { return m_unbindRow; }

    void rebuild();

private:
    QWidget* buildNoteSettings();
    QWidget* buildAppearance();
    QWidget* buildRecording();
    QWidget* buildPhoneCalls();
    void toggleBackup();
    // The phone-call rows' actions, each under the cancellable indicator; a failure is a toast.
    static QCoro::Task<void> toggleAnnouncement();
    static QCoro::Task<void> unbindPhoneNumber(QPointer<AppPreferencePage> page);

    PageLayout* m_frame = nullptr;
    SettingsPageBody* m_body = nullptr;
    SpCard* m_noteCard = nullptr;
    SpCard* m_appearanceCard = nullptr;
    WSettingsItem* m_backupRow = nullptr;
    WSettingsItem* m_announcementRow = nullptr;
    WSettingsItem* m_unbindRow = nullptr;
};
