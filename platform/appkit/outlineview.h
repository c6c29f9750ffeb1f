// A scroll view, and an outline view (a one-column tree of rows) over GtkTreeView.
//
// The outline holds no items of its own: it asks its data source for the tree (items are the data
// source's opaque pointers, null standing for the invisible root) whenever reloadData is called, and
// shows each item's value as plain text. Rows count the items shown, top to bottom, 0 first; an item
// inside a collapsed branch has no row. The delegate hears of selection changes, also those made by
// selectRow, and of clicks (the outline's action). Main thread only.
#pragma once

#include <string>
#include <unordered_map>

#include "platform/appkit/view.h"

typedef struct _GtkTreeStore GtkTreeStore;
typedef struct _GtkTreeViewColumn GtkTreeViewColumn;

namespace vx {

class OutlineView;

class OutlineDataSource {
 public:
  virtual int outlineNumberOfChildren(void* item) = 0;
  virtual void* outlineChild(int index, void* item) = 0;
  virtual std::string outlineValue(void* item) = 0;  // shown as plain text, never as markup

 protected:
  ~OutlineDataSource() = default;
};

class OutlineDelegate {
 public:
  virtual void outlineSelectionDidChange(OutlineView* outline) = 0;
  // After a click on a row's text or on the empty area below the rows; clickedRow() tells which.
  virtual void outlineClicked(OutlineView* outline) = 0;

 protected:
  ~OutlineDelegate() = default;
};

class ScrollView : public View {
 public:
  explicit ScrollView(const Rect& frame);

  // Takes a reference; the document scrolls inside the view.
  void setDocumentView(View* document);
  View* documentView() const { return subviews().empty() ? nullptr : subviews().front(); }

  bool acceptsFirstResponder() const override;
  GtkWidget* focusWidget() const override;

 protected:
  void attachChild(View* child) override;
  void placeChild(View* /*child*/) override {}
};

class OutlineView : public View {
 public:
  explicit OutlineView(const Rect& frame);

  // The one column, which shows the tree: its header text (plain), fixed width and row height.
  void setColumn(const char* title, double width, double rowHeight);
  void setDataSource(OutlineDataSource* source) { m_pSource = source; }
  void setDelegate(OutlineDelegate* delegate) { m_pDelegate = delegate; }

  // Reads the whole tree from the data source again; expanded and selected items stay so.
  void reloadData();

  int numberOfRows() const;
  int rowForItem(void* item) const;  // -1 when the item has no row
  void* itemAtRow(int row) const;    // null outside the rows
  bool isItemExpanded(void* item) const;
  void expandItem(void* item, bool expandChildren);
  void collapseItem(void* item, bool collapseChildren);

  void selectRow(int row);  // the one selected row
  int selectedRow() const;  // -1 when none
  int clickedRow() const { return m_nClickedRow; }
  void scrollRowToVisible(int row);

  // The cell of the row in the enclosing scroll view's coordinates; false when there is no such row
  // or no enclosing scroll view.
  bool frameOfCellInScrollView(int row, Rect* frame) const;

  bool acceptsFirstResponder() const override { return true; }

  // For platform/appkit only.
  void selectionChanged();
  void clicked(double binX, double binY);

 protected:
  ~OutlineView() override;

 private:
  void fill(void* parentItem, const std::string& parentPath);

  GtkTreeStore* m_pStore;
  GtkTreeViewColumn* m_pColumn = nullptr;
  OutlineDataSource* m_pSource = nullptr;
  OutlineDelegate* m_pDelegate = nullptr;
  std::unordered_map<void*, std::string> m_rowPaths;  // item -> GtkTreePath string of its store row
  int m_nClickedRow = -1;
  int m_nSilent = 0;  // selection changes made while reloading are not news
};

}  // namespace vx
