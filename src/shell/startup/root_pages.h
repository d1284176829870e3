#pragma once

#include <QWidget>

#include <functional>

// The two first pages of the root: the home page for a stored login id, else the sign-in page.
// Their subsystems register the factories; without one the root shows an empty page.
class RootPages {
public:
    using Factory = std::function<QWidget*(QWidget* parent)>;

    static void setHomeFactory(Factory factory);
    static void setLoginFactory(Factory factory);

    // The page for the current preferences: home when "login_id" holds a non-empty text.
    static QWidget* build(QWidget* parent);
    static bool signedIn();
};
