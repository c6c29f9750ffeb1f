// Tree-view calls in Win32 terms on the platform's outline view. A tree handle is the scroll view that
// CreateOutlineView returns: its document is the outline, its superview the SoundSelectView that owns the
// item tree (an invisible root with the items below it). The outline shows the tree as it was at the
// last TreeView_Update; its selection changes reach the owner's window object as WM_NOTIFY with the
// selected item's parameter, and a click on a row opens or closes it (with its descendants while Alt,
// the Option key, is held). Main thread only.
#pragma once

#include "windowing/treeitem.h"
#include "windowing/windef.h"

// In a SoundSelectView: an outline with one column "Bank", inside a scroll view, which is returned. The
// frame is in the parent's platform coordinates. Null when parent is no SoundSelectView.
HWND CreateOutlineView(HWND parent, int x, int y, int width, int height, int id);

// A new last child of parent (of the root for null); returns it, or null without an owning view.
HTREEITEM TreeView_InsertItem(HWND tree, HTREEITEM parent, const char* title, uint64_t param);
HTREEITEM TreeView_GetRoot(HWND tree);
uint64_t TreeView_GetItemParam(HWND tree, HTREEITEM item);
HTREEITEM TreeView_GetChild(HWND tree, HTREEITEM item);
HTREEITEM TreeView_GetNextSibling(HWND tree, HTREEITEM item);
// Opens the item's chain of parents and closes every other branch on the way, selects its row (the
// one selected row) and scrolls to it.
void TreeView_SelectItem(HWND tree, HTREEITEM item);
// The item's row in the tree's client coordinates; false, leaving r alone, when it has no row.
bool TreeView_GetItemRect(HWND tree, HTREEITEM item, RECT* r, BOOL textOnly);
void TreeView_Update(HWND tree);
