#pragma once

#include "data/models/source_model.h"
#include "kit/async/w_stream.h"

#include <QDir>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <optional>

// Compresses and uploads photos one at a time under the cancellable upload overlay, keeping a
// local copy of each in the user's "source_images" folder. The images in the order of `paths`;
// a cancel fails with the kit's cancellation error after removing every local copy and uploaded
// object the run made. `progress`, when given, is the stream the overlay's percentage is fed from.
QCoro::Task<QList<SourceImage>> uploadImages(QStringList paths, std::optional<WStream<double>> progress = std::nullopt);

// A date file name ("jpeg") not yet taken in `directory` nor in `taken`: "_1", "_2", ... goes
// before the extension when the plain name is in use.
QString notebookImageFreeName(const QDir& directory, const QStringList& taken);
