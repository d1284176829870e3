#pragma once

#include "data/models/notebook_model.h"
#include "data/models/source_model.h"

#include <memory>

class QWidget;

// Editing, copying and sharing a source's content, behind one replaceable object so the views
// that offer them (the brief card, the details page) can be tested with a recording fake. The
// default starts the real action (SourceContentFlows) without waiting for it.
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
