/*
 * Stands in for sharing, printing, mail, links, media picking and other platform services through
 * public fields: a test sets the answers before a call and reads the recorded arguments after it.
 * Where a failure can be scripted, the call is recorded before the throw, so failed attempts count
 * too. The coroutines run through without waiting, except a share made while `hold` is set, which
 * stays suspended until release() answers it.
 */
#pragma once

#include "platform/w_platform_done.h"
#include "platform/w_platform_error.h"
#include "platform/w_platform_services.h"

#include <QUrl>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// Test fakes of the platform services: they record what they were asked and answer what the
// test scripted.

class WFakeShareSheet : public WShareSheet {
public:
    QCoro::Task<WShareResult> share(WShareRequest request) override
    {
        requests.push_back(request);
        // Each queued error serves one call and comes before `hold`. With two errors queued, the
        // first two shares throw and the third is answered or held.
        if (!failures.empty()) {
            const WPlatformError error = failures.front();
            failures.pop_front();
            throw error;
        }
        if (!hold)
            co_return result;
        // Shared between this coroutine and the queue, so it outlives its removal from `pending`
        // in release().
        auto done = std::make_shared<WPlatformDone>();
        pending.push_back(done);
        const QVariant answer = co_await done->wait();
        // Has to name the type release() wraps; QVariant gives a default-constructed value for one
        // it cannot convert.
        co_return answer.value<WShareResult>();
    }

    // Answers the oldest sheet still open.
    void release(WShareResult answer = { WShareStatus::success, {}, {} })
    {
        if (pending.empty())
            return;
        // Taken off the queue before finish(), which may resume the waiting caller; a new share
        // from there then finds the queue in order.
        auto done = pending.front();
        pending.pop_front();
        done->finish(QVariant::fromValue(answer));
    }

    std::vector<WShareRequest> requests;
    std::deque<WPlatformError> failures;
    WShareResult result { WShareStatus::success, {}, {} };
    // While this is set, the answer comes from release() and `result` is not used.
    bool hold = false;
    std::deque<std::shared_ptr<WPlatformDone>> pending;
};

// Records each document handed to the print panel and answers `printed`.
class WFakePrintPanel : public WPrintPanel {
public:
    struct Job {
        QByteArray pdf;
        QString name;
    };
    QCoro::Task<bool> print(QByteArray pdf, QString jobName) override
    {
        jobs.push_back({ pdf, jobName });
        co_return printed;
    }

    std::vector<Job> jobs;
    bool printed = true;
};

class WFakeMailComposer : public WMailComposer {
public:
    QCoro::Task<void> compose(WMail mail) override
    {
        // Kept even when the composer goes on to refuse the mail.
        mails.push_back(mail);
        if (!accepts)
            throw WPlatformError(QStringLiteral("not_available"), QStringLiteral("refused"));
        co_return;
    }

    std::vector<WMail> mails;
    bool accepts = true;
};

class WFakeUrlLauncher : public WUrlLauncher {
public:
    bool canLaunch(const QUrl& url) override { return url.isValid() && launchable; }
    QCoro::Task<bool> launch(QUrl url, WLaunchMode mode) override
    {
        launches.emplace_back(url, mode);
        // A failure set for the mode wins over both kinds of answer, and it stays set for later
        // launches.
        if (auto it = failModes.find(int(mode)); it != failModes.end())
            throw WPlatformError(QStringLiteral("error"), it->second);
        // An entry for the mode overrides the general answer: with `answer` true and false stored
        // for one mode, that mode reports false and the others true.
        co_return answers.count(int(mode)) ? answers.at(int(mode)) : answer;
    }

    std::vector<std::pair<QUrl, WLaunchMode>> launches;
    bool launchable = true;
    bool answer = true;
    std::map<int, bool> answers;
    std::map<int, QString> failModes;
};

class WFakeMediaPicker : public WMediaPicker {
public:
    QCoro::Task<std::optional<QString>> pickImage(std::optional<QString> title = std::nullopt) override
    {
        imageTitle = std::move(title);
        // The title is stored first, then one() does the counting and the failing that the
        // single-item picks share.
        return one(image);
    }
    QCoro::Task<std::optional<QString>> pickVideo() override { return one(video); }
    QCoro::Task<std::optional<QString>> takePhoto() override { return one(photo); }
    QCoro::Task<std::optional<QString>> pickFile(QStringList extensions) override
    {
        fileExtensions = extensions;
        return one(file);
    }
    QCoro::Task<QStringList> pickImages() override
    {
        ++calls;
        if (failure)
            throw *failure;
        // An explicit copy leaves `images` filled for the next call.
        co_return QStringList(images);
    }

    std::optional<QString> image;
    std::optional<QString> video;
    std::optional<QString> photo;
    std::optional<QString> file;
    QStringList fileExtensions; // what the last pickFile asked for
    std::optional<QString> imageTitle; // what the last pickImage said the picture is for
    QStringList images;
    // Unlike the share sheet's queue, this is not used up: all picks throw until the test resets
    // it.
    std::optional<WPlatformError> failure;
    int calls = 0;

private:
    // Takes the answer by value, so co_return gives away the parameter and the scripted member
    // keeps its value.
    QCoro::Task<std::optional<QString>> one(std::optional<QString> answer)
    {
        ++calls;
        if (failure)
            throw *failure;
        co_return answer;
    }
};

class WFakeGallerySaver : public WGallerySaver {
public:
    QCoro::Task<QVariant> save(QString path, QString name) override
    {
        saved.push_back(path);
        names.push_back(name);
        co_return answer;
    }

    // Filled in step with `names`: the entries at one index belong to the same save.
    std::vector<QString> saved;
    std::vector<QString> names;
    QVariant answer;
};

class WFakeReviewService : public WReviewService {
public:
    QCoro::Task<bool> isAvailable() override
    {
        ++availabilityChecks;
        co_return available;
    }
    QCoro::Task<void> requestReview() override
    {
        ++requests;
        co_return;
    }
    void openStoreListing(const QString& appStoreId) override { listings.push_back(appStoreId); }

    // Read by isAvailable() alone; requestReview() counts a request whatever this says.
    bool available = true;
    int availabilityChecks = 0;
    int requests = 0;
    std::vector<QString> listings;
};

class WFakeHaptics : public WHaptics {
public:
    void heavyImpact() override { ++impacts; }
    int impacts = 0;
};

class WFakeAppSettings : public WAppSettingsPane {
public:
    QCoro::Task<void> open() override
    {
        ++opened;
        co_return;
    }
    int opened = 0;
};

// Answers `picked` (none: the user closed the picker) and counts the picks.
class WFakeContactPicker : public WContactPicker {
public:
    bool isAvailable() const override { return available; }
    QCoro::Task<std::optional<QString>> pickPhoneNumber() override
    {
        ++picks;
        co_return picked;
    }

    // Does not hold back pickPhoneNumber(), which counts and answers even when this is false.
    bool available = true;
    std::optional<QString> picked;
    int picks = 0;
};
