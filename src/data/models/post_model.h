#pragma once

#include "kit/models/w_date_time.h"

#include <nlohmann/json_fwd.hpp>

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The state of a post.
struct PostStat {
    enum Value { draft = 0, published = 1, offline = 2, loading = 3, error = -1 };

    // Members in declaration order.
    static const QList<Value>& values();
    // The first member with that number; `draft` when none has it.
    static Value fromValue(qint64 number);
    // The member's name ("draft", "loading", ...).
    static QString toString(Value value);
};

// The kind of a post.
struct PostType {
    enum Value { slide = 1, podcast = 2, blog = 3, image = 4, brainrot = 5 };

    static const QList<Value>& values();
    // `slide` when no member has the number.
    static Value fromValue(qint64 number);
    // Matches the names first, then "1" to "5"; exact comparison, `slide` otherwise.
    static Value fromString(const QString& text);
    static QString toString(Value value);
};

// One published post as the server's post resource returns it.
struct PostModel {
    // Layout settings of a post.
    struct Config {
        std::optional<QString> orientation; // "square", "vertical", "horizontal"

        static Config fromJson(const nlohmann::ordered_json& map);
        nlohmann::ordered_json toJson() const;

        bool operator==(const Config&) const = default;
    };

    // Kind-specific content of a post.
    struct Payload {
        std::optional<qint64> type; // a PostType number refining the post's own type
        std::optional<QString> message;
        std::optional<Config> config;
        std::optional<QString> video_url;
        QStringList images; // never absent

        static Payload fromJson(const nlohmann::ordered_json& map);
        nlohmann::ordered_json toJson() const;

        bool operator==(const Payload&) const = default;
    };

    std::optional<qint64> id;
    std::optional<qint64> uid;
    std::optional<qint64> nid;
    std::optional<qint64> stat; // a PostStat number
    std::optional<qint64> type; // a PostType number
    std::optional<QString> title;
    std::optional<Payload> payload;
    std::optional<QString> snippet;
    std::optional<WDateTime> created_time;
    std::optional<WDateTime> updated_time;

    static PostModel fromJson(const nlohmann::ordered_json& map);
    nlohmann::ordered_json toJson() const;

    bool operator==(const PostModel&) const = default;
};

// The user's public publishing profile.
struct PublishProfileModel {
    std::optional<qint64> id;
    std::optional<qint64> uid;
    std::optional<QString> slug; // address name used in profile and post links
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<WDateTime> created_time;
    std::optional<WDateTime> updated_time;

    static PublishProfileModel fromJson(const nlohmann::ordered_json& map);
    nlohmann::ordered_json toJson() const;

    bool operator==(const PublishProfileModel&) const = default;
};
