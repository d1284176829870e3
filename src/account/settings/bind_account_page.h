#pragma once

#include "account/settings/settings_mixin.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class GoogleLogin;
class MacosAppleWebLogin;
class PageLayout;
class QLabel;
class SpCard;

// Lets a signed-in user (typically a guest) attach an Apple or Google identity to the current
// account, so that signing in with it later reaches the same data. The page only collects the
// identity; the binding and its outcome are handlePlatformSignIn's.
class BindAccountPage : public QWidget, public SettingsMixin {
    Q_OBJECT
public:
    // `onSuccess` runs once the account is bound; the page stays open otherwise.
    explicit BindAccountPage(std::function<void()> onSuccess, QWidget* parent = nullptr);

    // The side of the box every row's logo is centred in, so both names start at one x.
    static constexpr double kLogoBox = 20;

    PageLayout* frame() const { return m_frame; }
    SpCard* card() const { return m_card; }
    MacosAppleWebLogin* appleLogin() const { return m_apple; }
    GoogleLogin* googleLogin() const { return m_google; }
    QLabel* description() const { return m_description; }

    // The description's text as shown (rich text): the link sentence ends with a full stop only
    // in English.
    static QString descriptionHtml(const QString& linkColor);

private:
    void bind(const WAuthData& authData, const QString& provider);
    QWidget* rowTitle(QWidget* logo, const QString& name);
    void onLink(const QString& link);

    std::function<void()> m_onSuccess;
    PageLayout* m_frame = nullptr;
    SpCard* m_card = nullptr;
    MacosAppleWebLogin* m_apple = nullptr;
    GoogleLogin* m_google = nullptr;
    QLabel* m_description = nullptr;
};
