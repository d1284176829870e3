#pragma once

#include <QString>

// Pictures of the slide, infographic and short-video sheets and examples live on the product's
// static file store, whose base address is the deployment's "static_store_base". The app ships its
// own drawings of them, which are used first.
namespace SlideStaticStore {

inline constexpr const char* kPresentation = "app/navopa/static/presentation/";

// The picture at `path` on the store ("app/navopa/static/presentation/banner.png"): the app's own
// asset ("images/static/presentation/banner.png") when it ships one, else the store's address, else
// the bare path when no base is set (it then loads nothing).
QString url(const QString& path);

} // namespace SlideStaticStore
