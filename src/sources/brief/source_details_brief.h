#pragma once

#include "data/models/notebook_model.h"
#include "data/models/source_model.h"

#include <QList>
#include <QMargins>
#include <QString>
#include <QWidget>

#include <functional>

// What the notebook page gives its source pane; rebuilt by the page as notes and sources change.
struct SourceDetailsBriefParams {
    bool isNotesEmpty = true;
    SourceModel source;
    NotebookModel notebook;
    std::function<void(const QString&)> onTapSuggestion;
    QMargins insets;
    bool hasNotes = false;
    QList<SourceModel> sources;
    bool embedded = false;
    // The key under which the pane's audio view registers in SourceSeekTargets; none leaves it
    // unregistered.
    QString seekKey;
};

// The source pane at the top of a notebook's content: a brief card of the first source, or of
// all sources, with its actions and the notebook's suggestions.
class SourceDetailsBrief : public QWidget {
    Q_OBJECT
public:
    explicit SourceDetailsBrief(SourceDetailsBriefParams params, QWidget* parent = nullptr);
    ~SourceDetailsBrief() override;

    // New values from the page: the card keeps its id and subscriptions.
    void setParams(SourceDetailsBriefParams params);
    const SourceDetailsBriefParams& params() const { return m_params; }

private:
    SourceDetailsBriefParams m_params;
};
