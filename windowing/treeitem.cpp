// Tree items. Fed by TreeView_InsertItem; read by the outline's data source and the TreeView_* walks.
#include "windowing/treeitem.h"

#include "platform/appkit/textcodec.h"

NSTreeItem::NSTreeItem(const char* title, uint64_t param, NSTreeItem* parent)
    : m_title(vx::isValidUTF8(title) ? title : ""), m_param(param), m_parent(parent) {}

NSTreeItem* NSTreeItem::child(int index) const {
  return index >= 0 && index < numberOfChildren() ? m_child[index].get() : nullptr;
}

void NSTreeItem::add(NSTreeItem* child) { m_child.emplace_back(child); }

int NSTreeItem::index(const NSTreeItem* child) const {
  for (int i = 0; i < numberOfChildren(); ++i)
    if (m_child[i].get() == child) return i;
  return -1;
}
