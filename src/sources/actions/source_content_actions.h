#pragma once

#include "data/models/notebook_model.h"
#include "data/models/source_model.h"

#include <memory>

class QWidget;

// Editing, copying and sharing a source's content, behind one replaceable object so the views
// that offer them (the brief card, the details page) do not wait for their full behaviour. The
// default only logs that the action is not available yet; tests install a recording fake.
class SourceContentActions {
public:
    virtual ~SourceContentActions() = default;

    virtual void editSourceContent(QWidget* context, const SourceModel& source);
    virtual void copySourceContent(QWidget* context, const SourceModel& source, bool withTimestamp, bool withWatermark);
    virtual void shareSourceContent(QWidget* context, const SourceModel& source, const NotebookModel& notebook,
        bool withTimestamp, bool withWatermark);
    virtual void shareSourceAudio(const SourceModel& source);

    static SourceContentActions& instance();
    // None restores the default.
    static void setInstance(std::shared_ptr<SourceContentActions> actions);
};
