// Tree-view calls. Fed by the sound browser; they walk the owner's item tree and drive its outline.
#include "windowing/treeview.h"

#include <vector>

#include "platform/appkit/outlineview.h"
#include "windowing/soundselectview.h"
#include "windowing/wingeom.h"

namespace {

struct TreeParts {
  vx::ScrollView* scroll = nullptr;
  vx::OutlineView* outline = nullptr;
  SoundSelectView* owner = nullptr;
};

// The tree's handle is its scroll view: the outline is found below it as the document, the owner
// above it as the direct superview. Any other handle gives all nulls, and outline or owner can
// also be null alone, so callers test the part they use.
TreeParts partsOf(HWND tree) {
  TreeParts parts;
  parts.scroll = dynamic_cast<vx::ScrollView*>(tree);
  if (!parts.scroll) return {};
  parts.outline = dynamic_cast<vx::OutlineView*>(parts.scroll->documentView());
  parts.owner = dynamic_cast<SoundSelectView*>(parts.scroll->superview());
  return parts;
}

}  // namespace

HWND CreateOutlineView(HWND parent, int x, int y, int width, int height, int) {
  auto* owner = dynamic_cast<SoundSelectView*>(parent);
  if (!owner) return nullptr;
  vx::Rect frame{double(x), double(y), double(width), double(height)};
  vx::Ref<vx::OutlineView> outline = vx::adopt(new vx::OutlineView(frame));
  // The owner keeps this plain pointer so that its destructor can detach itself from the outline.
  owner->setOutlineView(outline.get());
  outline->setDataSource(owner);
  outline->setColumn("Bank", 300, 18);
  vx::Ref<vx::ScrollView> scroll = vx::adopt(new vx::ScrollView(frame));
  scroll->setDocumentView(outline.get());
  owner->addSubview(scroll.get());
  if (vx::Window* window = owner->window()) window->makeFirstResponder(scroll.get());
  // Set last, so that nothing the outline reports while it is being set up reaches the window
  // object as WM_NOTIFY.
  outline->setDelegate(owner);
  return scroll.get();  // the owner's reference keeps it
}

HTREEITEM TreeView_InsertItem(HWND tree, HTREEITEM parent, const char* title, uint64_t param) {
  SoundSelectView* owner = partsOf(tree).owner;
  if (!owner) return nullptr;
  NSTreeItem* under = parent ? parent : owner->root();
  // The parent given here must be the item that add is called on, because the sibling and
  // selection walks climb through it. The outline is not told of the new item; TreeView_Update
  // makes it read the tree again.
  vx::Ref<NSTreeItem> item = vx::adopt(new NSTreeItem(title, param, under));
  under->add(item.get());
  return item.get();  // its parent's reference keeps it
}

HTREEITEM TreeView_GetRoot(HWND tree) {
  SoundSelectView* owner = partsOf(tree).owner;
  // This is the invisible root, not the first row; a walk over the rows starts with
  // TreeView_GetChild on it.
  return owner ? owner->root() : nullptr;
}

uint64_t TreeView_GetItemParam(HWND, HTREEITEM item) { return item ? item->param() : 0; }

HTREEITEM TreeView_GetChild(HWND, HTREEITEM item) { return item ? item->child(0) : nullptr; }

HTREEITEM TreeView_GetNextSibling(HWND, HTREEITEM item) {
  NSTreeItem* parent = item ? item->parent() : nullptr;
  if (!parent) return nullptr;
  int i = parent->index(item);
  // After the last child, i + 1 is out of range and child gives null, which ends a walk. The
  // position is searched anew at each step, so walking a long list costs quadratic time.
  return i < 0 ? nullptr : parent->child(i + 1);
}

void TreeView_SelectItem(HWND tree, HTREEITEM item) {
  TreeParts parts = partsOf(tree);
  if (!parts.outline || !item) return;
  vx::OutlineView* outline = parts.outline;
  // Close every branch beside the item's chain, level by level up to the root; then open the chain from
  // the top down. The invisible root is no row and is neither opened nor closed.
  std::vector<NSTreeItem*> chain;
  NSTreeItem* keep = item;
  // For root > A > B > item, the passes close the siblings of item, then of B, then of A, and
  // chain becomes B, A. Here keep is the child of p that lies on the path and stays open.
  for (NSTreeItem* p = item->parent(); p; keep = p, p = p->parent()) {
    for (int i = 0; i < p->numberOfChildren(); ++i)
      if (p->child(i) != keep) outline->collapseItem(p->child(i), false);
    if (p->parent()) chain.push_back(p);
  }
  // Reversed, the chain opens A before B, so each branch already has a row when its turn comes.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) outline->expandItem(*it, false);
  // Asked only now, because closing and opening branches shifts the rows and an item inside a
  // closed branch has none.
  int row = outline->rowForItem(item);
  if (row < 0) return;
  outline->selectRow(row);
  outline->scrollRowToVisible(row);
}

bool TreeView_GetItemRect(HWND tree, HTREEITEM item, RECT* r, BOOL) {
  TreeParts parts = partsOf(tree);
  if (!parts.outline || !r) return false;
  vx::Rect cell;
  // An item without a visible cell gives false and leaves r as it was.
  if (!parts.outline->frameOfCellInScrollView(parts.outline->rowForItem(item), &cell)) return false;
  *r = topDownRect(cell, parts.scroll->bounds().height);
  return true;
}

void TreeView_Update(HWND tree) {
  if (vx::OutlineView* outline = partsOf(tree).outline) outline->reloadData();
}
