// One item of a tree view: a title, the caller's value (the sound browser keeps a CBank pointer there),
// its children in insertion order (kept alive by it) and a plain pointer back to its parent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/foundation/object.h"

class NSTreeItem : public vx::Object {
 public:
  // The title is decoded as UTF-8; one that is not valid UTF-8 gives an empty title.
  NSTreeItem(const char* title, uint64_t param, NSTreeItem* parent);

  int numberOfChildren() const { return int(m_child.size()); }
  NSTreeItem* child(int index) const;  // null outside the children
  const std::string& title() const { return m_title; }
  void add(NSTreeItem* child);          // takes a reference
  int index(const NSTreeItem* child) const;  // -1 when it is not a child
  uint64_t param() const { return m_param; }
  NSTreeItem* parent() const { return m_parent; }

 private:
  std::string m_title;
  uint64_t m_param;
  std::vector<vx::Ref<NSTreeItem>> m_child;
  NSTreeItem* m_parent;
};

typedef NSTreeItem* HTREEITEM;
