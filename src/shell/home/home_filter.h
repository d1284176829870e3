#pragma once

#include "data/models/folder_model.h"
#include "data/models/notebook_model.h"
#include "data/models/settings_model.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class NotebookServices;
class SourceServices;

// A list that ignores items already in it, in insertion order.
template <class T> class WUniqueList {
public:
    const T& operator[](qsizetype index) const { return m_list[index]; }
    bool isEmpty() const { return m_list.isEmpty(); }
    bool isNotEmpty() const { return !m_list.isEmpty(); }
    qsizetype size() const { return m_list.size(); }
    void insert(qsizetype position, const T& item)
    {
        if (m_set.contains(item))
            return;
        m_set.insert(item);
        m_list.insert(position, item);
    }
    void addAll(const QList<T>& items)
    {
        for (const T& item : items)
            insert(m_list.size(), item);
    }
    const QList<T>& list() const { return m_list; }

private:
    QSet<T> m_set;
    QList<T> m_list;
};

enum class MacHomeSection { chat, notebooks };

// The library filter: folder, tags (joined, as a substring of the notebook's sorted tags) and
// search text (display title, else the first video-link source's transcript, else that source's
// content). With nothing to filter by, the list comes back as it is.
QList<NotebookModel> homeGetList(const QList<NotebookModel>& list, const QString& search, const QStringList& tags,
    const std::optional<FolderModel>& folder, const NotebookServices& notebooks, const SourceServices& sources);

// The tag vocabulary: the settings' tags then every notebook's, when tags are enabled.
QStringList homeGetTagList(const std::optional<SettingsModel>& settings, const QList<NotebookModel>& notebooks);

// The page state the derived conditions read.
struct HomeViewState {
    MacHomeSection section = MacHomeSection::notebooks;
    std::optional<qint64> selectedNotebookId;
    QStringList selectedTags;
    QString searchText;
    bool hasFolder = false;
    bool isEditMode = false;
    bool hasSubPage = false;
    bool loading = false;
    bool recording = false;

    bool showNotebooksListTopBar() const;
    bool showEmbeddedDetails() const;
    bool showAlternateContent() const;
    bool showFloatingButton() const;
    bool allNotebooksSelected() const;
    // Whether the New-button slot holds the button.
    bool newButtonPresent() const;
};
