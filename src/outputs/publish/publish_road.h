#pragma once

#include "data/models/notebook_model.h"
#include "shell/services/output_services.h"

#include <optional>

#include <qcorotask.h>

class QWidget;

// A notebook published as a post (slide deck, infographic, blog, podcast or short video): the
// claim of a publishing space, the kind, its options sheet, the outline of a slide deck, the new
// post and the details page it opens in.
class PublishRoad {
public:
    // Publishes the notebook's first source. Without `kind` the post kinds sheet asks for one;
    // kinds that are not posts publish nothing. Every failure is a toast.
    static QCoro::Task<void> publish(QWidget* context, NotebookModel notebook, std::optional<OutputKind> kind);
};
