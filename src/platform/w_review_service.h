#pragma once

#include <QString>

#include <qcorotask.h>

// The store's review prompt and listing.
class WReviewService {
public:
    virtual ~WReviewService() = default;
    virtual QCoro::Task<bool> isAvailable() = 0;
    virtual QCoro::Task<void> requestReview() = 0;
    virtual void openStoreListing(const QString& appStoreId) = 0;
};

// No store prompt exists here: never available, and the listing has nowhere to open.
class WUnavailableReviewService : public WReviewService {
public:
    QCoro::Task<bool> isAvailable() override { co_return false; }
    QCoro::Task<void> requestReview() override { co_return; }
    void openStoreListing(const QString&) override { }
};
