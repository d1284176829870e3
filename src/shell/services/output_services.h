#pragma once

#include "data/models/podcast_item.h"
#include "kit/models/w_option_item.h"
#include "shell/services/services.h"

#include <QList>
#include <QObject>

// What the lower subsystems use of the study and media outputs. The default knows no short-video
// backgrounds and names a podcast speaker by the voice id.
class OutputServices : public QObject {
    Q_OBJECT
public:
    // The short-video backgrounds in catalogue order; the first one is the fallback.
    virtual QList<WOptionItem> brainrotOptions() const { return {}; }
    // The name shown for a script line's speaker.
    virtual QString speakerDisplayName(const PodcastItem& item) const { return item.voiceId(); }
};

template <> struct ServiceDefault<OutputServices> {
    static std::shared_ptr<OutputServices> makeDefault() { return std::make_shared<OutputServices>(); }
};
