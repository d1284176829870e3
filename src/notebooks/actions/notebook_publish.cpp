/*
 * Turns an optional post type name into an output kind and hands the notebook with it to
 * OutputServices, waiting until publishing ends.
 */
#include "notebooks/actions/notebook_utils.h"

#include "data/models/post_model.h"
#include "shell/services/output_services.h"

QCoro::Task<void> NotebookUtils::handlePublish(
    QWidget* context, NotebookModel notebook, std::optional<QString> type, bool isInfographic)
{
    // The share sheet names a post type; the notebook page leaves the kind to the road's picker.
    std::optional<OutputKind> kind;
    if (type) {
        // A type that matches no case leaves `kind` empty, just as a missing type does.
        switch (PostType::fromString(*type)) {
        // The infographic flag counts for slides alone: "slide" with it set gives infographic,
        // while a podcast stays a podcast.
        case PostType::slide:
            kind = isInfographic ? OutputKind::infographic : OutputKind::slide;
            break;
        case PostType::image:
            kind = OutputKind::infographic;
            break;
        case PostType::podcast:
            kind = OutputKind::podcast;
            break;
        case PostType::blog:
            kind = OutputKind::blog;
            break;
        case PostType::brainrot:
            kind = OutputKind::brainrot;
            break;
        }
    }
    QCoro::Task<void> publishing = Services::get<OutputServices>().publish(context, std::move(notebook), kind);
    co_await std::move(publishing);
}
