#pragma once

#include "data/models/notebook_model.h"
#include "data/models/source_model.h"

#include <optional>

// What the notebook page works on, shared by its controller and the controller's parts: the
// working copy of the notebook, whether the page creates it, whether this notebook records now
// and its first source.
struct DetailsState {
    NotebookModel item;
    bool isCreate = false;
    bool isRecording = false;
    std::optional<SourceModel> firstSource;
};
