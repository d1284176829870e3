#pragma once

#include <QWidget>

#include <functional>

// The two first pages of the root: the home page for a stored login id, else the sign-in page.
// Their subsystems register the factories; without one the root shows an empty page.
class RootPages {
public:
    using Factory = std::function<QWidget*(QWidget* parent)>;
    // The home page; `isNewUser` is true right after the server created the account.
    using HomeFactory = std::function<QWidget*(QWidget* parent, bool isNewUser)>;

    static void setHomeFactory(HomeFactory factory);
    static void setLoginFactory(Factory factory);

    // The page for the current preferences: home when "login_id" holds a non-empty text. The
    // parent becomes the root whose page showHome and showLogin replace.
    static QWidget* build(QWidget* parent);
    static bool signedIn();

    // Close every sub page and every route above the navigator's first, then put the home page
    // (or the sign-in page) in place of the root's page. Nothing is swapped before a root exists.
    static void showHome(QWidget* context, bool isNewUser);
    static void showLogin(QWidget* context);

    // The root's page shown now; nullptr before build or once it was deleted.
    static QWidget* current();
};
