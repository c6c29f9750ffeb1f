// Tree items and the tree-view calls: walking the item tree, and on a real display the outline that
// shows it: selection, opening and closing branches by click, row rectangles.
#include "windowing/treeview.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/windowing/win_testkit.h"
#include "windowing/soundselectview.h"
#include "windowing/wingeom.h"

namespace {

using wintest::RecordingWindow;

TEST(Tree_Items, WalkInInsertionOrderAndEndWithNull) {
  vx::Ref<NSTreeItem> root = vx::adopt(new NSTreeItem("", 0, nullptr));
  const char* titles[] = {"a", "b", "c"};
  for (uint64_t i = 0; i < 3; ++i) root->add(vx::adopt(new NSTreeItem(titles[i], 100 + i, root.get())).get());
  std::vector<std::string> seen;
  for (HTREEITEM it = TreeView_GetChild(nullptr, root.get()); it; it = TreeView_GetNextSibling(nullptr, it)) {
    seen.push_back(it->title());
    EXPECT_EQ(TreeView_GetItemParam(nullptr, it), 100 + seen.size() - 1);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c"}));
  HTREEITEM first = root->child(0);
  EXPECT_EQ(TreeView_GetChild(nullptr, first), nullptr);  // no children
  EXPECT_EQ(TreeView_GetNextSibling(nullptr, root.get()), nullptr);  // the root has no parent
  vx::Ref<NSTreeItem> stranger = vx::adopt(new NSTreeItem("x", 0, root.get()));  // claims a parent, is no child
  EXPECT_EQ(root->index(stranger.get()), -1);
  EXPECT_EQ(TreeView_GetNextSibling(nullptr, stranger.get()), nullptr);
  EXPECT_EQ(root->child(3), nullptr);
  EXPECT_EQ(root->child(-1), nullptr);
}

TEST(Tree_Items, TitleThatIsNotUtf8IsEmpty) {
  vx::Ref<NSTreeItem> item = vx::adopt(new NSTreeItem("bank \x83\x65", 5, nullptr));
  EXPECT_EQ(item->title(), "");
  EXPECT_EQ(item->param(), 5u);
}

class Tree_Outline : public wintest::GuiTest {
 protected:
  void SetUp() override {
    wintest::GuiTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    m_popup = std::make_unique<RecordingWindow>();
    m_popup->create(nullptr, 100, 100, 400, 420, nullptr);
    m_tree = CreateOutlineView(m_popup->hWnd, 0, 0, 0, 0, 124);
    ASSERT_NE(m_tree, nullptr);
    MoveWindowControl(m_tree, 5, 40, 320, 360, 0);
  }
  void TearDown() override {
    m_popup.reset();
    wintest::GuiTest::TearDown();
  }
  HTREEITEM add(HTREEITEM parent, const char* title) {
    HTREEITEM item = TreeView_InsertItem(m_tree, parent, title, uint64_t(1000 + m_items.size()));
    m_items[title] = item;
    return item;
  }
  vx::OutlineView* outline() const {
    return dynamic_cast<vx::OutlineView*>(dynamic_cast<vx::ScrollView*>(m_tree)->documentView());
  }
  bool expanded(const char* title) const { return outline()->isItemExpanded(m_items.at(title)); }
  // Clicks on the text of the item's row.
  void clickRow(const char* title, unsigned modifiers = 0) {
    RECT r;
    ASSERT_TRUE(TreeView_GetItemRect(m_tree, m_items.at(title), &r, 1));
    auto* tree = dynamic_cast<vx::View*>(m_tree);
    vx::Point p = tree->convertPointToWindow({r.left + 12.0, tree->bounds().height - (r.top + r.bottom) / 2.0});
    vx::synth::click(tree->window(), p, vx::MouseButton::Left, modifiers);
  }
  // A: A1 (A1a, A1b), A2 (A2a); B: B1 (B1a)
  void fill() {
    HTREEITEM a = add(nullptr, "A");
    HTREEITEM a1 = add(a, "A1");
    add(a1, "A1a");
    add(a1, "A1b");
    add(add(a, "A2"), "A2a");
    add(add(add(nullptr, "B"), "B1"), "B1a");
    TreeView_Update(m_tree);
  }

  std::unique_ptr<RecordingWindow> m_popup;
  HWND m_tree = nullptr;
  std::map<std::string, HTREEITEM> m_items;
};

TEST_F(Tree_Outline, InsertedItemsShowAfterTheUpdateInOrder) {
  add(nullptr, "one");
  add(nullptr, "two");
  add(nullptr, "<b>three & four</b>");  // shown as it stands: plain text, never markup
  EXPECT_EQ(outline()->numberOfRows(), 0);
  TreeView_Update(m_tree);
  ASSERT_EQ(outline()->numberOfRows(), 3);
  HTREEITEM it = TreeView_GetChild(m_tree, TreeView_GetRoot(m_tree));
  for (int row = 0; row < 3; ++row, it = TreeView_GetNextSibling(m_tree, it)) {
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(outline()->itemAtRow(row), it);
    EXPECT_EQ(outline()->rowForItem(it), row);
  }
  EXPECT_EQ(it, nullptr);
  settle();  // draws the rows: a title taken as markup would be reported as broken markup
}

TEST_F(Tree_Outline, SelectingAnItemOpensItsChainAndClosesTheOtherBranches) {
  fill();
  outline()->expandItem(m_items["B"], true);
  outline()->expandItem(m_items["A"], false);
  outline()->expandItem(m_items["A2"], false);
  ASSERT_TRUE(expanded("B1"));
  size_t from = m_popup->log.size();
  TreeView_SelectItem(m_tree, m_items["A1b"]);
  EXPECT_TRUE(expanded("A"));
  EXPECT_TRUE(expanded("A1"));
  EXPECT_FALSE(expanded("A2"));
  EXPECT_FALSE(expanded("B"));
  int row = outline()->rowForItem(m_items["A1b"]);
  EXPECT_EQ(row, 3);  // A, A1, A1a, A1b
  EXPECT_EQ(outline()->selectedRow(), row);
  auto notes = m_popup->since(from, {WM_PAINT, WM_MOUSEMOVE});
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].message, WM_NOTIFY);
  EXPECT_EQ(notes[0].wParam, 0u);
  EXPECT_EQ(notes[0].lParam, TreeView_GetItemParam(m_tree, m_items["A1b"]));
}

TEST_F(Tree_Outline, AClickOpensAndClosesTheRowWithAltForTheWholeBranch) {
  fill();
  settle();
  clickRow("A");
  EXPECT_TRUE(expanded("A"));
  EXPECT_FALSE(expanded("A1"));
  auto last = m_popup->since(0, {WM_PAINT, WM_MOUSEMOVE});
  ASSERT_FALSE(last.empty());
  EXPECT_EQ(last.back().message, WM_NOTIFY);  // the click selected the row
  EXPECT_EQ(last.back().lParam, TreeView_GetItemParam(m_tree, m_items["A"]));

  clickRow("A");
  EXPECT_FALSE(expanded("A"));
  clickRow("A", vx::kModifierOption);
  EXPECT_TRUE(expanded("A"));
  EXPECT_TRUE(expanded("A1"));
  EXPECT_TRUE(expanded("A2"));
  clickRow("A", vx::kModifierOption);
  EXPECT_FALSE(expanded("A"));
  clickRow("A");
  EXPECT_TRUE(expanded("A"));
  EXPECT_FALSE(expanded("A1"));  // the descendants were closed with it
}

TEST_F(Tree_Outline, ItemRectangleIsTheRowBelowTheHeader) {
  fill();
  settle();
  RECT first, second;
  ASSERT_TRUE(TreeView_GetItemRect(m_tree, m_items["A"], &first, 1));
  ASSERT_TRUE(TreeView_GetItemRect(m_tree, m_items["B"], &second, 1));
  EXPECT_GT(first.top, 5);     // the column header is above it
  EXPECT_LT(first.top, 60);    // near the top of the tree, not near its bottom (360)
  EXPECT_GE(first.bottom - first.top, 18);
  EXPECT_GE(second.top, first.bottom);
  EXPECT_GT(first.right, first.left);
  RECT untouched{-7, -7, -7, -7};
  EXPECT_FALSE(TreeView_GetItemRect(m_tree, m_items["A1"], &untouched, 1));  // inside a closed branch
  EXPECT_EQ(untouched.left, -7);
  EXPECT_EQ(untouched.bottom, -7);
}

}  // namespace
