/*
 * Allows each action on files and folders, except downloading folders.
 */
#include "row_actions.h"

bool RowActions::applies(Action action, bool isFolder)
{
    return action != Download || !isFolder;
}
