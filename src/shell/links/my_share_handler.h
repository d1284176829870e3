#pragma once

#include "shell/share_media_data.h"

#include <nlohmann/json_fwd.hpp>

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The kinds of a shared file, by their index in the share description.
enum class SharedAttachmentType { image = 0, video = 1, audio = 2, file = 3 };

// The description of shared items that the share extension stores: the files and any text.
struct SharedMedia {
    struct Attachment {
        QString path; // possibly in "file://" form
        int type = 0; // a SharedAttachmentType index
    };
    QList<Attachment> attachments;
    std::optional<QString> content;

    // Entries of "attachments" that are not maps, or lack a text "path" or a known integer
    // "type", are left out; the others still arrive.
    static SharedMedia fromJson(const nlohmann::ordered_json& map);
    // The files given to the app on its command line, each of the kind its content type names.
    static SharedMedia fromFiles(const QStringList& paths);
};

// Turns shared items into the input of a new notebook: checks that each file exists, decides the
// kind of source, copies files whose paths hold blanks, and announces "ShareMedia". One share per
// 5 s goes through; the rest are dropped.
class MyShareHandler {
public:
    static constexpr int kThrottleMs = 5000;
    static constexpr int kMaxImages = 10;

    static MyShareHandler& instance();

    // Returns at once.
    void handle(SharedMedia media);
    // The classification of one share, without the throttle: the data announced, or none when
    // nothing usable was shared (the toast says so) or a copy failed.
    std::optional<ShareMediaData> handleNow(const SharedMedia& media);
    // The folder "share_media" under the temporary folder.
    static QString tmpDir();

    void resetForTests();

private:
    MyShareHandler() = default;
};
