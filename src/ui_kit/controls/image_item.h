#pragma once

#include <QString>

#include <optional>

// One picture of the image preview page, shown as a WImage of these values.
struct ImageItem {
    QString url;
    bool cached = true;
    std::optional<QString> fallbackUrl {};
    std::optional<QString> cacheKey {};
    bool operator==(const ImageItem&) const = default;
};
