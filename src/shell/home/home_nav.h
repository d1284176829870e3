#pragma once

#include "data/models/folder_model.h"
#include "data/models/note_model.h"
#include "data/models/source_model.h"
#include "shell/home/home_filter.h"

#include <QString>
#include <QStringList>

#include <optional>

// Where the home page stands: its section, the library's filters and the notebook opened inside
// the page (with the note and first source it opened on).
struct HomeNav {
    MacHomeSection section = MacHomeSection::notebooks;
    QString searchText;
    std::optional<FolderModel> folder;
    QStringList tags;
    std::optional<qint64> notebookId;
    std::optional<NoteModel> note;
    bool isCreate = false;
    std::optional<SourceModel> source;

    // Closes the notebook opened inside the page.
    void clearNotebook()
    {
        notebookId.reset();
        note.reset();
        isCreate = false;
        source.reset();
    }
};
