#pragma once

#include "account/settings/settings_mixin.h"

#include <QWidget>

class PageLayout;
class SettingsPageBody;
class SpCard;
class WText;

// The account: binding for guests, the user's id, e-mail, sign-in channel and news
// subscription, then sign-out and deletion. Built again whenever the current user changes.
class MyAccountPage : public QWidget, public SettingsMixin {
    Q_OBJECT
public:
    explicit MyAccountPage(QWidget* parent = nullptr);

    PageLayout* frame() const { return m_frame; }
    SettingsPageBody* body() const { return m_body; }
    // The cards as last built; the binding card only for a guest.
    SpCard* bindCard() const { return m_bindCard; }
    SpCard* infoCard() const { return m_infoCard; }
    SpCard* actionCard() const { return m_actionCard; }
    WText* deleteHint() const { return m_deleteHint; }

    void rebuild();

    // A guest: signed in with the channel "skip" (or a device-made account naming none).
    static bool isGuest();

private:
    PageLayout* m_frame = nullptr;
    SettingsPageBody* m_body = nullptr;
    SpCard* m_bindCard = nullptr;
    SpCard* m_infoCard = nullptr;
    SpCard* m_actionCard = nullptr;
    WText* m_deleteHint = nullptr;
};
