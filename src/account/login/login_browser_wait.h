#pragma once

#include <functional>

// A sign-in that waits for the browser: the overlay says so and offers Cancel from the start, and
// the control going away (its page closed) ends the wait with the overlay.
class LoginBrowserWait {
public:
    // `cancel` ends the running sign-in as cancelled.
    explicit LoginBrowserWait(std::function<void()> cancel);
    ~LoginBrowserWait();
    LoginBrowserWait(const LoginBrowserWait&) = delete;
    LoginBrowserWait& operator=(const LoginBrowserWait&) = delete;

    void begin();
    // Dismisses the overlay when this wait still shows it.
    void end();
    bool waiting() const { return m_waiting; }

private:
    std::function<void()> m_cancel;
    bool m_waiting = false;
};
