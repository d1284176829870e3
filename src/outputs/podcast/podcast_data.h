#pragma once

#include "data/models/podcast_item.h"
#include "kit/models/w_option_item.h"

#include <nlohmann/json_fwd.hpp>

#include <QList>
#include <QString>

// One voice of the podcast and short-video catalogues.
struct PodcastRole {
    QString id; // sent to the server
    QString name; // shown
    QString preview_audio; // a short sample's URL
    bool hide = false;

    // "id", "name" and "preview_audio" must be texts; "hide" is optional.
    static PodcastRole fromJson(const nlohmann::ordered_json& json);
    bool operator==(const PodcastRole&) const = default;
};

// How the podcast settings sheet was opened: for a note or for a post. It shows the same.
enum class PodcastConfigMode { normal, simple };

// The twelve podcast voices, sorted by name (code units; equal names keep the table's order).
class PodcastData {
public:
    static const PodcastData& instance();

    // The folder of the samples in the static file store.
    static constexpr const char* kPreviewFolder = "zub/podcast/";
    // The sample's address: the store's base (a deployment setting), the folder and the file.
    static QString previewUrl(const QString& storeBase, const QString& file);

    const QList<PodcastRole>& roles() const { return m_roles; }
    // The roles not hidden, in the same order.
    QList<PodcastRole> visibleRoles() const;
    // The first role whose id matches `voice` in any letter case.
    const PodcastRole* findByVoice(const QString& voice) const;

    // The name shown for a line's speaker: the voice's role name, else the voice id in start case.
    QString speakerDisplayName(const PodcastItem& item) const;

    // Built against another store base (tests, and the run that points at a stand-in).
    explicit PodcastData(const QString& storeBase);

private:
    QList<PodcastRole> m_roles;
};

// The three podcast lengths, translated once when first used.
class LengthData {
public:
    static const LengthData& instance();
    const QList<WOptionItem>& options() const { return m_options; }
    // name + " (" + description + ")".
    static QString label(const WOptionItem& option);

private:
    LengthData();
    QList<WOptionItem> m_options;
};
