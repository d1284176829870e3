/*
 * Decides which notebooks the library lists and which parts of the home page show. The list filter
 * runs its tests from cheap to costly, and a notebook has to pass each one in force. The view
 * conditions are pure functions of HomeViewState that build on one another, so a change to one
 * reaches those that call it.
 */
#include "shell/home/home_filter.h"

#include "data/extensions/source_model_extension.h"
#include "shell/services/notebook_services.h"
#include "shell/services/source_services.h"

#include <algorithm>

namespace {

// Tags "#work" and "art" become "art,work". One leading # is dropped before sorting, so marked and
// plain tags sort alike.
QString homeFilterSortedTags(const NotebookModel& notebook)
{
    QStringList tags = notebook.tag_list.value_or(QStringList());
    for (QString& tag : tags)
        if (tag.startsWith(QLatin1Char('#')))
            tag.remove(0, 1);
    // Code-unit order, as the tag filter compares.
    std::sort(tags.begin(), tags.end(), [](const QString& a, const QString& b) { return a < b; });
    return tags.join(QLatin1Char(','));
}

// A search for "roadmap" or "#roadmap" finds the notebooks tagged with it.
bool homeFilterTagMatches(const NotebookModel& notebook, QString needle)
{
    if (needle.startsWith(QLatin1Char('#')))
        needle.remove(0, 1);
    // A lone "#" leaves an empty text, which every tag would contain; it must match nothing.
    if (needle.isEmpty())
        return false;
    const QStringList tags = notebook.tag_list.value_or(QStringList());
    return std::any_of(tags.cbegin(), tags.cend(), [&needle](const QString& tag) {
        // Only the tag is lowered here, so the needle has to arrive in lower case, as homeGetList
        // passes it.
        return (tag.startsWith(QLatin1Char('#')) ? tag.mid(1) : tag).toLower().contains(needle);
    });
}

} // namespace

QList<NotebookModel> homeGetList(const QList<NotebookModel>& list, const QString& search, const QStringList& tags,
    const std::optional<FolderModel>& folder, const NotebookServices& notebooks, const SourceServices& sources)
{
    if (search.isEmpty() && tags.isEmpty() && !folder)
        return list;
    const QString needle = search.toLower();
    // Joined in the order given and matched as one piece, so the caller's tags should be sorted
    // and without #. "art,work" is found in "art,work,zoo".
    const QString joinedTags = tags.join(QLatin1Char(','));
    QList<NotebookModel> result;
    for (const NotebookModel& notebook : list) {
        if (folder && notebook.fid != folder->fid)
            continue;
        if (!tags.isEmpty() && !homeFilterSortedTags(notebook).contains(joinedTags))
            continue;
        if (!needle.isEmpty()) {
            bool found = notebooks.displayTitle(notebook).toLower().contains(needle)
                || homeFilterTagMatches(notebook, needle);
            // The source is looked up only when title and tags both miss.
            if (!found) {
                const std::optional<SourceModel> first = sources.getSourceByNotebook(notebook);
                if (first && NoteSourceModelExtension::isYoutube(*first))
                    found = sources.lazyScript(*first).toLower().contains(needle);
                // Also tried for a video whose transcript did not match.
                if (!found && first)
                    found = first->content.value_or(QString()).toLower().contains(needle);
            }
            if (!found)
                continue;
        }
        result.append(notebook);
    }
    return result;
}

QStringList homeGetTagList(const std::optional<SettingsModel>& settings, const QList<NotebookModel>& notebooks)
{
    // Missing settings, or a missing switch, count as tags turned off.
    if (!settings || !settings->data || !settings->data->tag_enabled.value_or(false))
        return {};
    WUniqueList<QString> tags;
    // The settings' tags go in first, so they keep their place when a notebook repeats one.
    tags.addAll(settings->data->tags);
    for (const NotebookModel& notebook : notebooks)
        tags.addAll(notebook.tag_list.value_or(QStringList()));
    return tags.list();
}

bool HomeViewState::showNotebooksListTopBar() const
{
    return section == MacHomeSection::notebooks && !selectedNotebookId && selectedTags.isEmpty() && searchText.isEmpty();
}

bool HomeViewState::showEmbeddedDetails() const
{
    // Search results open a tapped notebook like the library does (the results wait, hidden, below it).
    return !isEditMode && section == MacHomeSection::notebooks && selectedNotebookId;
}

bool HomeViewState::showAlternateContent() const
{
    // Edit mode overrules even the chat section.
    return !isEditMode && (showEmbeddedDetails() || section == MacHomeSection::chat);
}

bool HomeViewState::showFloatingButton() const { return showNotebooksListTopBar() && !hasFolder && !hasSubPage; }

bool HomeViewState::allNotebooksSelected() const
{
    // Unlike showFloatingButton, this stays true under an open sub page.
    return section == MacHomeSection::notebooks && !hasFolder && selectedTags.isEmpty() && searchText.isEmpty()
        && !selectedNotebookId;
}

bool HomeViewState::newButtonPresent() const
{
    // While loading, the slot is empty whatever the other conditions say.
    if (loading || showAlternateContent())
        return false;
    return showFloatingButton() && !recording && !isEditMode;
}
