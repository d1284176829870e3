#pragma once

#include <QObject>
#include <QString>

#include <exception>

// Where failures of work nobody waits for are announced, once logged (see reportUncaughtError).
// Start-up connects the application's handling; with nothing connected they are only logged.
// Connect directly: receivers run at once in the reporting thread, and what they throw is
// logged and dropped.
class WUncaughtErrors : public QObject {
    Q_OBJECT
public:
    static WUncaughtErrors& instance();

signals:
    void reported(std::exception_ptr error, const QString& tag);

private:
    WUncaughtErrors() = default;
};
