/*
 * Looks up the entry behind an action id and passes it to NoteCreateUtils, and opens tapped notes
 * through a short-lived NoteMixin. User templates are searched by numeric id, built-in kinds in
 * the catalogue; an id that resolves to nothing throws before any creation starts.
 */
#include "notes/create/note_generation_services.h"

#include "kit/w_exception.h"
#include "notes/actions/note_mixin.h"
#include "notes/catalog/template_list.h"
#include "notes/create/note_create_utils.h"
#include "notes/store/template_provider.h"

#include <QPointer>

QCoro::Task<void> NoteGenerationServices::handleCreateNote(QWidget* context, QString actionId, bool isCustomized,
    NotebookModel notebook, LinkHandler contentLinkHandler, bool isAction)
{
    std::optional<ActionItem> action;
    if (isCustomized) {
        if (TemplateProvider* templates = TemplateProvider::find()) {
            for (const TemplateModel& candidate : templates->list()) {
                if (candidate.id && QString::number(*candidate.id) == actionId)
                    action = TemplateModelExtension::toActionItem(candidate);
            }
        }
    } else {
        action = TemplateList::instance().getActionItem(actionId);
        // The fixed study entries serve only as a fallback, when the catalogue has no match for
        // the id.
        if (!action && actionId == QLatin1String("quiz"))
            action = TemplateList::instance().quizItem();
        if (!action && actionId == QLatin1String("flash"))
            action = TemplateList::instance().flashItem();
        if (!action && actionId == QLatin1String("todo"))
            action = TemplateList::instance().todoItem();
    }
    if (!action)
        throw WException(QStringLiteral("notFound"), QStringLiteral("unknown note kind ") + actionId);
    // No picked template is passed, so the request carries no "template_type".
    co_await NoteCreateUtils::handleCreateNote(context, *action, notebook, std::move(contentLinkHandler), isAction);
}

QCoro::Task<void> NoteGenerationServices::handleTapNoteCard(
    QWidget* context, NoteModel note, bool asSubPage, LinkHandler linkHandler)
{
    // A mixin of the calling view for this one opening.
    QPointer<NoteMixin> mixin = new NoteMixin(context);
    co_await mixin->handleTapNoteCard(std::move(note), asSubPage, std::move(linkHandler));
    // The mixin may be destroyed while the opening is awaited, so the pointer is tested again.
    if (mixin)
        mixin->deleteLater();
}
