#pragma once

#include "data/models/podcast_item.h"
#include "kit/models/w_option_item.h"
#include "shell/services/services.h"

#include <QList>
#include <QObject>
#include <QVariantMap>

#include <qcorotask.h>

#include <optional>

class QWidget;

// What the lower subsystems use of the study and media outputs. The default knows no short-video
// backgrounds and names a podcast speaker by the voice id.
class OutputServices : public QObject {
    Q_OBJECT
public:
    // The short-video backgrounds in catalogue order; the first one is the fallback.
    virtual QList<WOptionItem> brainrotOptions() const { return {}; }
    // The name shown for a script line's speaker.
    virtual QString speakerDisplayName(const PodcastItem& item) const { return item.voiceId(); }
    // `PodcastConfigSheet`: "speaker_1_voice", "speaker_2_voice", "length", "format", "language"
    // and "input" as texts, or none when dismissed. `BrainrotConfigSheet`: "voice_id", "video_id"
    // (texts) and "no_watermark" (bool), or none. Until the options sheets land, the defaults ask
    // with a plain action sheet whose one choice goes on with no options (the server's own).
    virtual QCoro::Task<std::optional<QVariantMap>> showPodcastConfigSheet(QWidget* context);
    virtual QCoro::Task<std::optional<QVariantMap>> showBrainrotConfigSheet(QWidget* context);
};

template <> struct ServiceDefault<OutputServices> {
    static std::shared_ptr<OutputServices> makeDefault() { return std::make_shared<OutputServices>(); }
};
