// Outline over GtkTreeView: the tree is copied from the data source into a GtkTreeStore on every reload
// (column 0 the item, column 1 its text), and each item's store row is remembered by its path string, so
// rows, expansion and geometry are looked up from the item in one step.
#include "platform/appkit/outlineview.h"

#include <vector>

#include "platform/appkit/gtk_private.h"

namespace vx {

namespace {

// The order must match the column types given to gtk_tree_store_new: a pointer, then a string. The
// store does not own the item behind the pointer.
enum { kItemColumn, kTextColumn };

GtkTreeView* treeOf(const OutlineView* outline) { return GTK_TREE_VIEW(outline->widget()); }

// Visits the shown rows top to bottom until visit returns true; gives that row's index, or -1.
template <class Visit>
int walkRows(GtkTreeView* tree, GtkTreeModel* model, GtkTreeIter* parent, int& row, Visit visit) {
  GtkTreeIter it;
  if (!gtk_tree_model_iter_children(model, &it, parent)) return -1;
  do {
    GtkTreePath* path = gtk_tree_model_get_path(model, &it);
    bool stop = visit(&it, path);
    bool open = !stop && gtk_tree_view_row_expanded(tree, path);
    gtk_tree_path_free(path);
    if (stop) return row;
    // All levels of the recursion share row, so the count runs on through open branches: with A
    // open over A1 and A2, then B, the indexes are 0, 1, 2, 3; with A closed, B is 1.
    ++row;
    if (open) {
      // visit is passed by value, so each level works on a copy; a visitor that counts must
      // capture its counter by reference.
      int found = walkRows(tree, model, &it, row, visit);
      if (found >= 0) return found;
    }
  } while (gtk_tree_model_iter_next(model, &it));
  return -1;
}

template <class Visit>
int walkRows(GtkTreeView* tree, Visit visit) {
  int row = 0;
  return walkRows(tree, gtk_tree_view_get_model(tree), nullptr, row, visit);
}

// The store path of a row, or null; free it with gtk_tree_path_free.
GtkTreePath* pathOfRow(GtkTreeView* tree, int row) {
  GtkTreePath* found = nullptr;
  if (row < 0) return nullptr;
  int n = 0;
  walkRows(tree, [&](GtkTreeIter*, GtkTreePath* path) {
    if (n++ < row) return false;
    // walkRows frees its path right after the visit, so a copy has to outlive the walk. A row past
    // the last is never reached and leaves null.
    found = gtk_tree_path_copy(path);
    return true;
  });
  return found;
}

// Gives -1 for a row inside a collapsed branch, since the walk does not enter it.
int rowOfPath(GtkTreeView* tree, GtkTreePath* target) {
  return walkRows(tree, [&](GtkTreeIter*, GtkTreePath* path) { return gtk_tree_path_compare(path, target) == 0; });
}

void onSelectionChanged(GtkTreeSelection*, gpointer data) { static_cast<OutlineView*>(data)->selectionChanged(); }

gboolean onRelease(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  // Clicks on the column header arrive with another GDK window. The test also ensures the
  // bin-window coordinates that clicked expects.
  if (event->button != 1 || event->window != gtk_tree_view_get_bin_window(GTK_TREE_VIEW(widget))) return FALSE;
  // The reference keeps the outline alive if the delegate lets go of it during clicked.
  Ref<OutlineView> outline(static_cast<OutlineView*>(data));
  outline->clicked(event->x, event->y);
  return FALSE;
}

}  // namespace

ScrollView::ScrollView(const Rect& frame) : View(gtk_scrolled_window_new(nullptr, nullptr), frame) {
  GtkScrolledWindow* scrolled = GTK_SCROLLED_WINDOW(widget());
  gtk_scrolled_window_set_policy(scrolled, GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(scrolled, GTK_SHADOW_IN);
}

void ScrollView::setDocumentView(View* document) {
  // A GtkScrolledWindow holds one child, so the old document has to leave before the new one is
  // added.
  if (View* old = documentView()) old->removeFromSuperview();
  addSubview(document);
}

void ScrollView::attachChild(View* child) { gtk_container_add(GTK_CONTAINER(widget()), child->widget()); }

bool ScrollView::acceptsFirstResponder() const {
  return documentView() && documentView()->acceptsFirstResponder();
}

GtkWidget* ScrollView::focusWidget() const {
  return documentView() ? documentView()->focusWidget() : widget();
}

OutlineView::OutlineView(const Rect& frame)
    : View(gtk_tree_view_new(), frame), m_pStore(gtk_tree_store_new(2, G_TYPE_POINTER, G_TYPE_STRING)) {
  GtkTreeView* tree = treeOf(this);
  gtk_tree_view_set_model(tree, GTK_TREE_MODEL(m_pStore));
  gtk_tree_view_set_grid_lines(tree, GTK_TREE_VIEW_GRID_LINES_HORIZONTAL);
  gtk_tree_view_set_enable_search(tree, FALSE);
  GtkTreeSelection* selection = gtk_tree_view_get_selection(tree);
  gtk_tree_selection_set_mode(selection, GTK_SELECTION_SINGLE);
  g_signal_connect(selection, "changed", G_CALLBACK(onSelectionChanged), this);
  g_signal_connect(widget(), "button-release-event", G_CALLBACK(onRelease), this);
}

OutlineView::~OutlineView() {
  // The selection could still change while the tree view is torn down, and the handler would then
  // call a destroyed outline.
  g_signal_handlers_disconnect_by_data(gtk_tree_view_get_selection(treeOf(this)), this);
  g_object_unref(m_pStore);
}

void OutlineView::setColumn(const char* title, double width, double rowHeight) {
  GtkTreeView* tree = treeOf(this);
  if (m_pColumn) gtk_tree_view_remove_column(tree, m_pColumn);
  GtkCellRenderer* text = gtk_cell_renderer_text_new();
  gtk_cell_renderer_set_fixed_size(text, -1, int(rowHeight));
  m_pColumn = gtk_tree_view_column_new_with_attributes(title, text, "text", kTextColumn, nullptr);
  gtk_tree_view_column_set_sizing(m_pColumn, GTK_TREE_VIEW_COLUMN_FIXED);
  // The width is cut to whole pixels, 120.7 to 120. GTK may still widen the last column to fill
  // spare space.
  gtk_tree_view_column_set_fixed_width(m_pColumn, int(width));
  gtk_tree_view_column_set_min_width(m_pColumn, int(width));
  gtk_tree_view_column_set_max_width(m_pColumn, int(width));
  gtk_tree_view_append_column(tree, m_pColumn);
  gtk_tree_view_set_expander_column(tree, m_pColumn);
}

// Appends the children of one item depth first, calling itself for each; a null item with an empty
// path stands for the top level. The source must be set and its tree finite, or the recursion has
// no end.
void OutlineView::fill(void* parentItem, const std::string& parentPath) {
  GtkTreeIter parent;
  bool hasParent =
      !parentPath.empty() && gtk_tree_model_get_iter_from_string(GTK_TREE_MODEL(m_pStore), &parent, parentPath.c_str());
  int n = m_pSource->outlineNumberOfChildren(parentItem);
  for (int i = 0; i < n; ++i) {
    void* item = m_pSource->outlineChild(i, parentItem);
    std::string text = m_pSource->outlineValue(item);
    // GTK takes only valid UTF-8. A bad text leaves an empty row, so the rows stay in step with
    // the source's children.
    if (!g_utf8_validate(text.data(), text.size(), nullptr)) text.clear();
    GtkTreeIter it;
    gtk_tree_store_append(m_pStore, &it, hasParent ? &parent : nullptr);
    gtk_tree_store_set(m_pStore, &it, kItemColumn, item, kTextColumn, text.c_str(), -1);
    gchar* pathText = gtk_tree_model_get_string_from_iter(GTK_TREE_MODEL(m_pStore), &it);
    std::string path = pathText;
    g_free(pathText);
    // A path such as 0:2 is the third child of the first root. It stays right because rows are
    // only appended until the next reload clears both store and map; an item given twice keeps its
    // later path.
    m_rowPaths[item] = path;
    fill(item, path);
  }
}

void OutlineView::reloadData() {
  GtkTreeView* tree = treeOf(this);
  GtkTreeModel* model = GTK_TREE_MODEL(m_pStore);
  std::vector<void*> expanded;
  // Expansion and selection are remembered by item, as row numbers may shift. After the reload the
  // pointers serve only as lookup keys, so an item that is gone is simply not found.
  walkRows(tree, [&](GtkTreeIter* it, GtkTreePath* path) {
    if (gtk_tree_view_row_expanded(tree, path)) {
      void* item;
      gtk_tree_model_get(model, it, kItemColumn, &item, -1);
      expanded.push_back(item);
    }
    return false;
  });
  void* selected = itemAtRow(selectedRow());

  // Clearing the store and selecting again can both raise the selection's changed signal; the
  // counter keeps these steps from the delegate.
  ++m_nSilent;
  gtk_tree_store_clear(m_pStore);
  m_rowPaths.clear();
  if (m_pSource) fill(nullptr, "");
  for (void* item : expanded) expandItem(item, false);  // parents come first in row order
  int row = rowForItem(selected);
  if (row >= 0) selectRow(row);
  --m_nSilent;
  // An item that is still shown, even on another row, counts as no change; the loss of the
  // selected one is reported once, after the silence ends.
  if (selected && row < 0) selectionChanged();
}

int OutlineView::numberOfRows() const {
  int n = 0;
  walkRows(treeOf(this), [&](GtkTreeIter*, GtkTreePath*) {
    ++n;
    return false;
  });
  return n;
}

int OutlineView::rowForItem(void* item) const {
  auto found = m_rowPaths.find(item);
  // An item found in the map can still give -1 below: inside a collapsed branch it has no row.
  if (!item || found == m_rowPaths.end()) return -1;
  GtkTreePath* path = gtk_tree_path_new_from_string(found->second.c_str());
  int row = rowOfPath(treeOf(this), path);
  gtk_tree_path_free(path);
  return row;
}

void* OutlineView::itemAtRow(int row) const {
  // A row of -1 or past the end gives null, so reloadData can pass on an empty selection
  // unchecked.
  GtkTreePath* path = pathOfRow(treeOf(this), row);
  if (!path) return nullptr;
  GtkTreeIter it;
  void* item = nullptr;
  if (gtk_tree_model_get_iter(GTK_TREE_MODEL(m_pStore), &it, path))
    gtk_tree_model_get(GTK_TREE_MODEL(m_pStore), &it, kItemColumn, &item, -1);
  gtk_tree_path_free(path);
  return item;
}

bool OutlineView::isItemExpanded(void* item) const {
  auto found = m_rowPaths.find(item);
  if (found == m_rowPaths.end()) return false;
  GtkTreePath* path = gtk_tree_path_new_from_string(found->second.c_str());
  bool open = gtk_tree_view_row_expanded(treeOf(this), path);
  gtk_tree_path_free(path);
  return open;
}

void OutlineView::expandItem(void* item, bool expandChildren) {
  auto found = m_rowPaths.find(item);
  if (found == m_rowPaths.end()) return;
  GtkTreePath* path = gtk_tree_path_new_from_string(found->second.c_str());
  gtk_tree_view_expand_row(treeOf(this), path, expandChildren);
  gtk_tree_path_free(path);
}

// GTK forgets the expansion of rows inside a collapsed branch, so a collapse always takes the
// descendants with it.
void OutlineView::collapseItem(void* item, bool /*collapseChildren*/) {
  auto found = m_rowPaths.find(item);
  if (found == m_rowPaths.end()) return;
  GtkTreePath* path = gtk_tree_path_new_from_string(found->second.c_str());
  gtk_tree_view_collapse_row(treeOf(this), path);
  gtk_tree_path_free(path);
}

void OutlineView::selectRow(int row) {
  GtkTreePath* path = pathOfRow(treeOf(this), row);
  // An index without a row, -1 included, leaves the selection as it is.
  if (!path) return;
  gtk_tree_view_set_cursor(treeOf(this), path, nullptr, FALSE);
  gtk_tree_path_free(path);
}

int OutlineView::selectedRow() const {
  GtkTreeModel* model;
  GtkTreeIter it;
  if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(treeOf(this)), &model, &it)) return -1;
  GtkTreePath* path = gtk_tree_model_get_path(model, &it);
  int row = rowOfPath(treeOf(this), path);
  gtk_tree_path_free(path);
  return row;
}

void OutlineView::scrollRowToVisible(int row) {
  GtkTreePath* path = pathOfRow(treeOf(this), row);
  if (!path) return;
  // With alignment off the two zeros are ignored and GTK scrolls only as far as needed.
  gtk_tree_view_scroll_to_cell(treeOf(this), path, nullptr, FALSE, 0, 0);
  gtk_tree_path_free(path);
}

bool OutlineView::frameOfCellInScrollView(int row, Rect* frame) const {
  auto* scroll = dynamic_cast<ScrollView*>(superview());
  GtkTreePath* path = pathOfRow(treeOf(this), row);
  if (!scroll || !path) {
    if (path) gtk_tree_path_free(path);
    return false;
  }
  // Rows just shown (a branch opened) get their heights when GTK next measures the outline: measure now.
  gtk_widget_queue_resize(widget());
  layoutNow(widget());
  GdkRectangle cell;
  gtk_tree_view_get_cell_area(treeOf(this), path, m_pColumn, &cell);
  gtk_tree_path_free(path);
  int wx, wy, sx, sy;
  // The cell area is in bin-window coordinates, which leave out the header and move with
  // scrolling, so it goes through the tree widget to the scroll view. The flip then uses that
  // view's height: a top of 30 and a height of 20 in 200 give y 150.
  gtk_tree_view_convert_bin_window_to_widget_coords(treeOf(this), cell.x, cell.y, &wx, &wy);
  if (!gtk_widget_translate_coordinates(widget(), scroll->widget(), wx, wy, &sx, &sy)) return false;
  *frame = {double(sx), flipY(sy, cell.height, scroll->frame().height), double(cell.width), double(cell.height)};
  return true;
}

void OutlineView::selectionChanged() {
  if (!m_nSilent && m_pDelegate) m_pDelegate->outlineSelectionDidChange(this);
}

void OutlineView::clicked(double binX, double binY) {
  GtkTreeView* tree = treeOf(this);
  GtkTreePath* path = nullptr;
  GtkTreeViewColumn* column = nullptr;
  // Reset first, so a click below the last row reaches the delegate with -1 and not with the row
  // of an earlier click.
  m_nClickedRow = -1;
  if (gtk_tree_view_get_path_at_pos(tree, int(binX), int(binY), &path, &column, nullptr, nullptr)) {
    GdkRectangle cell;
    gtk_tree_view_get_cell_area(tree, path, column, &cell);
    // The cell starts right of the indentation and the expander: with cell.x 40, a click at 12
    // leaves the clicked row at -1 and does not reach the delegate.
    bool onExpander = binX < cell.x;  // GTK opens and closes the row itself there
    if (!onExpander) m_nClickedRow = rowOfPath(tree, path);
    gtk_tree_path_free(path);
    if (onExpander) return;
  }
  if (m_pDelegate) m_pDelegate->outlineClicked(this);
}

}  // namespace vx
