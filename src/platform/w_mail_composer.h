#pragma once

#include <QString>
#include <QStringList>

#include <qcorotask.h>

// A mail for the system composer.
struct WMail {
    QString subject {};
    QStringList recipients {};
    QStringList cc {};
    QStringList bcc {};
    QString body {};
    bool isHtml = false;
};

// The system mail composer with HTML bodies.
class WMailComposer {
public:
    virtual ~WMailComposer() = default;
    // Completes once the composer took the mail; throws WPlatformError when it cannot.
    virtual QCoro::Task<void> compose(WMail mail) = 0;
};

// No composer for HTML mail exists here: every mail is refused with "not_available", so the
// callers' plain "mailto:" and copy fall-backs run.
class WUnavailableMailComposer : public WMailComposer {
public:
    QCoro::Task<void> compose(WMail mail) override;
};
