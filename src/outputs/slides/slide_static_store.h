#pragma once

#include <QString>

// Pictures of the slide and infographic sheets and examples live on the product's static file
// store, whose base address is the deployment's "static_store_base".
namespace SlideStaticStore {

inline constexpr const char* kPresentation = "app/navopa/static/presentation/";

// The store's address of `path` ("app/navopa/static/presentation/banner.png"); the bare path
// when no base is set (it then loads nothing).
QString url(const QString& path);

} // namespace SlideStaticStore
