#pragma once

#include "data/models/notebook_model.h"

#include <qcorotask.h>

class NotebookProvider;
class QWidget;

namespace NotebookHashtagAction {

// Opens the hashtag editor of one notebook over `context` (`isAdd`: to add a tag) without
// waiting; a changed list is stored through `store`.
QCoro::Task<void> open(NotebookProvider& store, QWidget* context, NotebookModel notebook, bool isAdd);

} // namespace NotebookHashtagAction
