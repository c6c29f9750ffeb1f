// The controls that dialog layouts hold besides buttons and text: check boxes, pop-up buttons, sliders
// and read-only tables, plus the standard folder and file choosers. A dialog window gets them as its
// outlets (DialogWindow::outlet); their changes reach the window as the layout's actions. Setting a value
// from code raises the same signal a user's change does, so windows that fill themselves ignore their
// actions meanwhile. Texts are UTF-8 and shown as plain text. Main thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/appkit/controls.h"
#include "platform/appkit/view.h"

typedef struct _GtkTreeSelection GtkTreeSelection;

namespace vx {

// A control that takes no input while disabled (drawn greyed out); unlike hiding, it keeps its place.
void setControlEnabled(View* control, bool enabled);
bool isControlEnabled(View* control);

class CheckBox : public View {
 public:
  explicit CheckBox(GtkWidget* borrowed);  // a layout's check button (platform/appkit only)
  bool state() const;
  void setState(bool on);
};

class PopUpButton : public View {
 public:
  explicit PopUpButton(GtkWidget* borrowed);  // a layout's combo box text (platform/appkit only)
  void removeAllItems();
  // A title that is not valid UTF-8 shows as an empty item.
  void addItem(const char* title);
  int numberOfItems() const { return m_nItems; }
  std::string itemTitle(int index) const;
  int indexOfSelectedItem() const;    // -1 when none
  void selectItemAtIndex(int index);  // -1 (or any index outside the items) selects none

 private:
  int m_nItems = 0;
};

class Slider : public View {
 public:
  explicit Slider(GtkWidget* borrowed);  // a layout's scale (platform/appkit only)
  int intValue() const;
  void setIntValue(int value);  // kept within the slider's range
};

class TableView;

class TableDataSource {
 public:
  virtual ~TableDataSource() = default;
  virtual int tableNumberOfRows(TableView* table) = 0;
  // The text of a cell; the column is told by its identifier.
  virtual std::string tableValue(TableView* table, const std::string& column, int row) = 0;
};

// A read-only table whose columns are the layout's tree-view columns, identified by their object ids.
class TableView : public View {
 public:
  explicit TableView(GtkWidget* borrowed);  // a layout's tree view (platform/appkit only)
  ~TableView() override;

  void setDataSource(TableDataSource* source) { m_pSource = source; }
  // Called whenever the selected row changes, also from code.
  void setSelectionAction(std::function<void()> action) { m_selectionAction = std::move(action); }
  // Asks the data source for every row again; the selection stays on the same row number when it exists.
  void reloadData();
  int numberOfRows() const;
  int selectedRow() const;  // -1 when none
  void selectRow(int row);  // -1 selects none
  std::string columnIdentifier(int column) const;

  // For platform/appkit only.
  void selectionChanged();

 private:
  TableDataSource* m_pSource = nullptr;
  std::function<void()> m_selectionAction;
  GtkTreeSelection* m_pSelection;
  unsigned long m_nSelectionHandler = 0;
};

// A modal folder chooser started at folder start (when it names one): folders only, one of them, new
// folders allowed. True with the chosen folder's path on OK.
bool runFolderChooser(const char* start, std::string* chosen);
// A modal chooser of one existing file, or with save true of a file name to save under (new folders
// allowed). True with the path on OK.
bool runFileChooser(bool save, std::string* chosen);

}  // namespace vx
