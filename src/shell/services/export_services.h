#pragma once

#include "data/models/post_model.h"
#include "shell/services/services.h"

#include <QObject>

#include <qcorotask.h>

#include <optional>

// What the shell uses of the export and publishing subsystem: the user's publishing profile.
// The default holds none and fetches nothing.
class ExportServices : public QObject {
    Q_OBJECT
public:
    // The profile cached for the user, kept; none when nothing is cached.
    virtual QCoro::Task<std::optional<PublishProfileModel>> initPublishProfile();
    // Reads the profile by id 0 from the server and keeps it.
    virtual QCoro::Task<std::optional<PublishProfileModel>> getPublishProfile();
};

template <> struct ServiceDefault<ExportServices> {
    static std::shared_ptr<ExportServices> makeDefault() { return std::make_shared<ExportServices>(); }
};
