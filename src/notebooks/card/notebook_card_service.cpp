#include "notebooks/card/t_notebook_card.h"
#include "notebooks/store/notebook_provider.h"

// The home library's card, in place of the shell's plain one.
QWidget* NotebookProvider::buildNotebookCard(const NotebookCardParams& params, QWidget* parent)
{
    return new TNotebookCard(params, parent);
}
