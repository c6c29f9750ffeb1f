// Check boxes, pop-up buttons, sliders and tables of dialog layouts on GtkCheckButton, GtkComboBoxText,
// GtkScale and GtkTreeView over a list store of strings; the choosers on GtkFileChooserDialog.
#include "platform/appkit/dialogcontrols.h"

#include <cmath>

#include "platform/appkit/gtk_private.h"
#include "platform/appkit/textcodec.h"

namespace vx {

namespace {

// Gives widgets that a layout has already built the interface of this layer's controls, and runs
// the file choosers. Most calls go straight to the GTK widget, which holds the state. A table
// instead shows a copy: reloadData pulls every cell from the data source into a list store, so it
// has to be called again after the data changes. Selection changes travel from GTK through
// onTableSelection to the table's action. Both choosers share runChooser, whose run registers with
// the other modal runs and can be cancelled with them.
void onTableSelection(GtkTreeSelection*, gpointer data) {
  Ref<TableView> table(static_cast<TableView*>(data));  // the action may close the table's window
  table->selectionChanged();
}

// A cell's text through a string column of the table's store, never as markup.
void ensureTextCell(GtkTreeViewColumn* column, int index) {
  // The list is a copy to be freed here, while the renderers stay the column's. A renderer from
  // the layout is reused, and a text renderer is packed only when the column has none.
  GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column));
  GtkCellRenderer* cell = cells ? GTK_CELL_RENDERER(cells->data) : nullptr;
  g_list_free(cells);
  if (!cell) {
    cell = gtk_cell_renderer_text_new();
    gtk_tree_view_column_pack_start(column, cell, TRUE);
  }
  // This call first clears the renderer's earlier attribute mappings, so one set in the layout
  // does not survive it.
  gtk_tree_view_column_set_attributes(column, cell, "text", index, nullptr);
}

// Writes to chosen only when it returns true. An accepted choice without a local path counts as a
// cancel.
bool runChooser(GtkFileChooserAction action, const char* title, const char* start, std::string* chosen) {
  GtkWidget* dialog = gtk_file_chooser_dialog_new(title, nullptr, action, "_Cancel", GTK_RESPONSE_CANCEL,
                                                  action == GTK_FILE_CHOOSER_ACTION_SAVE ? "_Save" : "_Open",
                                                  GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, FALSE);
  gtk_file_chooser_set_create_folders(chooser, TRUE);
  if (start && *start) gtk_file_chooser_set_current_folder(chooser, start);
  bool ok = runGtkDialog(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL) == GTK_RESPONSE_ACCEPT;
  if (ok) {
    gchar* path = gtk_file_chooser_get_filename(chooser);
    ok = path != nullptr;
    if (ok) *chosen = path;
    g_free(path);
  }
  // gtk_dialog_run leaves the dialog alive, so it is destroyed here, after the path has been read
  // from it.
  gtk_widget_destroy(dialog);
  return ok;
}

}  // namespace

void setControlEnabled(View* control, bool enabled) {
  if (control) gtk_widget_set_sensitive(control->widget(), enabled);
}

// Reads the control's own flag: a control inside a disabled container still reports true. A null
// control reports false.
bool isControlEnabled(View* control) {
  return control && gtk_widget_get_sensitive(control->widget());
}

CheckBox::CheckBox(GtkWidget* borrowed) : View(borrowed, {0, 0, 0, 0}, true) {}

bool CheckBox::state() const {
  return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget()));
}

void CheckBox::setState(bool on) {
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget()), on);
}

PopUpButton::PopUpButton(GtkWidget* borrowed) : View(borrowed, {0, 0, 0, 0}, true) {
  GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(widget()));
  // Counts the items the layout itself supplied. From here on the count is kept by hand, so items
  // have to be added and removed through this class for selectItemAtIndex to judge its range
  // rightly.
  m_nItems = model ? gtk_tree_model_iter_n_children(model, nullptr) : 0;
}

void PopUpButton::removeAllItems() {
  gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(widget()));
  m_nItems = 0;
}

void PopUpButton::addItem(const char* title) {
  gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(widget()), validOrEmpty(title));
  ++m_nItems;
}

std::string PopUpButton::itemTitle(int index) const {
  GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(widget()));
  GtkTreeIter iter;
  if (!model || !gtk_tree_model_iter_nth_child(model, &iter, nullptr, index)) return {};
  gchar* text = nullptr;
  // Column 0 holds the item's text. The string is a copy that has to be freed, and -1 ends the
  // argument list.
  gtk_tree_model_get(model, &iter, 0, &text, -1);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

int PopUpButton::indexOfSelectedItem() const {
  return gtk_combo_box_get_active(GTK_COMBO_BOX(widget()));
}

void PopUpButton::selectItemAtIndex(int index) {
  // With three items, index 3 or -5 becomes -1, the one value GTK takes as "no selection".
  gtk_combo_box_set_active(GTK_COMBO_BOX(widget()), index >= 0 && index < m_nItems ? index : -1);
}

Slider::Slider(GtkWidget* borrowed) : View(borrowed, {0, 0, 0, 0}, true) {}

int Slider::intValue() const {
  // Rounds to the nearest whole number, halves away from zero: 2.5 gives 3, and 2.9999 gives 3
  // where a cast would give 2.
  return int(lround(gtk_range_get_value(GTK_RANGE(widget()))));
}

void Slider::setIntValue(int value) {
  gtk_range_set_value(GTK_RANGE(widget()), value);
}

TableView::TableView(GtkWidget* borrowed) : View(borrowed, {0, 0, 0, 0}, true) {
  GtkTreeView* tree = GTK_TREE_VIEW(widget());
  int columns = int(gtk_tree_view_get_n_columns(tree));
  // One string column in the store for each column of the view, under the same index. A list store
  // needs at least one column, so a view without columns still gets one.
  std::vector<GType> types(size_t(columns > 0 ? columns : 1), G_TYPE_STRING);
  GtkListStore* store = gtk_list_store_newv(int(types.size()), types.data());
  for (int c = 0; c < columns; ++c) ensureTextCell(gtk_tree_view_get_column(tree, c), c);
  gtk_tree_view_set_model(tree, GTK_TREE_MODEL(store));
  // The tree view holds its own reference to the store now.
  g_object_unref(store);
  m_pSelection = gtk_tree_view_get_selection(tree);
  g_object_ref(m_pSelection);  // a destroyed tree view lets go of its selection before this view goes
  gtk_tree_selection_set_mode(m_pSelection, GTK_SELECTION_SINGLE);
  // The handler carries a plain pointer to this table and takes no reference, so the destructor
  // has to disconnect it. It is connected after the mode is set, so that setting up reports no
  // change.
  m_nSelectionHandler = g_signal_connect(m_pSelection, "changed", G_CALLBACK(onTableSelection), this);
}

TableView::~TableView() {
  if (g_signal_handler_is_connected(m_pSelection, m_nSelectionHandler))
    g_signal_handler_disconnect(m_pSelection, m_nSelectionHandler);
  g_object_unref(m_pSelection);
}

// The id the layout gave the column, which reloadData passes to the data source as the column's
// name. Empty when there is no such column.
std::string TableView::columnIdentifier(int column) const {
  GtkTreeViewColumn* c = gtk_tree_view_get_column(GTK_TREE_VIEW(widget()), column);
  const char* id = c ? gtk_buildable_get_name(GTK_BUILDABLE(c)) : nullptr;
  return id ? id : "";
}

void TableView::reloadData() {
  GtkTreeView* tree = GTK_TREE_VIEW(widget());
  GtkListStore* store = GTK_LIST_STORE(gtk_tree_view_get_model(tree));
  // Read before the clear, which drops the selection. The selection action can therefore run
  // during a reload with selectedRow() at -1, and again when the row is restored.
  int keep = selectedRow();
  gtk_list_store_clear(store);
  int columns = int(gtk_tree_view_get_n_columns(tree));
  // Without a data source there are no rows, so the loop below never reaches the null pointer.
  int rows = m_pSource ? m_pSource->tableNumberOfRows(this) : 0;
  std::vector<std::string> ids;
  for (int c = 0; c < columns; ++c) ids.push_back(columnIdentifier(c));
  for (int r = 0; r < rows; ++r) {
    GtkTreeIter iter;
    gtk_list_store_append(store, &iter);
    for (int c = 0; c < columns; ++c) {
      std::string text = m_pSource->tableValue(this, ids[size_t(c)], r);
      gtk_list_store_set(store, &iter, c, validOrEmpty(text.c_str()), -1);
    }
  }
  // Row 2 is selected again if three rows come back; with only two, nothing is selected.
  if (keep >= 0 && keep < rows) selectRow(keep);
}

int TableView::numberOfRows() const {
  return gtk_tree_model_iter_n_children(gtk_tree_view_get_model(GTK_TREE_VIEW(widget())), nullptr);
}

int TableView::selectedRow() const {
  GtkTreeModel* model = nullptr;
  GtkTreeIter iter;
  if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(widget())), &model, &iter))
    return -1;
  GtkTreePath* path = gtk_tree_model_get_path(model, &iter);
  // The store is a flat list, so the path has a single index, and that is the row number.
  int row = gtk_tree_path_get_indices(path)[0];
  gtk_tree_path_free(path);
  return row;
}

void TableView::selectRow(int row) {
  GtkTreeView* tree = GTK_TREE_VIEW(widget());
  GtkTreeSelection* selection = gtk_tree_view_get_selection(tree);
  if (row < 0 || row >= numberOfRows()) {
    gtk_tree_selection_unselect_all(selection);
    return;
  }
  // The -1 ends the list of indices; it is not a row.
  GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
  gtk_tree_selection_select_path(selection, path);
  // Without alignment the view scrolls only as far as it must, and not at all when the row is
  // already visible.
  gtk_tree_view_scroll_to_cell(tree, path, nullptr, FALSE, 0, 0);
  gtk_tree_path_free(path);
}

void TableView::selectionChanged() {
  if (m_selectionAction) m_selectionAction();
}

bool runFolderChooser(const char* start, std::string* chosen) {
  return runChooser(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "Choose a folder", start, chosen);
}

bool runFileChooser(bool save, std::string* chosen) {
  return runChooser(save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
                    save ? "Save as" : "Open", nullptr, chosen);
}

}  // namespace vx
