#pragma once

#include "data/models/notebook_model.h"
#include "data/models/source_model.h"

#include <QString>

#include <qcorotask.h>

#include <optional>

// What a podcast or a short video is made from: the notebook's first source, whether it makes
// the notebook a PDF notebook, and its copy text.
struct OutputSourceText {
    std::optional<SourceModel> first;
    bool pdfNotebook = false;
    QString text;

    static OutputSourceText of(const NotebookModel& notebook);
    // The text of the notebook's PDF, empty when it has none.
    static QCoro::Task<QString> readPdf(SourceModel source);
    // The signed-in user's storage folder, which the job's storage keys start with.
    static QString storageId();
};
